#include "app/reboot.h"

#include "tamlib/command_line.h"
#include "tamlib/files.h"
#include "tamlib/log.h"
#include "tamlib/registry.h"
#include "tamlib/strings.h"

namespace Brantlow {

std::wstring ContinuationValueName() { return Tamlib::PathGetFileName(Tamlib::ModuleFileName()); }

std::wstring BuildContinuationCommand(const std::wstring& command_line, const std::wstring& module_file,
                                      const InstallerLauncher& launcher, const std::wstring& reboot_command) {
  std::wstring command = L"\"" + (launcher.launcher_path.empty() ? module_file : launcher.launcher_path) + L"\"";
  const std::vector<std::wstring> arguments = Tamlib::SplitCommandLine(command_line);
  if (arguments.size() > 1) {
    // The arguments as typed: everything after the program name (and its quotes).
    size_t skip = arguments[0].size() + (Tamlib::StartsWith(command_line, L"\"") ? 2 : 0);
    std::wstring rest = Tamlib::Trim(skip < command_line.size() ? command_line.substr(skip) : std::wstring());
    command += L" " + rest;
  }
  if (!launcher.launcher_args.empty()) command += L" " + launcher.launcher_args;
  if (!reboot_command.empty()) command += L" " + reboot_command;
  if (command.find(L"/Reboot") == std::wstring::npos) command += L" /Reboot";
  return command;
}

std::wstring BuildContinuationCommand(const std::wstring& reboot_command) {
  return BuildContinuationCommand(Tamlib::ProgramCommandLine(), Tamlib::ModuleFileName(), Launcher(), reboot_command);
}

void WriteContinuation(const std::wstring& reboot_command) {
  const std::wstring command = BuildContinuationCommand(reboot_command);
  const std::wstring name = ContinuationValueName();
  Tamlib::Log().Write(L"Writing HKEY_LOCAL_MACHINE\\" + std::wstring(kRunKey) + L"\\" + name + L": " + command);
  Tamlib::SetStringValue(kRunKey, name, command);
}

void RemoveContinuation() {
  const std::wstring name = ContinuationValueName();
  if (Tamlib::KeyOrValueExists(Tamlib::RootKey::LocalMachine, kRunKey, name, Tamlib::ViewDefault))
    Tamlib::DeleteValue(kRunKey, name);
}

}  // namespace Brantlow
