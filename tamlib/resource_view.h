// A resource's bytes where the system keeps them, read in pieces: a payload
// segment of tens of megabytes goes to its file a piece at a time, so memory
// stays flat whatever its size. Linux maps the entry of the resource table
// appended to the program file and gives back the pages already read; Windows
// reads the running program's resource section from its file at the offset
// the section table gives (the section's mapped pages would stay in the
// working set once read), and any other module through its mapping.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "tamlib/files.h"

namespace Tamlib {

namespace Platform {
struct MappedResource;
}

class ResourceView {
 public:
  // Fails as ResourceLoadBytes does, with the same messages.
  ResourceView(ModuleHandle module, const std::wstring& type, const std::wstring& name);
  ~ResourceView();
  ResourceView(const ResourceView&) = delete;
  ResourceView& operator=(const ResourceView&) = delete;

  uint64_t size() const;
  // The `length` bytes from `offset` (within the size), valid until the next
  // call. Read in order: what lies before `offset` may be given back. Null
  // when the system cannot read them (the Windows error in LastError()).
  const unsigned char* Piece(uint64_t offset, size_t length);

 private:
  std::unique_ptr<Platform::MappedResource> view_;
};

}  // namespace Tamlib
