// What a Windows Installer package says about itself, read from the file
// without installing it: the packer's check compares it with the document.
#pragma once
#include <string>

namespace Tamlib {

// The ProductCode of the package's Property table; empty when the package
// cannot be read (not a package, or, on Linux, no msiinfo of msitools).
std::wstring PackageProductCode(const std::wstring& path);

}  // namespace Tamlib
