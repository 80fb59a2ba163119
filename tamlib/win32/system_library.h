// Loading a DLL that is not a KnownDLL from the system directory only, so a
// planted copy beside a downloaded setup program is never used. Internal to
// tamlib/win32.
#pragma once
#include <windows.h>

namespace Tamlib {

// Null with the last error set when the DLL cannot be loaded.
HMODULE LoadSystemLibrary(const wchar_t* name);

}  // namespace Tamlib
