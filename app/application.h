// The application object: the whole run happens in InitInstance, from the
// process-wide objects to the chosen mode; ExitInstance gives the exit code.
#pragma once
#include <cstdint>
#include <memory>

#include "app/command_line_info.h"
#include "base/session.h"
#include "base/values.h"
#include "tamlib/log.h"

namespace Brantlow {

class CBrantlowApp {
 public:
  CBrantlowApp();
  ~CBrantlowApp();
  CBrantlowApp(const CBrantlowApp&) = delete;
  CBrantlowApp& operator=(const CBrantlowApp&) = delete;

  // Runs the whole sequence; always false (there is no message loop to run).
  bool InitInstance();
  // Logs the end (unless the run failed with -1), releases the process-wide
  // objects and returns the exit code.
  int ExitInstance();

  int32_t exit_code = 0;

 private:
  void CreateProcessWideObjects();
  void ReleaseProcessWideObjects();
  void Run();
  void OnAlreadyRunning();
  void ForgetFailedContinuation();
  void WriteLogHeader();
  void LogComponentArguments();
  void RunMode();

  std::unique_ptr<InstallerCommandLineInfo> command_line_info_;
  std::unique_ptr<InstallerLauncher> launcher_;
  std::unique_ptr<Tamlib::InstallerLog> log_;
  std::unique_ptr<InstallerSession> session_;
  std::unique_ptr<InstallerUILevel> ui_level_;
};

}  // namespace Brantlow
