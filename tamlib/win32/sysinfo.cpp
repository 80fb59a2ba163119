// What Windows reports about itself: version, processor, locale, windows.
#include <windows.h>

#include "tamlib/error.h"
#include "tamlib/platform/sysinfo_platform.h"
#include "tamlib/sysinfo.h"

namespace Tamlib {
namespace {

using IsWow64ProcessFunction = BOOL(WINAPI*)(HANDLE, PBOOL);
using GetNativeSystemInfoFunction = void(WINAPI*)(LPSYSTEM_INFO);

// Looked up at run time, so the program still starts where kernel32 lacks the function; the caller
// has to check for null. The module is already loaded and no reference to it is taken.
template <class Function>
Function Kernel32Function(const wchar_t* module, const char* name) {
  HMODULE kernel32 = GetModuleHandleW(module);
  return kernel32 ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(kernel32, name))) : nullptr;
}

}  // namespace

OsVersionInfo GetOsVersionInfo() {
  OsVersionInfo info;
  OSVERSIONINFOEXW extended{};
  // The size tells GetVersionExW which record it was given, and has to be set before each call.
  extended.dwOSVersionInfoSize = sizeof extended;
  if (GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&extended))) {
    info.sp_major = extended.wServicePackMajor;
    info.sp_minor = extended.wServicePackMinor;
    info.product_type = extended.wProductType;
  } else {
    // Systems before NT 4 SP6 know only the basic record.
    extended.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
    if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&extended)))
      throw SystemError(static_cast<int32_t>(GetLastError()), L"GetVersionEx");
    // The basic record has no product type, so 0 stands for unknown; the service pack numbers are
    // not set on this path.
    info.product_type = 0;
  }
  info.nt = extended.dwPlatformId == VER_PLATFORM_WIN32_NT;
  info.major = extended.dwMajorVersion;
  info.minor = extended.dwMinorVersion;
  info.build = extended.dwBuildNumber;
  info.csd = extended.szCSDVersion;
  info.server_r2 = GetSystemMetrics(SM_SERVERR2) != 0;
  return info;
}

// A 32-bit program on 64-bit Windows reports the native processor.
ProcessorArchitecture GetProcessorArchitecture() {
  SYSTEM_INFO system{};
  GetSystemInfo(&system);
  // Under WOW64 GetSystemInfo describes the emulated x86 processor, so only this answer needs a
  // second look. On x64 Windows the native call then turns INTEL into AMD64. If either function is
  // missing, INTEL stays.
  if (system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_INTEL) {
    auto is_wow64 = Kernel32Function<IsWow64ProcessFunction>(L"kernel32", "IsWow64Process");
    BOOL wow64 = FALSE;
    if (is_wow64 && is_wow64(GetCurrentProcess(), &wow64) && wow64) {
      auto native = Kernel32Function<GetNativeSystemInfoFunction>(L"kernel32.dll", "GetNativeSystemInfo");
      if (native) native(&system);
    }
  }
  return static_cast<ProcessorArchitecture>(system.wProcessorArchitecture);
}

// The null title matches a window with any title.
bool TopLevelWindowExists(const std::wstring& class_name) { return FindWindowW(class_name.c_str(), nullptr) != nullptr; }

uint32_t Platform::DefaultLcid(LcidType type) {
  // Any type other than LcidSystem gets the user's locale.
  return type == LcidSystem ? GetSystemDefaultLCID() : GetUserDefaultLCID();
}

// Answers false and leaves the argument untouched.
bool Platform::StatedUserExeLanguage(uint32_t&) { return false; }

}  // namespace Tamlib
