#include "app/extract_cab_dlg.h"

#include "base/values.h"
#include "payload/payload_resources.h"
#include "tamlib/strings.h"

namespace Brantlow {

void ExtractCabDlg::OnInitDialog() {
  View().ShowBusy(false);
  const InstallConfiguration& install = Configuration();
  View().SetCaption(install.cab_dialog_caption);
  View().SetMessage(Tamlib::FormatConfiguredText(install.installing_component_wait,
                                                 Tamlib::ReplaceAll(install.cab_dialog_caption, L"&", L"&&")));
  View().SetStatus(Tamlib::FormatConfiguredText(install.cab_dialog_message, install.cab_dialog_caption));
  StartTimer();
  // Under the lock, so that a status the worker sends meanwhile comes after these.
  std::lock_guard<std::mutex> lock(status_mutex_);
  window_started_ = true;
  for (std::wstring& text : early_statuses_) View().PostStatus(std::make_unique<std::wstring>(std::move(text)));
  early_statuses_.clear();
}

void ExtractCabDlg::OnStatus(std::unique_ptr<std::wstring> text) {
  if (!text) return;
  View().SetStatus(Tamlib::FormatConfiguredText(Configuration().cab_dialog_message, *text));
}

void ExtractCabDlg::PostStatus(const std::wstring& text) {
  std::lock_guard<std::mutex> lock(status_mutex_);
  if (!window_started_) {
    // The loaded dialog's worker runs: its window is about to open.
    if (processor && processor->IsExecuting()) early_statuses_.push_back(text);
    return;
  }
  if (IProgressView* view = RunningView(); view && view->IsOpen())
    view->PostStatus(std::make_unique<std::wstring>(text));
}

void RunPayloadExtraction(const InstallConfigurationPtr& configuration, const std::wstring& cab_path,
                          const std::function<std::unique_ptr<IProgressView>()>& create_window) {
  ExtractCabDlg dialog;  // outlives the worker, which posts to it
  auto processor = std::make_shared<ExtractCabProcessor>(nullptr, &dialog);
  if (CountCabSegments() == 0) return;
  const bool shown = UiLevelSettings().IsUiShown();
  if (shown) dialog.Load(configuration, processor);
  processor->cab_path = cab_path;
  processor->Start();
  if (shown) {
    std::unique_ptr<IProgressView> window = create_window();
    try {
      dialog.DoModal(*window);
    } catch (...) {
      processor->Join();  // the worker may still post to the window
      throw;
    }
  }
  processor->Wait();
}

}  // namespace Brantlow
