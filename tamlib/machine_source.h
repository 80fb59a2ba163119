// Where the registry and the machine's description are read from: the Linux
// build can read both from files (a regedit export, a machine profile), so that
// a document's detection can be evaluated against another machine. The Windows
// build reads only its own machine and refuses.
#pragma once
#include <string>

namespace Tamlib {

void UseRegistryExport(const std::wstring& path);
void UseMachineProfile(const std::wstring& path);

}  // namespace Tamlib
