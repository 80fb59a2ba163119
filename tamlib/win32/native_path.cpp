#include "tamlib/native_path.h"

#include "tamlib/strings.h"

namespace Tamlib {

std::string NativePath(const std::wstring& path) { return ToAnsi(path); }

}  // namespace Tamlib
