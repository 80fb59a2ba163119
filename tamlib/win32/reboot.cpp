// The restart with the shutdown privilege, which a process holds but has not
// enabled. ExitWindowsEx only starts the shutdown; running programs may still
// refuse it, which is not noticed here.
#include <windows.h>
#undef GetEnvironmentVariable

#include "tamlib/error.h"
#include "tamlib/reboot.h"

namespace Tamlib {

namespace {

class TokenHandle {
 public:
  ~TokenHandle() {
    if (handle) CloseHandle(handle);
  }
  HANDLE handle = nullptr;
};

}  // namespace

void RebootSystem() {
  TokenHandle token;  // closed also when a step fails
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token.handle))
    throw LastSystemError(L"OpenProcessToken");
  TOKEN_PRIVILEGES privileges{};
  if (!LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid))
    throw LastSystemError(L"LookupPrivilegeValue(SE_SHUTDOWN_NAME)");
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  // A call that succeeds without assigning the privilege (ERROR_NOT_ALL_ASSIGNED)
  // is left to ExitWindowsEx to report.
  if (!AdjustTokenPrivileges(token.handle, FALSE, &privileges, 0, nullptr, nullptr))
    throw LastSystemError(L"AdjustTokenPrivileges");
  const std::wstring command = RebootCommandOverride();
  if (!command.empty()) {
    RunRebootCommand(command);
    return;
  }
  if (!ExitWindowsEx(EWX_REBOOT, 0)) throw LastSystemError(L"ExitWindowsEx");
}

}  // namespace Tamlib
