// The portable part of the process services: environment expansion, the split
// of shell commands, and the messages of starting, waiting and opening.
#include "tamlib/process.h"

#include "tamlib/elevation.h"
#include "tamlib/error.h"
#include "tamlib/platform/process_platform.h"
#include "tamlib/strings.h"
#include "tamlib/sysinfo.h"

namespace Tamlib {

std::wstring ExpandEnvironmentVariables(const std::wstring& text) {
  std::wstring result = text;
  size_t search = 0;
  for (;;) {
    size_t open = result.find(L'%', search);
    if (open == std::wstring::npos) break;
    size_t close = result.find(L'%', open + 1);
    if (close == std::wstring::npos) break;  // a lone % stays
    if (close == open + 1) {  // %% stays as it is
      search = close + 1;
      continue;
    }
    std::wstring value = GetEnvironmentVariable(result.substr(open + 1, close - open - 1));
    result.replace(open, close - open + 1, value);
    search = open + value.size();  // a value is never expanded again
  }
  return result;
}

void StartProcess(const std::wstring& command, Process* process) {
  const std::wstring expanded = ExpandEnvironmentVariables(command);
  uint32_t error = 0;
  Process started = Platform::StartCommand(expanded, error);
  if (!started.Valid()) throw SystemError(static_cast<int32_t>(error), L"CreateProcessW: " + expanded);
  if (process) *process = std::move(started);
}

uint32_t RunAndWait(const std::wstring& command) {
  Process process;
  StartProcess(command, &process);
  return process.Wait();
}

ShellCommand SplitShellCommand(const std::wstring& command) {
  const bool quoted = !command.empty() && command[0] == L'"';
  std::vector<std::wstring> pieces = Split(command, quoted ? L"\" " : L" ", 2);
  ShellCommand split;
  split.file = Trim(pieces[0], L"\"");
  if (pieces.size() == 2) {
    split.parameters = pieces[1];
    split.has_parameters = true;
  }
  return split;
}

void ShellExecuteCommand(const std::wstring& command, int32_t* result) {
  const std::wstring expanded = ExpandEnvironmentVariables(command);
  if (expanded.empty()) throw Error(L"Missing command");
  const ShellCommand split = SplitShellCommand(expanded);
  intptr_t code = Platform::ShellOpen(split.file, split.has_parameters ? &split.parameters : nullptr);
  if (code > 32) {
    if (result) *result = 0;
    return;
  }
  if (result) *result = static_cast<int32_t>(code);
  // 0 means out of memory to ShellExecuteW, yet it has never been treated as a failure here.
  if (code != 0) throw SystemError(static_cast<int32_t>(code), L"Error running " + expanded);
}

bool IsElevationSupported() {
  try {
    return GetOsVersionInfo().major > 5;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace Tamlib
