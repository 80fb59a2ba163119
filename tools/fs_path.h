// std::filesystem paths from and to the program's wide strings. The standard
// library's own wide conversion fails on any non-ASCII name on Linux, while
// its UTF-8 one passes the bytes the file system holds unchanged (and
// converts to UTF-16 on Windows), so every conversion goes through UTF-8.
#pragma once
#include <filesystem>
#include <string>

#include "tamlib/strings.h"

namespace Brantlow::Pack {

inline std::filesystem::path FsPath(const std::wstring& path) {
  const std::string utf8 = Tamlib::ToUtf8(path);
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The path's name as UTF-8 bytes (on Linux, the bytes the file system gave).
inline std::string Utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

inline std::wstring WideOf(const std::filesystem::path& path) {
  return Tamlib::ToWide(Utf8Of(path), Tamlib::CodePage::Utf8);
}

}  // namespace Brantlow::Pack
