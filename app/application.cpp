#include "app/application.h"

#include <exception>

#include "app/config_file_manager.h"
#include "app/extract_cab_dlg.h"
#include "app/reboot.h"
#include "config/configuration.h"
#include "payload/payload_resources.h"
#include "tamlib/command_line.h"
#include "tamlib/elevation.h"
#include "tamlib/error.h"
#include "tamlib/files.h"
#include "tamlib/process.h"
#include "tamlib/process_wide.h"
#include "tamlib/strings.h"
#include "tamlib/sysinfo.h"
#include "ui/message_box.h"
#include "ui/ui_backend.h"

namespace Brantlow {

namespace {

const std::wstring kRule(67, L'-');

template <class T>
void Register(const std::unique_ptr<T>& object) {
  Tamlib::ProcessWide<T>::Set(object.get());
}

// Without a payload (no "SETUP_1" segment) the payload modes do nothing.
void DisplayCab() {
  if (CountCabSegments() == 0) return;
  UiMessageBox(Tamlib::Join(ReadCabList(), L"\r\n"), MbIconInformation, 0);
}

// Extracts the payload into SupportFiles under the current directory, with a
// configuration of its own supplying the extraction window's texts.
void ExtractCab() {
  if (CountCabSegments() == 0) return;
  auto configuration = std::make_shared<InstallConfiguration>();
  configuration->cab_dialog_caption = L"ExtractCab";
  configuration->cab_dialog_message = L"%s";
  RunPayloadExtraction(configuration, Tamlib::CurrentDirectory() + L"\\SupportFiles", CreateProgressView);
}

}  // namespace

CBrantlowApp::CBrantlowApp() = default;

CBrantlowApp::~CBrantlowApp() { ReleaseProcessWideObjects(); }

void CBrantlowApp::CreateProcessWideObjects() {
  command_line_info_ = std::make_unique<InstallerCommandLineInfo>();
  Register(command_line_info_);
  launcher_ = std::make_unique<InstallerLauncher>();
  Register(launcher_);
  log_ = std::make_unique<Tamlib::InstallerLog>();
  Register(log_);
  session_ = std::make_unique<InstallerSession>();
  Register(session_);
  ui_level_ = std::make_unique<InstallerUILevel>();
  Register(ui_level_);
}

// In reverse order of creation; each is unregistered before it goes.
void CBrantlowApp::ReleaseProcessWideObjects() {
  Tamlib::ProcessWide<InstallerUILevel>::Set(nullptr);
  ui_level_.reset();
  Tamlib::ProcessWide<InstallerSession>::Set(nullptr);
  session_.reset();
  Tamlib::ProcessWide<Tamlib::InstallerLog>::Set(nullptr);
  log_.reset();
  Tamlib::ProcessWide<InstallerLauncher>::Set(nullptr);
  launcher_.reset();
  Tamlib::ProcessWide<InstallerCommandLineInfo>::Set(nullptr);
  command_line_info_.reset();
}

bool CBrantlowApp::InitInstance() {
  // A log line written by a handler can itself fail: the log file may be claimed
  // by another instance (an error found before the first line was written) or
  // unwritable. Neither may escape start-up.
  auto log_from_handler = [this](const std::wstring& line) {
    try {
      if (log_) log_->Write(line);
    } catch (const Tamlib::LogFileWriteException&) {
      OnAlreadyRunning();
    } catch (...) {
    }
  };
  try {
    Run();
  } catch (const Tamlib::LogFileWriteException&) {
    OnAlreadyRunning();
  } catch (const std::exception& e) {
    exit_code = -1;
    log_from_handler(L"The following error occured: " + Tamlib::MessageOf(e));
    ForgetFailedContinuation();
  } catch (...) {
    log_from_handler(L"A error occured!");
    ForgetFailedContinuation();
  }
  return false;
}

void CBrantlowApp::ForgetFailedContinuation() {
  if (!command_line_info_ || !command_line_info_->reboot) return;
  try {
    RemoveContinuationIfUntouched();
  } catch (...) {
    // The error that ended the run is what the log reports.
  }
}

void CBrantlowApp::OnAlreadyRunning() {
  exit_code = -1;
  try {
    if (ui_level_) UiMessageBox(L"Quorvel Roduvi 2016 Setup is already running!", MbIconError, 0);
  } catch (...) {
    // Nowhere left to report it: the log belongs to the other instance.
  }
}

void CBrantlowApp::Run() {
  CreateProcessWideObjects();
  // The header is written even when the command line is wrong, so the log shows
  // which run failed; the log file is fixed by what was parsed up to the error.
  std::exception_ptr parse_error;
  try {
    ParseCommandLine(*command_line_info_, Tamlib::ProgramArguments());
  } catch (...) {
    parse_error = std::current_exception();
  }
  WriteLogHeader();
  if (parse_error) std::rethrow_exception(parse_error);
  LogComponentArguments();
  session_->component_args = command_line_info_->component_args;
  if (command_line_info_->help) {
    ShowUsage();
    return;
  }
  RunMode();
}

void CBrantlowApp::WriteLogHeader() {
  Tamlib::InstallerLog& log = *log_;
  log.Write(kRule);  // opens the log file, which keeps a second instance out
  log.Write(std::wstring(L"Brantlow (BRL) started, version ") + kBootstrapperVersion);
  log.Write(L"Operating system: " + Tamlib::GetOperatingSystemName(Tamlib::GetOperatingSystem()));
  log.Write(Tamlib::GetOperatingSystemBuildText());
  if (Tamlib::IsElevationSupported()) {
    log.Write(L"ElevationStatus: Elevation is supported by OS");
    log.Write(std::wstring(L"ElevationStatus: Run as Admin: ") + (Tamlib::IsRunAsAdmin() ? L"1" : L"0"));
    log.Write(std::wstring(L"ElevationStatus: User in Admin group: ") + (Tamlib::IsUserInAdminGroup() ? L"1" : L"0"));
  } else {
    log.Write(L"ElevationStatus: Elevation is NOT supported by OS");
  }
  log.Write(kRule);
}

void CBrantlowApp::LogComponentArguments() {
  for (const auto& [name, value] : command_line_info_->component_args)
    log_->Write(L"Component arguments: \"" + name + L"\": " + value);
}

void CBrantlowApp::RunMode() {
  ConfigFileManager manager;
  manager.LoadConfigurations();
  const InstallerCommandLineInfo& info = *command_line_info_;
  if (info.display_cab) {
    DisplayCab();
  } else if (info.extract_cab) {
    ExtractCab();
  } else if (info.display_config) {
    // A second manager of its own: the listing shows the document as loaded afresh.
    ConfigFileManager listing;
    listing.LoadConfigurations();
    UiMessageBox(listing.ToString(), MbIconInformation, 0);
  } else {
    exit_code = manager.Run();
  }
}

int CBrantlowApp::ExitInstance() {
  if (exit_code != -1 && log_) {
    try {
      log_->Write(L"Brantlow finished, return code=" + std::to_wstring(exit_code));
    } catch (...) {
    }
  }
  ReleaseProcessWideObjects();
  return exit_code;
}

}  // namespace Brantlow
