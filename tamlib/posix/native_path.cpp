/*
 * Turns each backslash into a slash, then converts the path to the narrow text system calls take.
 */
#include "tamlib/native_path.h"

#include "tamlib/strings.h"

namespace Tamlib {

std::wstring NativeSeparators(const std::wstring& path) {
  std::wstring native = path;
  for (wchar_t& c : native)
    if (c == L'\\') c = L'/';
  return native;
}

std::string NativePath(const std::wstring& path) { return ToAnsi(NativeSeparators(path)); }

}  // namespace Tamlib
