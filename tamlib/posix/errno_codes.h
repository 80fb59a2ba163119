// How the Linux stand-ins report a failed C library call: errno becomes the
// Windows error code the same failure gives on Windows, so messages and the
// logic that tests codes (file not found, access denied, ...) are the same on
// both platforms. Internal to tamlib/posix.
#pragma once
#include <cstdint>

namespace Tamlib {

// An errno value without a Windows counterpart is carried as this base plus
// errno (a range Windows does not use); its message text is strerror's.
inline constexpr uint32_t kErrnoCodeBase = 0x4000;

// ENOENT 2, ENOTDIR 3, EACCES/EPERM/EISDIR 5, EBUSY/ETXTBSY 32,
// EWOULDBLOCK 33, EEXIST 80, EINVAL 87, ENOSPC 112, ELOOP 1921, ... (table in
// posix/error.cpp); 0 stays 0.
uint32_t Win32ErrorFromErrno(int error_number);

}  // namespace Tamlib
