// Version resources on Windows: version.dll, loaded at run time from the
// system directory only.
#include <windows.h>

#include "tamlib/error.h"
#include "tamlib/platform/version_platform.h"
#include "tamlib/win32/system_library.h"

namespace Tamlib {
namespace {

using SizeFunction = DWORD(WINAPI*)(LPCWSTR, LPDWORD);
using InfoFunction = BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD, LPVOID);
using QueryFunction = BOOL(WINAPI*)(LPCVOID, LPCWSTR, LPVOID*, PUINT);

// The three pointers may be called only while error is ERROR_SUCCESS, which Loaded checks.
struct VersionDll {
  SizeFunction size = nullptr;
  InfoFunction info = nullptr;
  QueryFunction query = nullptr;
  DWORD error = ERROR_SUCCESS;  // why loading failed
};

const VersionDll& Dll() {
  // Runs once, at the first use, and a failure is kept as well: later calls report the same error
  // without trying again. The module is never freed, so the pointers stay valid.
  static const VersionDll dll = [] {
    VersionDll d;
    HMODULE module = LoadSystemLibrary(L"version.dll");
    if (!module) {
      d.error = GetLastError();
      return d;
    }
    d.size = reinterpret_cast<SizeFunction>(reinterpret_cast<void*>(GetProcAddress(module, "GetFileVersionInfoSizeW")));
    d.info = reinterpret_cast<InfoFunction>(reinterpret_cast<void*>(GetProcAddress(module, "GetFileVersionInfoW")));
    d.query = reinterpret_cast<QueryFunction>(reinterpret_cast<void*>(GetProcAddress(module, "VerQueryValueW")));
    // One missing function makes the whole DLL count as not loaded.
    if (!d.size || !d.info || !d.query) d.error = ERROR_PROC_NOT_FOUND;
    return d;
  }();
  return dll;
}

bool Loaded(uint32_t& error) {
  if (Dll().error == ERROR_SUCCESS) return true;
  error = Dll().error;
  return false;
}

}  // namespace

uint32_t Platform::FileVersionInfoSize(const std::wstring& path, uint32_t& error) {
  if (!Loaded(error)) return 0;
  DWORD handle = 0;
  DWORD size = Dll().size(path.c_str(), &handle);
  // No version resource also ends here, since a size of 0 is the API's sign of failure.
  if (size == 0) error = GetLastError();
  return size;
}

bool Platform::FileVersionInfoData(const std::wstring& path, Bytes& block, uint32_t& error) {
  if (!Loaded(error)) return false;
  // The block must already have the size FileVersionInfoSize gave; it is filled, not grown.
  if (Dll().info(path.c_str(), 0, static_cast<DWORD>(block.size()), block.data())) return true;
  error = GetLastError();
  return false;
}

bool Platform::QueryVersionValue(Bytes& block, const std::wstring& sub_block, const unsigned char*& value,
                                 uint32_t& length, uint32_t& error) {
  if (!Loaded(error)) return false;
  void* found = nullptr;
  UINT size = 0;
  if (!Dll().query(block.data(), sub_block.c_str(), &found, &size) || !found) {
    error = GetLastError();
    return false;
  }
  // Points into the block, so it holds only while the block lives and is not resized.
  value = static_cast<const unsigned char*>(found);
  // Counted in characters for a string value, but in bytes for the root block.
  length = size;
  return true;
}

}  // namespace Tamlib
