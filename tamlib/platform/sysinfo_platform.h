// The platform's locale identifiers, behind the portable GetLcid. Internal to
// tamlib: declared once here, implemented in posix/ and win32/sysinfo.cpp.
#pragma once
#include <cstdint>

#include "tamlib/sysinfo.h"

namespace Tamlib::Platform {

// GetSystemDefaultLCID (LcidSystem) or GetUserDefaultLCID (LcidUser).
uint32_t DefaultLcid(LcidType type);

// The language of user.exe when the platform states it without the file
// (Linux: the machine profile's lcid_userexe); false: read user.exe.
bool StatedUserExeLanguage(uint32_t& lcid);

}  // namespace Tamlib::Platform
