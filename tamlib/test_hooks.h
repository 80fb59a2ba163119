// The variables through which tests steer a run (BRANTLOW_REBOOT_COMMAND,
// BRANTLOW_MESSAGEBOX_TIMEOUT_MS, BRANTLOW_GTK_ACTIONS, ...) exist only in test
// builds (the CMake option BRANTLOW_TEST_HOOKS): a shipped setup runs elevated,
// and no variable in its environment may change what it does.
#pragma once
#include <string>

namespace Tamlib {

bool TestHooksEnabled();

// The variable's value in a test build; empty in a shipped one (and when unset).
std::wstring TestHookVariable(const std::wstring& name);

}  // namespace Tamlib
