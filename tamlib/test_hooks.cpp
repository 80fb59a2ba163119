#include "tamlib/test_hooks.h"

#include "tamlib/process.h"

// Set for this file alone by the build (option BRANTLOW_TEST_HOOKS).
#ifndef BRANTLOW_TEST_HOOKS
#define BRANTLOW_TEST_HOOKS 0
#endif

namespace Tamlib {

bool TestHooksEnabled() { return BRANTLOW_TEST_HOOKS != 0; }

std::wstring TestHookVariable(const std::wstring& name) {
  return TestHooksEnabled() ? GetEnvironmentVariable(name) : std::wstring();
}

}  // namespace Tamlib
