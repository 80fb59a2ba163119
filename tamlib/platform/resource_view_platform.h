// The platform's view of a resource behind Tamlib::ResourceView. Internal to
// tamlib: implemented in posix/resources.cpp and win32/resources.cpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "tamlib/platform/files_platform.h"

namespace Tamlib::Platform {

struct MappedResource {
  const unsigned char* data = nullptr;  // the bytes as mapped
  uint64_t size = 0;
  void* state = nullptr;  // the platform's own: what to unmap, where to read
  uint64_t released = 0;  // bytes before this were given back
};

// Finds the resource and maps its bytes read-only; false with the step that
// failed and a Windows error.
bool MapResource(ModuleHandle module, const std::wstring& type, const std::wstring& name, MappedResource& view,
                 ResourceStep& failed, uint32_t& error);
// [offset, offset + length) of the view; null on a failed read.
const unsigned char* ResourceBytes(MappedResource& view, uint64_t offset, size_t length);
void UnmapResource(MappedResource& view);

}  // namespace Tamlib::Platform
