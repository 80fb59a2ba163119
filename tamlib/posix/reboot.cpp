// Linux has no ExitWindowsEx: the system's own reboot command stands in for it.
#include "tamlib/reboot.h"

namespace Tamlib {

void RebootSystem() {
  std::wstring command = RebootCommandOverride();
  // shutdown lives in /sbin on every init system (merged into /usr/sbin or not).
  RunRebootCommand(command.empty() ? L"/sbin/shutdown -r now" : command);
}

}  // namespace Tamlib
