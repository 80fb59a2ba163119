// What the command line asked for: the mode of the run, the files to use and the
// extra arguments for components, the complete command and the reboot launcher.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace Brantlow {

// The program and arguments the Run key starts after a reboot.
struct InstallerLauncher {
  std::wstring launcher_path;
  std::wstring launcher_args;
};

class InstallerCommandLineInfo {
 public:
  // Which option still waits for its value.
  enum PendingArgument : int {
    PendingNone = 0, PendingLogFile = 1, PendingConfigFile = 2, PendingLauncher = 3,
    PendingLauncherArgs = 4, PendingCompleteCommandArgs = 5, PendingComponentArgs = 6,
  };

  virtual ~InstallerCommandLineInfo() = default;

  // One argument of the process, in order. A flag has had its "/" or "-" removed.
  // The options write the UI level, the log path and the launcher directly into
  // their process-wide objects. Throws on an unknown flag, a value nothing waits
  // for, and a component argument without ":".
  virtual void ParseParam(const std::wstring& param, bool flag, bool last);

  std::wstring config_file;
  std::wstring log_file;
  std::map<std::wstring, std::wstring> component_args;
  int pending_argument = PendingNone;
  std::wstring complete_command_args;
  bool extract_cab = false;
  bool display_cab = false;
  bool help = false;
  bool reboot = false;
  bool display_config = false;
  // Where a restart would follow, the continuation is written and the run ends
  // with 3010 instead: the caller restarts the machine when it suits it.
  bool norestart = false;
};

// Feeds each argument to ParseParam, telling flags ("/" or "-" first) from values.
void ParseCommandLine(InstallerCommandLineInfo& info, const std::vector<std::wstring>& arguments);

// The usage screen's text for a program of that file name.
std::wstring UsageText(const std::wstring& program_name);
// Shows the usage text for the running program in an information box.
void ShowUsage();

// The process-wide objects, registered by start-up.
InstallerCommandLineInfo& CommandLineInfo();
InstallerLauncher& Launcher();

}  // namespace Brantlow
