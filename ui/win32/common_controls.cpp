#include "ui/win32/common_controls.h"

#include <mutex>

#include "tamlib/error.h"

namespace Brantlow::Win32::CommonControls {

namespace {

struct Functions {
  void(WINAPI* init)() = nullptr;
  BOOL(WINAPI* set)(HWND, SUBCLASSPROC, UINT_PTR, DWORD_PTR) = nullptr;
  BOOL(WINAPI* remove)(HWND, SUBCLASSPROC, UINT_PTR) = nullptr;
  LRESULT(WINAPI* def)(HWND, UINT, WPARAM, LPARAM) = nullptr;
};

template <class Function>
void Look(HMODULE module, const char* name, Function& function) {
  function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  if (!function) throw Tamlib::LastSystemError(L"comctl32.dll");
}

const Functions& Loaded() {
  static Functions functions;
  static std::once_flag once;
  std::call_once(once, [] {
    // By its name alone, so that the version the program's manifest asks for
    // (6, side by side) is the one loaded; from the system folder, never from
    // beside a downloaded setup program.
    HMODULE module = LoadLibraryExW(L"comctl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module && GetLastError() == ERROR_INVALID_PARAMETER)  // a system without the search flags
      module = LoadLibraryW(L"comctl32.dll");
    if (!module) throw Tamlib::LastSystemError(L"comctl32.dll");
    Look(module, "InitCommonControls", functions.init);
    Look(module, "SetWindowSubclass", functions.set);
    Look(module, "RemoveWindowSubclass", functions.remove);
    Look(module, "DefSubclassProc", functions.def);
    functions.init();
  });
  return functions;
}

}  // namespace

void Load() { Loaded(); }

BOOL SetSubclass(HWND window, SUBCLASSPROC procedure, UINT_PTR id, DWORD_PTR data) {
  return Loaded().set(window, procedure, id, data);
}

BOOL RemoveSubclass(HWND window, SUBCLASSPROC procedure, UINT_PTR id) { return Loaded().remove(window, procedure, id); }

LRESULT DefSubclass(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return Loaded().def(window, message, wparam, lparam);
}

}  // namespace Brantlow::Win32::CommonControls
