// Restarting the machine after a component asked for it.
//
// Test hook, honoured by both builds: when the environment variable
// BRANTLOW_REBOOT_COMMAND is set, that command line runs in place of the
// restart and is waited for; an exit code other than 0 is a failure. On Windows
// the shutdown privilege is still enabled first, so only ExitWindowsEx itself is
// left out. Tests always set it: nothing in the test suite may restart a machine.
#pragma once
#include <string>

namespace Tamlib {

// Starts the restart and returns (the system shuts down on its own). Linux runs
// the system's reboot command; Windows enables SeShutdownPrivilege and calls
// ExitWindowsEx(EWX_REBOOT). Failures throw the failed-system-call message with
// the name of the step that failed.
void RebootSystem();

// BRANTLOW_REBOOT_COMMAND, or empty.
std::wstring RebootCommandOverride();
// Runs the command and waits; "Error restarting the system: '" + command +
// "' exited with " + code when it does not end with 0.
void RunRebootCommand(const std::wstring& command);

}  // namespace Tamlib
