#include <windows.h>

#include <mutex>

#include "ui/ui_backend.h"
#include "ui/win32/common_controls.h"
#include "ui/win32/views.h"

namespace Brantlow::Win32 {

void InitializeBackend() {
  static std::once_flag once;
  std::call_once(once, [] {
    // A setup program runs from download folders, where a planted DLL would
    // otherwise be found before the system's.
    // Looked up, as systems before Windows 7 with KB2533623 lack it.
    using SetDirectories = BOOL(WINAPI*)(DWORD);
    if (auto set = reinterpret_cast<SetDirectories>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories"))))
      set(LOAD_LIBRARY_SEARCH_SYSTEM32);
    CommonControls::Load();
  });
}

}  // namespace Brantlow::Win32

namespace Brantlow {

const UiBackend& NativeUiBackend() {
  // Always there; each factory prepares the backend on its first window.
  static const UiBackend backend{
      L"win32",
      [] { return true; },
      Win32::CreateMessageBoxView,
      Win32::CreateLanguageSelectorView,
      Win32::CreateMainWindowView,
      Win32::CreateProgressView,
      Win32::CreateDownloadView,
  };
  return backend;
}

}  // namespace Brantlow
