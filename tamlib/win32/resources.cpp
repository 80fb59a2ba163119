// Resources on Windows: the module's resource section.
#include <windows.h>

#include <cstring>

#include "tamlib/platform/files_platform.h"

namespace Tamlib::Platform {

bool ReadResource(ModuleHandle module, const std::wstring& type, const std::wstring& name, Bytes* data,
                  ResourceStep& failed, uint32_t& error) {
  HMODULE handle = static_cast<HMODULE>(const_cast<void*>(module));
  failed = ResourceStep::Find;
  HRSRC resource = FindResourceW(handle, name.c_str(), type.c_str());
  if (!resource) {
    error = GetLastError();
    return false;
  }
  if (!data) return true;
  failed = ResourceStep::Load;
  HGLOBAL loaded = LoadResource(handle, resource);
  if (!loaded) {
    error = GetLastError();
    return false;
  }
  const DWORD size = SizeofResource(handle, resource);
  failed = ResourceStep::Lock;
  const void* bytes = LockResource(loaded);
  if (!bytes) {
    error = GetLastError();
    return false;
  }
  data->assign(static_cast<const unsigned char*>(bytes), static_cast<const unsigned char*>(bytes) + size);
  return true;
}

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
