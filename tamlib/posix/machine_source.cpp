#include "tamlib/machine_source.h"

#include <cstdlib>

#include "tamlib/error.h"
#include "tamlib/native_path.h"
#include "tamlib/strings.h"

namespace Tamlib {

namespace {

// The registry store and the machine profile are named by these variables,
// read at every use.
void Point(const char* variable, const std::wstring& path) {
  if (setenv(variable, NativePath(path).c_str(), 1) != 0) throw Error(L"Cannot set " + ToWide(variable));
}

}  // namespace

void UseRegistryExport(const std::wstring& path) { Point("BRANTLOW_REGISTRY", path); }
void UseMachineProfile(const std::wstring& path) { Point("BRANTLOW_MACHINE", path); }

}  // namespace Tamlib
