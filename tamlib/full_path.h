// A path made absolute against the working folder, for text that must still
// name the same file when another process starts in another folder.
#pragma once
#include <string>

namespace Tamlib {

// Windows: GetFullPathNameW (which also folds "." and ".."); failure throws the
// failed-system-call message. Linux: a path beginning with "/" stays as it is,
// any other is joined to the working folder with "/".
std::wstring FullPath(const std::wstring& path);

}  // namespace Tamlib
