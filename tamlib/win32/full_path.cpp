/*
 * Turns a path into its full form, enlarging the buffer until the system's answer fits, and throws
 * when the system call fails.
 */
#include <windows.h>

#include <vector>

#include "tamlib/error.h"
#include "tamlib/full_path.h"

namespace Tamlib {

std::wstring FullPath(const std::wstring& path) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0) throw LastSystemError(L"GetFullPathNameW");
    // A length that fits excludes the terminator: a 299-character result first asks for 300, then
    // returns 299.
    if (length < buffer.size()) return std::wstring(buffer.data(), length);
    buffer.resize(length);  // the size asked for, terminator included
  }
}

}  // namespace Tamlib
