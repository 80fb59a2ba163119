// The window shown while the embedded payload is extracted on a worker thread:
// it shows the statuses the worker posts and ends itself once the worker has
// ended. Cancel and the close box are ignored: extraction cannot be cancelled.
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/progress_dlg.h"
#include "base/thread_component.h"
#include "payload/extract_component.h"

namespace Brantlow {

class ExtractCabDlg : public TimerProgressDlg, public IExtractStatusSink {
 public:
  ExtractCabDlg() : TimerProgressDlg(L"ExtractCabDlg", false) {}
  void Load(const InstallConfigurationPtr& install_configuration,
            const std::shared_ptr<ThreadComponent>& extraction) {
    configuration = install_configuration;
    processor = extraction;
  }

  // From the worker thread: hands a copy of the text to the window when it
  // exists; without a window (a silent run) the status is dropped. The worker
  // starts before the window opens, so what the running worker of a loaded
  // dialog sends before then is kept and shown, in order, once it is there.
  void PostStatus(const std::wstring& text) override;

  std::shared_ptr<ThreadComponent> processor;

 protected:
  void OnInitDialog() override;
  void OnStatus(std::unique_ptr<std::wstring> text) override;
  bool HasWork() const override { return processor != nullptr; }
  bool IsWorkExecuting() override { return processor->IsExecuting(); }

 private:
  std::mutex status_mutex_;  // orders early statuses before later ones
  bool window_started_ = false;
  std::vector<std::wstring> early_statuses_;
};

// Extracts the embedded payload into cab_path (empty: the CABPATH default),
// showing the extraction window with the configuration's texts while windows
// are shown; raises the extraction's failure. Without a payload nothing happens.
void RunPayloadExtraction(const InstallConfigurationPtr& configuration, const std::wstring& cab_path,
                          const std::function<std::unique_ptr<IProgressView>()>& create_window);

}  // namespace Brantlow
