// The common controls library, loaded at the first window instead of at start:
// its start-up registers window classes, which under Wine brings up the desktop
// process in every run, silent ones too (about 40 ms each). Internal to ui/win32.
#pragma once
#include <windows.h>
#include <commctrl.h>

namespace Brantlow::Win32::CommonControls {

// Loads the library once (throws when it cannot); every call below loads it too.
void Load();

BOOL SetSubclass(HWND window, SUBCLASSPROC procedure, UINT_PTR id, DWORD_PTR data);
BOOL RemoveSubclass(HWND window, SUBCLASSPROC procedure, UINT_PTR id);
LRESULT DefSubclass(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace Brantlow::Win32::CommonControls
