// The window shown while the embedded payload is extracted on a worker thread:
// it shows the statuses the worker posts and ends itself once the worker has
// ended. Cancel and the close box are ignored: extraction cannot be cancelled.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "app/progress_dlg.h"
#include "components/thread_component.h"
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
  // exists; without a window (a silent run) the status is dropped.
  void PostStatus(const std::wstring& text) override;

  std::shared_ptr<ThreadComponent> processor;

 protected:
  void OnInitDialog() override;
  void OnStatus(std::unique_ptr<std::wstring> text) override;
  bool HasWork() const override { return processor != nullptr; }
  bool IsWorkExecuting() override { return processor->IsExecuting(); }
};

// Extracts the embedded payload into cab_path (empty: the CABPATH default),
// showing the extraction window with the configuration's texts while windows
// are shown; raises the extraction's failure. Without a payload nothing happens.
void RunPayloadExtraction(const InstallConfigurationPtr& configuration, const std::wstring& cab_path,
                          const std::function<std::unique_ptr<IProgressView>()>& create_window);

}  // namespace Brantlow
