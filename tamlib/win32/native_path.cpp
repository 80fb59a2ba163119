/*
 * Leaves separators as they are and converts paths to narrow strings through ToAnsi.
 */
#include "tamlib/native_path.h"

#include "tamlib/strings.h"

namespace Tamlib {

std::wstring NativeSeparators(const std::wstring& path) { return path; }

std::string NativePath(const std::wstring& path) { return ToAnsi(path); }

}  // namespace Tamlib
