// The window shown while the embedded payload is extracted on a worker thread:
// it shows the statuses the worker posts and ends itself once the worker has
// ended. Cancel and the close box are ignored: extraction cannot be cancelled.
#pragma once
#include <memory>
#include <string>

#include "app/progress_dlg.h"
#include "components/thread_component.h"

namespace Brantlow {

class ExtractCabDlg : public TimerProgressDlg {
 public:
  ExtractCabDlg() : TimerProgressDlg(L"ExtractCabDlg", false) {}
  void Load(const InstallConfigurationPtr& install_configuration,
            const std::shared_ptr<ThreadComponent>& extraction) {
    configuration = install_configuration;
    processor = extraction;
  }

  // From the worker thread: hands a copy of the text to the window when it
  // exists; without a window (a silent run) the status is dropped.
  void PostStatus(const std::wstring& text);

  std::shared_ptr<ThreadComponent> processor;

 protected:
  void OnInitDialog() override;
  void OnStatus(std::unique_ptr<std::wstring> text) override;
  bool HasWork() const override { return processor != nullptr; }
  bool IsWorkExecuting() override { return processor->IsExecuting(); }
};

}  // namespace Brantlow
