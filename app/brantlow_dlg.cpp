/*
 * Takes one install configuration from opening its window to removing its payload folder.
 * RunConfiguration stores the configuration and runs the view modally; the view's events then come
 * back through the private On... handlers. Install hands this object to Exec, and the
 * OnComponentExec... callbacks decide for each component whether the chain goes on. View().End
 * sets how the modal run ended, and RunConfiguration turns that into its return value. One object
 * serves several configurations in turn: result_code carries over between them, while view_ and
 * entries_ hold only during a modal run.
 */
#include "app/brantlow_dlg.h"

#include "app/command_line_info.h"
#include "app/component_list.h"
#include "app/download_dlg.h"
#include "app/extract_cab_dlg.h"
#include "app/reboot.h"
#include "base/run_writes.h"
#include "base/session.h"
#include "base/values.h"
#include "base/variables.h"
#include "tamlib/error.h"
#include "tamlib/files.h"
#include "tamlib/log.h"
#include "tamlib/process.h"
#include "tamlib/reboot.h"
#include "tamlib/strings.h"
#include "tamlib/sysinfo.h"
#include "ui/message_box.h"
#include "ui/ui_backend.h"

namespace Brantlow {

namespace {

void Log(const std::wstring& line) { Tamlib::Log().Write(line); }

std::wstring ComponentLine(const Component& component, const wchar_t* event) {
  return L"--- Component '" + component.description + event;
}

}  // namespace

MainDialogServices MainDialogServices::Default() {
  MainDialogServices services;
  services.create_main_window = CreateMainWindowView;
  services.create_progress_window = CreateProgressView;
  services.message_box = UiMessageBox;
  services.reboot_system = Tamlib::RebootSystem;
  services.run_component_downloads = RunComponentDownloads;
  services.run_reference_download = [](const DownloadDialogPtr& dialog) { Brantlow::RunDownloadDialog(dialog); };
  return services;
}

CBrantlowDlg::CBrantlowDlg(MainDialogServices services) : services_(std::move(services)) {}

// True only for the Ok ending, so a cancel and a pending reboot both come back as false.
bool CBrantlowDlg::RunConfiguration(const InstallConfigurationPtr& install, uint32_t lcid, bool has_next) {
  configuration = install;
  // #CABPATH names this configuration's folder again while it runs (the
  // extraction's default among others), as it did while it was loaded; a
  // later configuration's cab_path must not move its payload elsewhere.
  if (install) Session().cab_path = install->cab_path;
  components_lcid = lcid;
  show_skip = has_next;
  // Kept so that each attempt in this window can start again from what earlier configurations
  // left: with 5 recorded before, a failed first attempt and a good second one still end with 5.
  earlier_result_ = result_code;
  std::unique_ptr<IMainWindowView> view = services_.create_main_window();
  view_ = view.get();
  // Declared after view and so destroyed before it: view_ and entries_ are cleared while the
  // window object still exists, also when RunModal throws.
  struct Detach {
    CBrantlowDlg& dialog;
    ~Detach() {
      dialog.view_ = nullptr;
      dialog.entries_.clear();
    }
  } detach{*this};
  return view->RunModal(*this) == MainWindowEnding::Ok;
}

void CBrantlowDlg::RunDownloadDialog(const DownloadDialogPtr& dialog) { services_.run_reference_download(dialog); }

// Turns a missing configuration into an exception, which the catch blocks of OnInstall and
// OnDestroy can report, instead of a null access.
const InstallConfiguration& CBrantlowDlg::Configuration() const {
  if (!configuration) throw Tamlib::Error(L"Invalid configuration");
  return *configuration;
}

void CBrantlowDlg::OnInitDialog() {
  // Must come before anything that can install: an automatic run goes through Install inside this
  // handler, and a continuation written there for the next restart would otherwise be removed
  // again.
  RemoveContinuation();
  View().SetOsInfo(Tamlib::GetOperatingSystemName(Tamlib::GetOperatingSystem()) + L" (" +
                   Tamlib::GetProcessorArchitectureName(Tamlib::GetProcessorArchitecture()) + L")");
  if (!show_skip) View().ShowSkip(false);
  const InstallConfiguration& install = Configuration();
  SetUpWidgets(install);
  // The list is filled even when no window will be used, because the result decides between
  // finishing at once and starting the install.
  bool all_installed = FillComponentsList();
  View().Show(false);
  const InstallerUILevel& level = UiLevelSettings();
  if (all_installed) {
    // With everything installed, an interactive run without auto_close_if_installed falls through
    // and leaves the window open for the user.
    if (install.auto_close_if_installed || level.IsBasicOrSilent()) {
      // The command may need files from the payload, so it is unpacked first. Any of the three
      // commands is enough here, whichever one the UI level picks later.
      if (!install.complete_command.empty() || !install.complete_command_silent.empty() ||
          !install.complete_command_basic.empty())
        ExtractPayload();
      RunCompleteCommand(false);
      View().End(MainWindowEnding::Ok);
    }
  } else if (ShouldAutoStart(install)) {
    // Nothing enables them again: an automatic run is not interrupted.
    View().EnableInstall(false);
    View().EnableCancel(false);
    View().EnableLink(false);
    // Runs the whole install before this handler returns, so the view may already have been told
    // to end by then.
    OnInstall();
  }
}

void CBrantlowDlg::SetUpWidgets(const InstallConfiguration& install) {
  View().SetCaption(install.dialog_caption);
  SetMessageBoxTitle(install.dialog_caption);
  View().SetButtonCaptions(install.install_caption, install.skip_caption, install.cancel_caption);
  View().SetMessage(install.dialog_message);
  // Every element goes through the same call; one whose position is not set keeps its place.
  const std::pair<MainWindowElement, const WindowPosition*> positions[] = {
      {MainWindowElement::Dialog, &install.dialog_position},
      {MainWindowElement::ComponentsList, &install.dialog_components_list_position},
      {MainWindowElement::Message, &install.dialog_message_position},
      {MainWindowElement::Bitmap, &install.dialog_bitmap_position},
      {MainWindowElement::OtherInfoLink, &install.dialog_otherinfo_link_position},
      {MainWindowElement::OsInfo, &install.dialog_osinfo_position},
      {MainWindowElement::InstallButton, &install.dialog_install_button_position},
      {MainWindowElement::CancelButton, &install.dialog_cancel_button_position},
      {MainWindowElement::SkipButton, &install.dialog_skip_button_position},
  };
  for (const auto& [element, position] : positions) ApplyPosition(View(), element, *position);
  View().SetLink(install.dialog_otherinfo_caption, install.dialog_otherinfo_link);
  // A picture file that is missing falls back to the embedded banner.
  if (!install.dialog_bitmap.empty() && Tamlib::FileExists(install.dialog_bitmap)) {
    View().SetPictureFile(install.dialog_bitmap);
  } else if (Tamlib::ResourceExists(L"CUSTOM", L"RES_BANNER")) {
    View().SetPictureBytes(Tamlib::ResourceLoadBytes(nullptr, L"CUSTOM", L"RES_BANNER"));
  }
}

bool CBrantlowDlg::FillComponentsList() {
  // The qualification is needed: inside the class the member of the same name hides the free
  // function. The raw pointer may be null, which the free function answers with an exception.
  return Brantlow::FillComponentsList(View(), configuration.get(), components_lcid, entries_);
}

// Basic and silent runs start in every case. Otherwise a run with /reboot looks only at
// auto_continue_on_reboot: if that is off, auto_start being on does not start the install.
bool CBrantlowDlg::ShouldAutoStart(const InstallConfiguration& install) {
  bool start = false;
  if (UiLevelSettings().IsBasicOrSilent()) {
    Log(L"Silent mode: automatically starting install");
    start = true;
  }
  if (CommandLineInfo().reboot) {
    if (install.auto_continue_on_reboot) {
      Log(L"Reboot defines auto-start: automatically starting install");
      start = true;
    }
  } else if (install.auto_start) {
    Log(L"Configuration defines auto-start: automatically starting install");
    start = true;
  }
  return start;
}

// Keeps errors of the install from passing into the view. The code -1 is set only when nothing is
// recorded yet, so a component's exit code stays, and the window ends with Ok, which makes
// RunConfiguration return true.
void CBrantlowDlg::OnInstall() {
  try {
    Install();
  } catch (const std::exception& e) {
    const std::wstring message = Tamlib::MessageOf(e);
    Log(L"*** Failed to install one or more components: " + message);
    services_.message_box(message, MbIconError, 0);
    if (result_code == 0) result_code = -1;
    View().End(MainWindowEnding::Ok);
  } catch (...) {
    Log(L"*** Failed to install one or more components");
    services_.message_box(L"Failed to install one or more components", MbIconError, 0);
    if (result_code == 0) result_code = -1;
    View().End(MainWindowEnding::Ok);
  }
}

// One attempt, from the user's ticks to the closing decision. It can run more than once in the
// same window, because a failure without auto_close_on_error leaves the window open.
void CBrantlowDlg::Install() {
  // A new attempt starts afresh, but what an earlier configuration recorded
  // stands: a later success must not hide it from the exit code.
  result_code = earlier_result_;
  // A reboot path that failed in an earlier install must not restart the machine
  // after this one, whose components may not ask for it.
  reboot_pending = false;
  // The ticks live only in the window until now; they have to reach the components before Exec
  // runs and before FillComponentsList rebuilds the list.
  ReadListChecks(View(), entries_);
  ExtractPayload();
  const InstallConfiguration& install = Configuration();
  int32_t exec_result = install.GetSupportedComponents(components_lcid).Exec(this);
  // The first failure is kept: with 0 recorded, an exec_result of 1603 is stored; with 5 already
  // recorded, 5 stays.
  if (exec_result != 0 && result_code == 0) result_code = exec_result;

  // Tested before exec_result, so an agreed reboot is taken even if the chain also reported a
  // failure. The continuation is written first, since nothing after the restart call can be relied
  // on to run.
  if (reboot_pending) {
    WriteContinuation(install.reboot_cmd);
    if (CommandLineInfo().norestart) {
      // The caller restarts the machine; 3010 tells it to, unless a failure is kept.
      Log(L"Restart suppressed by /norestart");
      if (result_code == 0) result_code = static_cast<int32_t>(Tamlib::Win32Error::SuccessRebootRequired);
    } else {
      services_.reboot_system();
    }
    // Quit makes RunConfiguration return false, unlike the Ok endings below.
    View().End(MainWindowEnding::Quit);
    return;
  }
  if (UiLevelSettings().IsBasicOrSilent()) {
    View().End(MainWindowEnding::Ok);
  } else if (exec_result != 0) {
    if (install.auto_close_on_error) View().End(MainWindowEnding::Ok);
  } else if (FillComponentsList() || install.auto_close_if_installed) {
    RunCompleteCommand(true);
    View().End(MainWindowEnding::Ok);
  }
}

void CBrantlowDlg::ExtractPayload() {
  RunPayloadExtraction(configuration, Configuration().cab_path, services_.create_progress_window);
}

// The downloads come first because they can throw, and then the progress dialog is not loaded for
// a component that will not start.
bool CBrantlowDlg::OnComponentExecBegin(const ComponentPtr& component) {
  services_.run_component_downloads(component);
  install_component_dialog.Load(configuration, component);
  return true;
}

// The progress window is shown only when the component asks for one and the UI level shows
// windows. Without it WaitWhile does all the waiting; with it, WaitWhile covers a component that
// is still running after the window has closed.
bool CBrantlowDlg::OnComponentExecWait(const ComponentPtr& component) {
  const ComponentPtr& running = install_component_dialog.component;
  if (running && running->show_progress_dialog && UiLevelSettings().IsUiShown()) {
    std::unique_ptr<IProgressView> window = services_.create_progress_window();
    install_component_dialog.DoModal(*window);
  }
  Log(ComponentLine(*component, L": DIALOG CLOSED"));
  // The main window stays painted while the component runs on.
  View().WaitWhile([&] { return component->IsExecuting(); });
  return true;
}

// Returning true lets the chain go on, false stops it for a reboot. A reboot the user declines
// therefore does not stop the remaining components.
bool CBrantlowDlg::OnComponentExecSuccess(const ComponentPtr& component) {
  if (!component->installcompletemessage.empty())
    services_.message_box(component->installcompletemessage, MbIconInformation, 0);
  if (!component->IsRebootRequired()) return true;
  const InstallConfiguration& install = Configuration();
  Log(ComponentLine(*component, L": REQUESTS REBOOT"));
  // The component's own text comes before the configuration's.
  const std::wstring& text = component->reboot_required.empty() ? install.reboot_required : component->reboot_required;
  // Either side can make the reboot mandatory; neither can lift what the other demands.
  if (install.must_reboot_required || component->must_reboot_required) {
    Log(ComponentLine(*component, L": REQUIRES REBOOT"));
    services_.message_box(text, MbIconQuestion, 0);  // a notice: the reboot cannot be declined
    reboot_pending = true;
  } else if (services_.message_box(text, MbYesNo | MbIconQuestion, IdYes) == IdYes) {
    reboot_pending = true;
  }
  if (!reboot_pending) return true;
  Log(ComponentLine(*component, L": CAUSED A REBOOT"));
  return false;  // the rest of the chain runs after the restart
}

// Returning true goes on to the next component. A component that explicitly sets
// allow_continue_on_error to false stops the chain even if the configuration allows it, while one
// that says nothing follows the configuration.
bool CBrantlowDlg::OnComponentExecError(const ComponentPtr& component, const std::exception& error) {
  Log(L"--- Component '" + component->description + L"' FAILED: " + Tamlib::MessageOf(error));
  const InstallConfiguration& install = Configuration();
  // The component's own setting wins; without one, the configuration's.
  if (!(component->allow_continue_on_error_given ? component->allow_continue_on_error
                                                 : install.allow_continue_on_error))
    return false;
  const std::wstring& text = component->failed_exec_command_continue.empty() ? install.failed_exec_command_continue
                                                                             : component->failed_exec_command_continue;
  // Only a user at the screen is asked; unattended runs go on.
  if (text.empty() || UiLevelSettings().IsBasicOrSilent()) return true;
  // The description is put into the configured text, and only a Yes continues.
  return services_.message_box(Tamlib::FormatConfiguredText(text, component->description), MbYesNo | MbIconQuestion,
                               IdYes) == IdYes;
}

// The flag is false when there was nothing to install and true after a successful install. In the
// first case installation_none is shown, or installation_completed if that is empty; if the chosen
// text is empty no box appears.
void CBrantlowDlg::RunCompleteCommand(bool installed) {
  Log(L"--- Complete Command");
  const InstallConfiguration& install = Configuration();
  const std::wstring& text =
      !installed && !install.installation_none.empty() ? install.installation_none : install.installation_completed;
  if (!text.empty()) services_.message_box(text, MbIconInformation, 0);
  std::wstring command = UiLevelSettings().ChooseByUiLevel(install.complete_command_silent,
                                                           install.complete_command_basic, install.complete_command);
  // An empty command for the current UI level is final: the commands for the other levels are not
  // tried here.
  if (command.empty()) return;
  // The extra arguments belong to a configured command; alone they are no command.
  const std::wstring& arguments = CommandLineInfo().complete_command_args;
  if (!arguments.empty()) command += L" " + arguments;
  // When waiting, the caller reaches View().End only after the command has finished; a detached
  // command may outlive the window.
  if (install.wait_for_complete_command) {
    Log(L"Executing complete command: " + command);
    Tamlib::RunAndWait(command);
  } else {
    Log(L"Detaching complete command: " + command);
    Tamlib::StartProcess(command);
  }
}

// Ends like a finished configuration, so RunConfiguration returns true, and result_code is left as
// it is.
void CBrantlowDlg::OnSkip() { View().End(MainWindowEnding::Ok); }

void CBrantlowDlg::OnCancel() {
  // A failure recorded before the cancel is worth more than the cancel: 1603 stays 1603, and only
  // 0 becomes -2.
  if (result_code == 0) result_code = -2;
  View().End(MainWindowEnding::Cancel);
}

// Clean-up when the window goes. Errors are caught here, so a folder that cannot be deleted is
// reported without changing result_code.
void CBrantlowDlg::OnDestroy() {
  try {
    const InstallConfiguration& install = Configuration();
    // Without a configured folder, the run's temporary folder, if one was made.
    std::wstring folder = ExpandVariables(install.cab_path.empty() ? Session().TempDirectoryIfCreated()
                                                                    : install.cab_path);
    // Deletion needs the configuration's consent, a folder name and an existing folder; an empty
    // name means no folder was configured or made.
    if (install.cab_path_autodelete && !folder.empty() && Tamlib::DirectoryExists(folder)) DeleteRunFolder(folder);
  } catch (const std::exception& e) {
    Log(L"Error terminating Brantlow: " + Tamlib::MessageOf(e));
    services_.message_box(Tamlib::MessageOf(e), MbIconError, 0);
    View().End(MainWindowEnding::Ok);
  } catch (...) {
    View().End(MainWindowEnding::Ok);
  }
}

}  // namespace Brantlow
