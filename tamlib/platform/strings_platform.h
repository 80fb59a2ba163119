// The platform's code-page conversions, behind the portable string helpers.
// Internal to tamlib: declared once here, implemented in posix/ and win32/.
#pragma once
#include <cstddef>
#include <string>

#include "tamlib/strings.h"

namespace Tamlib::Platform {

// Both throw the system error named after the Windows call they stand for
// ("MultiByteToWideChar" / "WideCharToMultiByte"). Characters the target code
// page lacks become its default character; invalid input bytes become U+FFFD.
std::wstring MultiByteToWide(const char* text, size_t length, CodePage from);
std::string WideToMultiByte(const wchar_t* text, size_t length, CodePage to);

}  // namespace Tamlib::Platform
