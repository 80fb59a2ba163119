/*
 * Builds, stores and removes the Run key entry that continues an installation after a restart.
 * WriteContinuation takes the process's command line, makes its file values absolute, assembles
 * the command and stores it under the executable's file name. Writing and removing share one flag,
 * which RemoveContinuationIfUntouched reads to decide whether there is still something to do.
 */
#include "app/reboot.h"

#include "base/variables.h"
#include "tamlib/command_line.h"
#include "tamlib/files.h"
#include "tamlib/full_path.h"
#include "tamlib/log.h"
#include "tamlib/registry.h"
#include "tamlib/strings.h"

namespace Brantlow {

namespace {
// Whether this run removed or wrote the entry already.
bool continuation_touched = false;
}  // namespace

std::wstring ContinuationValueName() { return Tamlib::PathGetFileName(Tamlib::ModuleFileName()); }

std::wstring BuildContinuationCommand(const std::wstring& command_line, const std::wstring& module_file,
                                      const InstallerLauncher& launcher, const std::wstring& reboot_command) {
  std::wstring command = L"\"" + (launcher.launcher_path.empty() ? module_file : launcher.launcher_path) + L"\"";
  const std::vector<std::wstring> arguments = Tamlib::SplitCommandLine(command_line);
  if (arguments.size() > 1) {
    // The arguments as typed: everything after the program name (and its quotes).
    size_t skip = arguments[0].size() + (Tamlib::StartsWith(command_line, L"\"") ? 2 : 0);
    // Cut from the raw text, so the quoting of the arguments survives. For "C:\a b\s.exe" /Q the
    // parsed name has 12 characters and the quotes add 2, so the cut at 14 leaves /Q after
    // trimming.
    std::wstring rest = Tamlib::Trim(skip < command_line.size() ? command_line.substr(skip) : std::wstring());
    command += L" " + rest;
  }
  if (!launcher.launcher_args.empty()) command += L" " + launcher.launcher_args;
  if (!reboot_command.empty()) command += L" " + reboot_command;
  // A run that was itself continued already carries the switch in its arguments, so it does not
  // pile up over several restarts.
  if (command.find(L"/Reboot") == std::wstring::npos) command += L" /Reboot";
  return command;
}

std::wstring WithAbsoluteFileValues(const std::wstring& command_line,
                                    const std::function<std::wstring(const std::wstring&)>& resolve) {
  std::vector<std::wstring> arguments = Tamlib::SplitCommandLine(command_line);
  bool changed = false;
  // Starts behind the program name and stops one short of the end, since a last option has no
  // value.
  for (size_t i = 1; i + 1 < arguments.size(); ++i) {
    const std::wstring& option = arguments[i];
    // When another option follows, this one has no value; the follower is examined in its own
    // turn.
    if (!Tamlib::IsOptionArgument(option) || Tamlib::IsOptionArgument(arguments[i + 1])) continue;
    const bool log_file = Tamlib::EqualsIgnoreCase(option.substr(1), L"LogFile");
    if (!log_file && !Tamlib::EqualsIgnoreCase(option.substr(1), L"ConfigFile")) continue;
    std::wstring& value = arguments[++i];
    const std::wstring path = log_file ? ExpandVariables(value) : value;
    const std::wstring full = resolve(path);
    // The comparison is with the expanded path, so a /LogFile value whose variables already give
    // an absolute path keeps its variables.
    if (full == path) continue;  // absolute already: left as typed
    value = full;
    changed = true;
  }
  // Joining may quote differently from what was typed, so it is done only after a real change.
  return changed ? Tamlib::JoinCommandLine(arguments) : command_line;
}

std::wstring BuildContinuationCommand(const std::wstring& reboot_command) {
  return BuildContinuationCommand(WithAbsoluteFileValues(Tamlib::ProgramCommandLine(), Tamlib::FullPath),
                                  Tamlib::ModuleFileName(), Launcher(), reboot_command);
}

void WriteContinuation(const std::wstring& reboot_command) {
  // Set before the work, so an attempt that throws counts as well and is not followed by a
  // removal.
  continuation_touched = true;
  const std::wstring command = BuildContinuationCommand(reboot_command);
  const std::wstring name = ContinuationValueName();
  Tamlib::Log().Write(L"Writing HKEY_LOCAL_MACHINE\\" + std::wstring(kRunKey) + L"\\" + name + L": " + command);
  Tamlib::SetStringValue(kRunKey, name, command);
}

void RemoveContinuation() {
  continuation_touched = true;
  const std::wstring name = ContinuationValueName();
  if (Tamlib::KeyOrValueExists(Tamlib::RootKey::LocalMachine, kRunKey, name, Tamlib::ViewDefault))
    Tamlib::DeleteValue(kRunKey, name);
}

void RemoveContinuationIfUntouched() {
  if (!continuation_touched) RemoveContinuation();
}

}  // namespace Brantlow
