// Linux has no msi.dll: msitools' msiinfo exports the Property table.
#include "tamlib/package_info.h"

#include "tamlib/native_path.h"
#include "tamlib/posix/msiinfo.h"
#include "tamlib/strings.h"

namespace Tamlib {

std::wstring PackageProductCode(const std::wstring& path) {
  std::string output;
  if (!RunMsiInfo({"export", NativePath(path), "Property"}, output)) return {};
  for (std::string line : Split(output, "\n")) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (StartsWith(line, "ProductCode\t")) return ToWide(line.substr(12), CodePage::Utf8);
  }
  return {};
}

}  // namespace Tamlib
