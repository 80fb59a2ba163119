// Four-part version numbers and the version resource of a file.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace Tamlib {

struct Version {
  int32_t major = 0, minor = 0, build = 0, revision = 0;
};

// The fixed version information (VS_FIXEDFILEINFO's 13 words) and, as word 13,
// the first translation entry: low 16 bits language, high 16 bits code page.
using FileVersionInfo = std::array<uint32_t, 14>;

Version ParseVersion(const std::wstring& text);
int CompareVersions(const std::wstring& left, const std::wstring& right);  // -1, 0, 1
FileVersionInfo ReadFileVersionInfo(const std::wstring& path);
std::wstring GetFileVersion(const std::wstring& path);

}  // namespace Tamlib
