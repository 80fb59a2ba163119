// The main dialog's logic: one install configuration shown and installed, in
// full, basic and silent mode. It drives the main window view, runs the chain
// through Components::Exec with itself as the callback, shows the progress
// windows, completion and reboot messages, and takes the reboot path.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/config_file_manager.h"
#include "app/install_component_dlg.h"
#include "components/execute_callback.h"
#include "ui/main_window_view.h"
#include "ui/progress_view.h"

namespace Brantlow {

// What the dialog reaches outside itself; the defaults are the real ones, tests
// script them.
struct MainDialogServices {
  std::function<std::unique_ptr<IMainWindowView>()> create_main_window;
  std::function<std::unique_ptr<IProgressView>()> create_progress_window;
  std::function<int(const std::wstring& text, unsigned style, int default_answer)> message_box;
  std::function<void()> reboot_system;
  // A component's download window, when it has one; throws when the files did
  // not all arrive, which fails the component.
  std::function<void(const ComponentPtr& component)> run_component_downloads;
  // A reference configuration's download window; its outcome is not examined.
  std::function<void(const DownloadDialogPtr& dialog)> run_reference_download;

  static MainDialogServices Default();
};

class CBrantlowDlg : public IMainDialog, public IExecuteCallback, private IMainWindowEvents {
 public:
  explicit CBrantlowDlg(MainDialogServices services = MainDialogServices::Default());

  // IMainDialog: runs the configuration modally; true when it ended with OK.
  bool RunConfiguration(const InstallConfigurationPtr& install, uint32_t lcid, bool has_next) override;
  void RunDownloadDialog(const DownloadDialogPtr& dialog) override;
  int ResultCode() const override { return result_code; }

  bool OnComponentExecBegin(const ComponentPtr& component) override;
  bool OnComponentExecWait(const ComponentPtr& component) override;
  bool OnComponentExecSuccess(const ComponentPtr& component) override;
  bool OnComponentExecError(const ComponentPtr& component, const std::exception& error) override;

  // 0, the first failed component's exit code, -1 after an error of the
  // install action, -2 after a cancel; only written while it is 0.
  int32_t result_code = 0;
  bool reboot_pending = false;
  bool show_skip = false;
  uint32_t components_lcid = 0;
  InstallConfigurationPtr configuration;
  InstallComponentDlg install_component_dialog;

 private:
  void OnInitDialog() override;
  void OnInstall() override;
  void OnSkip() override;
  void OnCancel() override;
  void OnDestroy() override;

  void SetUpWidgets(const InstallConfiguration& install);
  bool FillComponentsList();
  bool ShouldAutoStart(const InstallConfiguration& install);
  void ExtractPayload();
  void RunCompleteCommand(bool installed);
  void Install();
  const InstallConfiguration& Configuration() const;
  IMainWindowView& View() { return *view_; }

  MainDialogServices services_;
  IMainWindowView* view_ = nullptr;    // the window of the modal run under way
  std::vector<ComponentPtr> entries_;  // the component of each list entry
  int32_t earlier_result_ = 0;         // result_code when this configuration began
};

}  // namespace Brantlow
