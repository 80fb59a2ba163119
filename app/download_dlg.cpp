/*
 * Runs a file transfer on a worker thread while a modal window shows its progress. The worker
 * never touches the window's state: its callbacks pack what happened into notices, which the view
 * hands to OnNotice on its own thread. Success is recorded only when the completion notice is
 * handled there. The window ends through close requests, posted after completion, after an error
 * or once the worker is seen to have stopped. A close request during a transfer first becomes a
 * cancel.
 */
#include "app/download_dlg.h"

#include <algorithm>

#include "base/values.h"
#include "tamlib/error.h"
#include "tamlib/log.h"
#include "ui/message_box.h"
#include "ui/ui_backend.h"

namespace Brantlow {

// The dialog must not be null. Members are initialized in the order the class declares them, so
// the texts are copied out before dialog_ takes the pointer, and autostart_ reads through dialog_
// afterwards. Moving dialog_ ahead of the texts in the class would make them read a moved-from
// pointer.
CDownloadDialog::CDownloadDialog(DownloadDialogPtr dialog, IDownloadView& view)
    : caption_(dialog->dialog_caption),
      message_(dialog->dialog_message),
      downloading_(dialog->dialog_message_downloading),
      connecting_(dialog->dialog_message_connecting),
      sending_request_(dialog->dialog_message_sendingrequest),
      start_caption_(dialog->buttonstart_caption),
      cancel_caption_(dialog->buttoncancel_caption),
      dialog_(std::move(dialog)),
      view_(view),
      autostart_(dialog_->autostartdownload) {
  Tamlib::Log().Write(L"Opening download dialog '" + caption_ + L"'");
}

CDownloadDialog::~CDownloadDialog() {
  // The worker calls back into this object: it must be over, and must not
  // find a dangling callback in a later run.
  try {
    // An exception leaving a destructor would terminate the process, so whatever Join throws stops
    // here and the callbacks are still cleared.
    dialog_->Join();
  } catch (...) {
  }
  // Only pointers to this very window are cleared; a callback set by someone else stays.
  if (dialog_->callback == this) dialog_->callback = nullptr;
  for (const DownloadFilePtr& file : dialog_->downloadfiles)
    if (file->callback == this) file->callback = nullptr;
}

bool CDownloadDialog::RunModal() {
  view_.RunModal(*this);
  // The window can end while a cancelled worker is still winding down. Waiting here keeps the
  // worker from posting to a view that the caller is about to destroy.
  dialog_->Join();
  return completed_;
}

void CDownloadDialog::OnInit() {
  view_.SetCaption(caption_);
  view_.SetMessage(message_);
  view_.SetButtons(start_caption_, cancel_caption_);
  view_.SetProgress(0);
  view_.SetStatus(L"");
  if (UiLevelSettings().IsBasicOrSilent()) {
    view_.ShowStart(false);
    // Without a Start button nobody could begin the transfer, so it begins at once whatever
    // autostart_ says.
    StartTransfer();
  } else if (!autostart_ && dialog_->IsDownloadRequired()) {
    // Waits for Start.
  } else {
    // Also reached without autostart when no download is required: the transfer then runs straight
    // away instead of asking for a click.
    StartTransfer();
  }
}

void CDownloadDialog::OnStart() {
  if (!started_ && !cancelled_) StartTransfer();
}

void CDownloadDialog::StartTransfer() {
  view_.SetMessage(downloading_);
  // The callback and the cleared results must be in place before Start, because the worker may
  // report or fail at once.
  dialog_->callback = this;
  dialog_->error.clear();
  dialog_->exit_code = 0;
  dialog_->Start();
  // Set after Start returns, so if Start throws the window still counts as not started.
  started_ = true;
  view_.EnableStart(false);
}

void CDownloadDialog::PostStatus(const std::wstring& text, uint32_t done, uint32_t total) {
  auto notice = std::make_unique<DownloadNotice>();
  notice->kind = DownloadNotice::Status;
  notice->done = done;
  notice->total = total;
  notice->text = text;
  view_.Post(std::move(notice));
}

void CDownloadDialog::Connecting() { PostStatus(connecting_, 0, 0); }

void CDownloadDialog::SendingRequest() { PostStatus(sending_request_, 0, 0); }

void CDownloadDialog::DownloadStatus(uint32_t done, uint32_t total, const std::wstring& text) {
  // Byte counts change far more often than their texts; the window follows the texts.
  if (text == last_status_text_) return;
  last_status_text_ = text;
  PostStatus(text, done, total);
}

void CDownloadDialog::DownloadComplete() {
  auto notice = std::make_unique<DownloadNotice>();
  notice->kind = DownloadNotice::Completed;
  view_.Post(std::move(notice));
}

void CDownloadDialog::DownloadError(const std::wstring& message) {
  auto notice = std::make_unique<DownloadNotice>();
  notice->kind = DownloadNotice::Error;
  notice->message = message;
  view_.Post(std::move(notice));
}

// Only posts the request; cancelled_ changes when OnNotice handles it, and the worker sees it
// through IsDownloadCancelled. Before the start there is no worker whose end would close the
// window, so the close request is posted right behind the notice.
void CDownloadDialog::DownloadCancel() {
  auto notice = std::make_unique<DownloadNotice>();
  notice->kind = DownloadNotice::Cancelled;
  view_.Post(std::move(notice));
  if (!started_) view_.PostCloseRequest();
}

void CDownloadDialog::OnNotice(std::unique_ptr<DownloadNotice> notice) {
  switch (notice->kind) {
    case DownloadNotice::Status: {
      int permille = 0;
      // Connecting and SendingRequest send a total of 0, which leaves the bar at 0 and avoids the
      // division. Otherwise 512 of 2048 gives 0.25 and so 250 of 1000.
      if (notice->total != 0) {
        const double ratio = double(int32_t(notice->done)) / double(int32_t(notice->total));
        permille = std::clamp(int(ratio * 1000), 0, 1000);
      }
      view_.SetProgress(permille);
      view_.SetStatus(notice->text);
      break;
    }
    case DownloadNotice::Error:
      // After a cancel the worker's error is the expected result of stopping, so it is neither
      // logged nor shown, but it still closes the window.
      if (!cancelled_) {
        Tamlib::Log().Write(L"*** Download ERROR: " + notice->message);
        UiMessageBox(notice->message, MbIconError, 0);
        failed_ = true;
      }
      view_.PostCloseRequest();
      break;
    case DownloadNotice::Completed:
      Tamlib::Log().Write(L"--- Download OK");
      completed_ = true;
      view_.PostCloseRequest();
      break;
    case DownloadNotice::Cancelled:
      Tamlib::Log().Write(L"*** Download CANCELED");
      // Atomic because the worker reads it; the other flags stay on the view's thread. No close is
      // requested here: the worker's error or OnIdle brings it.
      cancelled_ = true;
      break;
  }
}

void CDownloadDialog::OnCloseRequest() {
  // A running transfer is asked to stop first; its error then ends the window.
  if (started_ && !cancelled_ && !completed_ && !failed_ && dialog_->IsExecuting()) {
    DownloadCancel();
    return;
  }
  Tamlib::Log().Write(L"Closing download dialog '" + caption_ + L"'");
  // Also reached on a second close request while a cancelled worker is still running; RunModal's
  // Join then does the waiting.
  view_.End();
}

void CDownloadDialog::OnIdle() {
  // A worker that stopped without a word (a cancel noticed between two files)
  // still ends the window. What it posted before it ended comes first.
  if (started_ && !worker_end_seen_ && !dialog_->IsExecuting()) {
    // Makes this a single request; without the flag each further idle call would post another.
    worker_end_seen_ = true;
    view_.PostCloseRequest();
  }
}

bool RunDownloadDialog(const DownloadDialogPtr& dialog) {
  std::unique_ptr<IDownloadView> view = CreateDownloadView();
  // Declared after the view, so it is destroyed first and its destructor can join the worker while
  // the view still exists.
  CDownloadDialog window(dialog, *view);
  return window.RunModal();
}

void RunComponentDownloads(const ComponentPtr& component) {
  if (!component || !component->downloaddialog) return;
  // A cancelled download returns false just like a failed one, so it fails the component too.
  if (RunDownloadDialog(component->downloaddialog)) return;
  Tamlib::Log().Write(L"*** Component '" + component->description + L": ERROR ON DOWNLOAD");
  throw Tamlib::Error(L"Error downloading '" + component->description + L"'");
}

}  // namespace Brantlow
