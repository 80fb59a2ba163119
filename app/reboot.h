// The continuation after a reboot: the Run key entry that starts the
// bootstrapper again with /Reboot, and its removal at the next start.
#pragma once
#include <functional>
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
// The same for the running process, with the values of /ConfigFile and
// /LogFile made absolute: after the restart the program starts in another
// working folder.
std::wstring BuildContinuationCommand(const std::wstring& reboot_command);

// The command line with every relative value of /ConfigFile and /LogFile
// replaced by resolve(value) (a /LogFile value is expanded for variables first,
// as the log did). Without such a value the text stays exactly as typed.
std::wstring WithAbsoluteFileValues(const std::wstring& command_line,
                                    const std::function<std::wstring(const std::wstring&)>& resolve);

// Logs and stores the entry.
void WriteContinuation(const std::wstring& reboot_command);
// Deletes the entry when it exists; logs nothing.
void RemoveContinuation();
// For a continued run that failed before any main dialog removed the entry:
// left in place, the same failure would come back at every start.
void RemoveContinuationIfUntouched();

}  // namespace Brantlow
