// The platform's view of a resource behind Tamlib::ResourceView. Internal to
// tamlib: implemented in posix/resources.cpp and win32/resources.cpp.
#pragma once
#include <cstdint>
#include <string>

#include "tamlib/platform/files_platform.h"

namespace Tamlib::Platform {

struct MappedResource {
  const unsigned char* data = nullptr;
  uint64_t size = 0;
  void* mapping = nullptr;  // what UnmapResource releases
};

// Finds the resource and maps its bytes read-only; false with the step that
// failed and a Windows error.
bool MapResource(ModuleHandle module, const std::wstring& type, const std::wstring& name, MappedResource& view,
                 ResourceStep& failed, uint32_t& error);
// Gives back the memory of [offset, offset + length) of the view (a hint).
void ReleaseResourcePages(const MappedResource& view, uint64_t offset, uint64_t length);
void UnmapResource(MappedResource& view);

}  // namespace Tamlib::Platform
