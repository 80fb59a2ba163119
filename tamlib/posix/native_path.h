// A path as the Linux system takes it: "\" separates as "/" does, and the text
// is in the process's code page. Internal to tamlib/posix.
#pragma once
#include <string>

#include "tamlib/strings.h"

namespace Tamlib {

inline std::string NativePath(const std::wstring& path) {
  std::wstring native = path;
  for (wchar_t& c : native)
    if (c == L'\\') c = L'/';
  return ToAnsi(native);
}

}  // namespace Tamlib
