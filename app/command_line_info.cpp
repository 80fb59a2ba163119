/*
 * Turns the program's arguments into settings, one at a time and in order. A flag either takes
 * effect at once or records in pending_argument which value it awaits, and the next value is
 * stored accordingly. The UI level, log path and launcher go straight into process-wide objects,
 * so these must be registered before parsing starts. An exception stops the parsing but leaves
 * everything read up to then in place. The usage text is built here too.
 */
#include "app/command_line_info.h"

#include "base/session.h"
#include "base/values.h"
#include "base/variables.h"
#include "tamlib/command_line.h"
#include "tamlib/error.h"
#include "tamlib/files.h"
#include "tamlib/log.h"
#include "tamlib/process_wide.h"
#include "tamlib/strings.h"
#include "ui/message_box.h"

namespace Brantlow {

namespace {

using Info = InstallerCommandLineInfo;

// The options in the order they are compared; the first whole, case-blind match wins.
struct Option {
  const wchar_t* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything; all they change
  // is reached through Info or a process-wide object.
  void (*apply)(Info&);
};

// Each call overwrites the one before, so the last level option wins: /q followed by /nq gives the
// full UI.
void SetLevel(UiLevel level) { UiLevelSettings().override_level = level; }

const Option kOptions[] = {
    {L"?", [](Info& info) { info.help = true; }},
    {L"help", [](Info& info) { info.help = true; }},
    {L"log", [](Info&) {}},  // logging is always on
    {L"logfile", [](Info& info) { info.pending_argument = Info::PendingLogFile; }},
    {L"configfile", [](Info& info) { info.pending_argument = Info::PendingConfigFile; }},
    {L"q", [](Info&) { SetLevel(UiLevelSilent); }},
    {L"nq", [](Info&) { SetLevel(UiLevelFull); }},
    {L"qb", [](Info&) { SetLevel(UiLevelBasic); }},
    {L"launcher", [](Info& info) { info.pending_argument = Info::PendingLauncher; }},
    {L"launcherArgs", [](Info& info) { info.pending_argument = Info::PendingLauncherArgs; }},
    {L"completeCommandArgs", [](Info& info) { info.pending_argument = Info::PendingCompleteCommandArgs; }},
    {L"extractCab", [](Info& info) { info.extract_cab = true; }},
    {L"displayCab", [](Info& info) { info.display_cab = true; }},
    {L"displayConfig", [](Info& info) { info.display_config = true; }},
    {L"componentArgs", [](Info& info) { info.pending_argument = Info::PendingComponentArgs; }},
    {L"reboot", [](Info& info) { info.reboot = true; }},
    {L"norestart", [](Info& info) { info.norestart = true; }},
};

void ApplyFlag(Info& info, const std::wstring& name) {
  // In "/LogFile /q" the log file therefore stays as it was, and no error is raised for the absent
  // value.
  info.pending_argument = Info::PendingNone;  // a flag cancels a value still awaited
  for (const Option& option : kOptions) {
    if (Tamlib::EqualsIgnoreCase(name, option.name)) {
      option.apply(info);
      return;
    }
  }
  throw Tamlib::Error(L"Invalid command-line parameter: /" + name);
}

void ApplyValue(Info& info, const std::wstring& value) {
  switch (info.pending_argument) {
    case Info::PendingLogFile:
      info.log_file = value;
      // Applied at once and not after parsing, so that an error in a later argument is still
      // logged to the chosen file. Variables are expanded only for the log; log_file keeps the
      // text as typed.
      Tamlib::Log().SetLogFile(ExpandVariables(value));
      break;
    case Info::PendingConfigFile:
      info.config_file = value;
      break;
    case Info::PendingLauncher:
      Launcher().launcher_path = value;
      break;
    case Info::PendingLauncherArgs:
      Launcher().launcher_args = value;
      break;
    case Info::PendingCompleteCommandArgs:
      info.complete_command_args = value;
      break;
    case Info::PendingComponentArgs: {
      // The limit of 2 splits at the first colon only: "x:C:\tmp" gives the name "x" and the value
      // "C:\tmp". Text without a colon yields one part and is refused.
      std::vector<std::wstring> pair = Tamlib::Split(value, L":", 2);
      if (pair.size() != 2) throw Tamlib::Error(L"Invalid component argument: " + value);
      // A name given twice keeps the later value.
      info.component_args[pair[0]] = pair[1];
      break;
    }
    // Reached when no option is waiting, as for a stray word at the start of the command line.
    default:
      throw Tamlib::Error(L"Unexpected command-line argument: " + value);
  }
  info.pending_argument = Info::PendingNone;  // every option takes exactly one value
}

}  // namespace

void InstallerCommandLineInfo::ParseParam(const std::wstring& param, bool flag, bool) {
  if (flag)
    ApplyFlag(*this, param);
  else
    ApplyValue(*this, param);
}

// A value cannot begin with "/" or "-", because it would be taken for a flag.
void ParseCommandLine(InstallerCommandLineInfo& info, const std::vector<std::wstring>& arguments) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::wstring& argument = arguments[i];
    bool flag = Tamlib::IsOptionArgument(argument);
    // Only one leading character is removed: "/q" becomes "q", but "--q" becomes "-q", which
    // matches no option and throws.
    info.ParseParam(flag ? argument.substr(1) : argument, flag, i + 1 == arguments.size());
  }
}

std::wstring UsageText(const std::wstring& program_name) {
  // Written by hand and not derived from kOptions, so a new option needs an entry in both places.
  static const wchar_t* const kLines[] = {
      L"",
      L" /? or /help : this help screen",
      L" /q : force silent (no UI) mode",
      L" /qb : force basic UI mode",
      L" /nq : force full UI mode",
      L" /Log : enable logging",
      L" /LogFile [path] : specify log file",
      L" /ConfigFile [path] : specify configuration file",
      L" /ExtractCab: extract embedded components",
      L" /DisplayCab: display a list of embedded components",
      L" /DisplayConfig: display a list of configurations",
      L" /ComponentArgs [\"name\":\"value\" ...] : additional component args",
      L" /CompleteCommandArgs [args] : additional complete command",
      L" /Launcher [path] : alternate launcher on reboot",
      L" /LauncherArgs [args] : additional launcher args on reboot",
      L" /norestart : never restart; exit code 3010 when a restart is needed",
      L"",
  };
  std::wstring text = L"Usage: " + program_name + L" [args]\n";
  for (const wchar_t* line : kLines) text += std::wstring(line) + L"\n";
  return text;
}

void ShowUsage() {
  UiMessageBox(UsageText(Tamlib::PathGetFileName(Tamlib::ModuleFileName())), MbIconInformation, 0);
}

// Both objects belong to the application object and can be used only between their registration
// and their release.
InstallerCommandLineInfo& CommandLineInfo() { return Tamlib::ProcessWide<InstallerCommandLineInfo>::Get(); }
InstallerLauncher& Launcher() { return Tamlib::ProcessWide<InstallerLauncher>::Get(); }

}  // namespace Brantlow
