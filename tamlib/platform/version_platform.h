// The platform's version-resource calls (version.dll's three on Windows), and
// the portable walk of a VS_VERSIONINFO block that Linux uses in their place.
// Internal to tamlib: declared once here, implemented in posix/ and win32/.
#pragma once
#include <cstdint>
#include <string>

#include "tamlib/strings.h"

namespace Tamlib {

namespace Platform {
// Each returns false (0 for the size) and sets `error` to a Windows error code
// when it fails, as GetFileVersionInfoSizeW, GetFileVersionInfoW and
// VerQueryValueW do.
uint32_t FileVersionInfoSize(const std::wstring& path, uint32_t& error);
bool FileVersionInfoData(const std::wstring& path, Bytes& block, uint32_t& error);
bool QueryVersionValue(Bytes& block, const std::wstring& sub_block, const unsigned char*& value, uint32_t& length,
                       uint32_t& error);
}  // namespace Platform

// Finds a sub-block ("\" for the fixed information, "\VarFileInfo\Translation",
// ...) of a VS_VERSIONINFO block, with case-insensitive keys as VerQueryValue
// matches them. False when the path does not exist or the block is malformed.
bool FindVersionValue(const unsigned char* block, size_t size, const std::wstring& sub_block,
                      const unsigned char*& value, uint32_t& length);

}  // namespace Tamlib
