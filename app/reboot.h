// The continuation after a reboot: the Run key entry that starts the
// bootstrapper again with /Reboot, and its removal at the next start.
#pragma once
#include <string>

#include "app/command_line_info.h"

namespace Brantlow {

// Under HKEY_LOCAL_MACHINE, default registry view.
inline constexpr const wchar_t* kRunKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// The entry's value name: the running executable's file name.
std::wstring ContinuationValueName();

// The command the Run key starts: the quoted launcher (or program), the
// arguments of this run as they were typed, the launcher's arguments, the
// configuration's reboot command, and " /Reboot" unless the text holds it.
// command_line is the process's full command line, program name first.
std::wstring BuildContinuationCommand(const std::wstring& command_line, const std::wstring& module_file,
                                      const InstallerLauncher& launcher, const std::wstring& reboot_command);
// The same for the running process.
std::wstring BuildContinuationCommand(const std::wstring& reboot_command);

// Logs and stores the entry.
void WriteContinuation(const std::wstring& reboot_command);
// Deletes the entry when it exists; logs nothing.
void RemoveContinuation();

}  // namespace Brantlow
