// Resources on Windows: the module's resource section.
#include <windows.h>

#include <cstring>

#include "tamlib/platform/files_platform.h"
#include "tamlib/platform/resource_view_platform.h"

namespace Tamlib::Platform {

// The resource section is mapped with the module: the view is its pages.
bool MapResource(ModuleHandle module, const std::wstring& type, const std::wstring& name, MappedResource& view,
                 ResourceStep& failed, uint32_t& error) {
  HMODULE handle = static_cast<HMODULE>(const_cast<void*>(module));
  failed = ResourceStep::Find;
  HRSRC resource = FindResourceW(handle, name.c_str(), type.c_str());
  if (!resource) {
    error = GetLastError();
    return false;
  }
  failed = ResourceStep::Load;
  HGLOBAL loaded = LoadResource(handle, resource);
  if (!loaded) {
    error = GetLastError();
    return false;
  }
  failed = ResourceStep::Lock;
  const void* bytes = LockResource(loaded);
  if (!bytes) {
    error = GetLastError();
    return false;
  }
  view = {static_cast<const unsigned char*>(bytes), SizeofResource(handle, resource), nullptr};
  return true;
}

bool ReadResource(ModuleHandle module, const std::wstring& type, const std::wstring& name, Bytes* data,
                  ResourceStep& failed, uint32_t& error) {
  if (data) {
    MappedResource view;
    if (!MapResource(module, type, name, view, failed, error)) return false;
    data->assign(view.data, view.data + view.size);
    return true;
  }
  failed = ResourceStep::Find;
  if (FindResourceW(static_cast<HMODULE>(const_cast<void*>(module)), name.c_str(), type.c_str())) return true;
  error = GetLastError();
  return false;
}

// A section's pages leave the working set by themselves; nothing to unmap.
void ReleaseResourcePages(const MappedResource&, uint64_t, uint64_t) {}
void UnmapResource(MappedResource& view) { view = {}; }

// Mapped as data only: nothing of the file runs.
bool OpenResourceModule(const std::wstring& path, ModuleHandle& module, uint32_t& error) {
  HMODULE handle = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!handle) {
    error = GetLastError();
    return false;
  }
  module = handle;
  return true;
}

void CloseResourceModule(ModuleHandle module) {
  if (module) FreeLibrary(static_cast<HMODULE>(const_cast<void*>(module)));
}

}  // namespace Tamlib::Platform
