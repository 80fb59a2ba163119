// The Linux stand-in for what Windows reports about the machine: version,
// processor, locale identifiers, well-known folders, administrator rights and
// the open top-level windows. Internal to tamlib/posix.
//
// BRANTLOW_MACHINE names a profile file of `key = value` lines (UTF-8; blank
// lines and lines starting with '#' are ignored; a key may appear once). Keys
// and the defaults used when the profile (or the variable) does not set them:
//
//   os_platform              nt | 9x                      nt
//   os_version               major.minor                  6.1
//   os_build                 number                       7601
//   os_service_pack          major.minor                  1.0
//   os_csd                   service-pack text            Service Pack 1
//   os_product_type          number (1 workstation)       1
//   os_server_r2             0 | 1                        0
//   processor                x86, x64, arm, ia64, ...     from uname: x86_64 x64, i?86 x86,
//                                                         aarch64/arm* arm, ia64, mips*, ppc*,
//                                                         alpha; anything else 65535 (unknown)
//   lcid_user, lcid_system   decimal or 0x-hex LCID       from LC_ALL, LC_MESSAGES, LANG
//                                                         (de_DE 1031, en_US 1033, ...; C 1033)
//   lcid_userexe             decimal or 0x-hex LCID       none: user.exe's version resource
//                                                         in system_directory is read
//   system_directory         folder                       /usr/lib
//   windows_directory        folder                       /usr
//   system_windows_directory folder                       windows_directory
//   admin                    0 | 1                        1 when the effective uid is 0
//   windows                  class names, comma-separated (none)
//
// The default folders exist on every Linux system and are only ever read.
// The profile is read afresh on every call, so a test may rewrite it between
// two calls. A profile that cannot be read, a line without '=', an unknown or
// repeated key throws "Invalid machine profile <path>: line <n>: <line>" (or
// the file error).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Tamlib::MachineProfile {

// The profile's own value for the key; nothing when the profile does not set it.
std::optional<std::wstring> Get(const std::wstring& key);

// The profile's value, else the default from the real machine (empty when the
// key has none, as lcid_userexe and windows).
std::wstring Value(const std::wstring& key);

// Value() of a 0/1 key; any other text throws the invalid-value message.
bool Flag(const std::wstring& key);

// Value() as a number (decimal, or hexadecimal after "0x").
uint32_t Number(const std::wstring& key);

// The LCID of a POSIX locale name ("de_DE.UTF-8@euro" 1031); 1033 for C,
// POSIX and names the table does not know.
uint32_t LcidFromLocaleName(const std::string& locale);

// Throws "Invalid machine profile value <key>: <value>".
[[noreturn]] void ThrowInvalidValue(const std::wstring& key, const std::wstring& value);

}  // namespace Tamlib::MachineProfile
