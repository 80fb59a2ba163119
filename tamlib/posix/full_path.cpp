/*
 * Puts the current directory before a path not starting with "/".
 */
#include "tamlib/full_path.h"

#include "tamlib/files.h"

namespace Tamlib {

std::wstring FullPath(const std::wstring& path) {
  if (!path.empty() && path[0] == L'/') return path;
  return CurrentDirectory() + L"/" + path;
}

}  // namespace Tamlib
