// msitools' msiinfo, which reads Windows Installer packages on Linux: for the
// packer's check (package_info.cpp) and the msiexec stand-in.
#pragma once
#include <string>
#include <vector>

namespace Tamlib {

// Runs "msiinfo ARGUMENTS..." and keeps what it writes on standard output;
// false when it cannot run or fails.
bool RunMsiInfo(const std::vector<std::string>& arguments, std::string& output);

}  // namespace Tamlib
