// The download window's logic: shows the dialog's texts, waits for Start in full
// mode unless the transfer starts by itself, runs the transfer on its worker
// thread and turns the worker's notifications into progress, messages and the
// window's end. Platform-free: it draws through an IDownloadView.
#pragma once
#include <atomic>
#include <memory>
#include <string>

#include "components/component.h"
#include "download/download_callback.h"
#include "download/download_dialog.h"
#include "ui/download_view.h"

namespace Brantlow {

class CDownloadDialog : public IDownloadCallback, private IDownloadViewEvents {
 public:
  CDownloadDialog(DownloadDialogPtr dialog, IDownloadView& view);
  ~CDownloadDialog() override;
  CDownloadDialog(const CDownloadDialog&) = delete;
  CDownloadDialog& operator=(const CDownloadDialog&) = delete;

  // Runs the window modally; true when every file is in place (DownloadComplete
  // arrived). The worker has ended when it returns.
  bool RunModal();
  bool completed() const { return completed_; }

  // IDownloadCallback: called on the worker thread, each posts a record.
  void Connecting() override;
  void SendingRequest() override;
  void DownloadStatus(uint32_t done, uint32_t total, const std::wstring& text) override;
  void DownloadComplete() override;
  void DownloadError(const std::wstring& message) override;
  bool IsDownloadCancelled() const override { return cancelled_; }
  // On the view's thread: asks the worker to stop (or ends a window that has
  // not started).
  void DownloadCancel() override;

 private:
  void OnInit() override;
  void OnStart() override;
  void OnCancel() override { DownloadCancel(); }
  void OnNotice(std::unique_ptr<DownloadNotice> notice) override;
  void OnCloseRequest() override;
  void OnIdle() override;

  void StartTransfer();
  void PostStatus(const std::wstring& text, uint32_t done, uint32_t total);

  std::wstring last_status_text_;  // worker thread only
  const std::wstring caption_, message_, downloading_, connecting_, sending_request_, start_caption_,
      cancel_caption_;
  DownloadDialogPtr dialog_;
  IDownloadView& view_;
  const bool autostart_;
  std::atomic<bool> cancelled_{false};
  bool failed_ = false;
  bool completed_ = false;
  bool started_ = false;
  bool worker_end_seen_ = false;
};

// The download window for a dialog, drawn by the selected backend; true when
// every file is in place.
bool RunDownloadDialog(const DownloadDialogPtr& dialog);

// What the main dialog does for a component before it runs: nothing without a
// download dialog; otherwise its window, and when the files did not all arrive
// "*** Component '<description>: ERROR ON DOWNLOAD" in the log and the error
// "Error downloading '<description>'", which fails the component.
void RunComponentDownloads(const ComponentPtr& component);

}  // namespace Brantlow
