// Administrator rights on Linux: the machine profile's "admin" flag, which
// defaults to whether the effective user is root. Linux has no filtered
// tokens, so being in the group and running as administrator are the same.
#include "tamlib/elevation.h"
#include "tamlib/posix/machine_profile.h"
#include "tamlib/process.h"

namespace Tamlib {

bool IsRunAsAdmin() { return MachineProfile::Flag(L"admin"); }

bool IsUserInAdminGroup() { return MachineProfile::Flag(L"admin"); }

}  // namespace Tamlib
