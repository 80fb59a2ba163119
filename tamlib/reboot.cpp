/*
 * Runs a substitute command in place of the restart and waits for it; a nonzero exit code becomes
 * an error, as does a failed start.
 */
#include "tamlib/reboot.h"

#include "tamlib/error.h"
#include "tamlib/process.h"
#include "tamlib/strings.h"
#include "tamlib/test_hooks.h"

namespace Tamlib {

std::wstring RebootCommandOverride() { return TestHookVariable(L"BRANTLOW_REBOOT_COMMAND"); }

void RunRebootCommand(const std::wstring& command) {
  uint32_t code = RunAndWait(command);
  if (code != 0)
    throw Error(FormatString(L"Error restarting the system: '%ls' exited with %u", command.c_str(), code));
}

}  // namespace Tamlib
