/*
 * Refuses both requests to use a data source other than the running machine: each function throws
 * and does not return.
 */
#include "tamlib/machine_source.h"

#include "tamlib/error.h"

namespace Tamlib {

void UseRegistryExport(const std::wstring&) {
  throw Error(L"The Windows build reads only this machine's registry; run the Linux build to read an export");
}

void UseMachineProfile(const std::wstring&) {
  throw Error(L"The Windows build describes only this machine; run the Linux build to read a machine profile");
}

}  // namespace Tamlib
