// Administrator rights of the running user.
#pragma once

namespace Tamlib {

bool IsElevationSupported();
bool IsRunAsAdmin();
bool IsUserInAdminGroup();

}  // namespace Tamlib
