// A resource's bytes where the system keeps them, read in pieces without a
// copy: a payload segment of tens of megabytes goes to its file through a
// window of the mapped program file, so memory stays flat whatever its size.
// Windows: the module's resource section (LockResource is already a view);
// Linux: the entry of the resource table appended to the program file, mapped.
#pragma once
#include <cstdint>
#include <string>

#include "tamlib/files.h"

namespace Tamlib {

class ResourceView {
 public:
  // Fails as ResourceLoadBytes does, with the same messages.
  ResourceView(ModuleHandle module, const std::wstring& type, const std::wstring& name);
  ~ResourceView();
  ResourceView(const ResourceView&) = delete;
  ResourceView& operator=(const ResourceView&) = delete;

  uint64_t size() const { return size_; }
  // The bytes from `offset` (at most the size) on. Read in order: what lies
  // before `offset` is given back, so a pointer lasts until the next call.
  const unsigned char* From(uint64_t offset);

 private:
  const unsigned char* data_ = nullptr;
  uint64_t size_ = 0;
  void* mapping_ = nullptr;  // the platform's record of the view
  uint64_t released_ = 0;    // bytes before this were given back
};

}  // namespace Tamlib
