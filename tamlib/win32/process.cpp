// Starting programs on Windows: CreateProcessW without inherited handles and
// without a console, ShellExecuteW for documents, GetEnvironmentVariableW.
#include <windows.h>
#include <shellapi.h>
// windows.h maps the name to GetEnvironmentVariableW; ours is Tamlib's.
#undef GetEnvironmentVariable

#include "tamlib/error.h"
#include "tamlib/platform/process_platform.h"
#include "tamlib/process.h"

namespace Tamlib {
namespace {
// Starts programs, opens documents and looks after a started process through Process. StartCommand
// has CreateProcessW fill the PROCESS_INFORMATION of an Impl, which the returned Process then
// owns; Running, Wait and ExitCode work on that process handle and throw when the system refuses.
// A failed start does not throw: it comes back as an empty Process, with the reason in the error
// argument.
constexpr const wchar_t* kWaitContext = L"WaitForSingleObject";
constexpr const wchar_t* kExitCodeContext = L"GetExitCodeProcess";
}  // namespace

struct Process::Impl {
  PROCESS_INFORMATION info{};

  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  // Closing the handles does not end the program, which runs on by itself. After a failed start
  // both are still null and are skipped.
  ~Impl() {
    if (info.hThread) CloseHandle(info.hThread);
    if (info.hProcess) CloseHandle(info.hProcess);
  }
};

// Defined beside the platform's Impl, which they destroy.
Process::Process() = default;
Process::~Process() = default;
Process::Process(Process&&) noexcept = default;
Process& Process::operator=(Process&&) noexcept = default;
Process::Process(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

bool Process::Valid() const { return impl_ != nullptr; }

bool Process::Running() {
  if (!impl_) return false;
  // A timeout of 0 only polls: WAIT_TIMEOUT means the process has not ended yet.
  DWORD result = WaitForSingleObject(impl_->info.hProcess, 0);
  if (result == WAIT_FAILED) throw LastSystemError(kWaitContext);
  return result == WAIT_TIMEOUT;
}

uint32_t Process::Wait() {
  if (!impl_) throw SystemError(Win32Error::InvalidHandle, kWaitContext);
  if (WaitForSingleObject(impl_->info.hProcess, INFINITE) == WAIT_FAILED) throw LastSystemError(kWaitContext);
  // Read only after the wait, because GetExitCodeProcess answers STILL_ACTIVE (259) for a process
  // that still runs.
  return ExitCode();
}

uint32_t Process::ExitCode() {
  if (!impl_) throw SystemError(Win32Error::InvalidHandle, kExitCodeContext);
  DWORD code = 0;
  if (!GetExitCodeProcess(impl_->info.hProcess, &code)) throw LastSystemError(kExitCodeContext);
  return code;
}

uint32_t Process::Id() const { return impl_ ? impl_->info.dwProcessId : 0; }

std::wstring GetEnvironmentVariable(const std::wstring& name) {
  // A defined but empty variable also answers 0, with no error set.
  SetLastError(ERROR_SUCCESS);
  // With no buffer the answer counts the terminating null: 4 for the value "abc". The second call
  // then answers 3, which is below 4 and so means it fitted.
  DWORD size = ::GetEnvironmentVariableW(name.c_str(), nullptr, 0);
  for (;;) {
    if (size == 0) break;
    std::wstring value(size, L'\0');
    SetLastError(ERROR_SUCCESS);
    DWORD length = ::GetEnvironmentVariableW(name.c_str(), value.data(), size);
    if (length < size) {
      // The variable was emptied or removed since the first call; the last error, cleared just
      // before, tells which.
      if (length == 0) break;
      value.resize(length);
      return value;
    }
    size = length;  // it grew between the two calls
  }
  DWORD error = GetLastError();
  if (error == ERROR_SUCCESS || error == ERROR_ENVVAR_NOT_FOUND) return {};
  throw SystemError(static_cast<int32_t>(error), L"GetEnvironmentVariableW");
}

uint32_t CurrentProcessId() { return GetCurrentProcessId(); }

void ReportExitCode(uint32_t) {}  // Windows keeps the whole code

namespace Platform {

Process StartCommand(const std::wstring& command_line, uint32_t& error) {
  std::wstring line = command_line;  // CreateProcessW may write into it
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  auto impl = std::make_unique<Process::Impl>();
  // Without an application name the program is the first token of the line, so a path with spaces
  // needs quotes.
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &startup,
                      &impl->info)) {
    error = GetLastError();
    return Process();
  }
  error = 0;
  return Process(std::move(impl));
}

intptr_t ShellOpen(const std::wstring& file, const std::wstring* parameters) {
  HINSTANCE result = ShellExecuteW(nullptr, nullptr, file.c_str(), parameters ? parameters->c_str() : nullptr,
                                   nullptr, SW_SHOWNORMAL);
  // Not a real module handle: a value above 32 means success, a lower one is an error code.
  return reinterpret_cast<intptr_t>(result);
}

}  // namespace Platform
}  // namespace Tamlib
