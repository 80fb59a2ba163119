// The download window as a backend draws it: caption, message, status line,
// progress bar (0 to 1000), Start and Cancel. The logic (app/download_dlg.*)
// fills it and answers its events; the transfer's worker thread reaches it only
// through Post and PostCloseRequest, whose records the logic receives back on
// the view's own thread and then owns.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace Brantlow {

// What the worker reports, created on its thread and freed by the receiver.
struct DownloadNotice {
  enum Kind : int32_t { Error = 0, Status = 1, Completed = 2, Cancelled = 3 };
  Kind kind = Status;
  uint32_t done = 0;   // status only
  uint32_t total = 0;  // status only; 0 when the size is not known
  std::wstring text;     // status only
  std::wstring message;  // error only
};

class IDownloadViewEvents {
 public:
  virtual ~IDownloadViewEvents() = default;
  virtual void OnInit() = 0;    // the window exists; nothing was shown yet
  virtual void OnStart() = 0;   // the Start button
  virtual void OnCancel() = 0;  // Cancel, Esc, the close box
  virtual void OnNotice(std::unique_ptr<DownloadNotice> notice) = 0;
  virtual void OnCloseRequest() = 0;
  virtual void OnIdle() = 0;  // a few times a second while the window is open
};

class IDownloadView {
 public:
  virtual ~IDownloadView() = default;
  virtual void SetCaption(const std::wstring& caption) = 0;
  virtual void SetMessage(const std::wstring& message) = 0;
  virtual void SetStatus(const std::wstring& status) = 0;
  virtual void SetProgress(int permille) = 0;
  virtual void SetButtons(const std::wstring& start, const std::wstring& cancel) = 0;
  virtual void ShowStart(bool shown) = 0;
  virtual void EnableStart(bool enabled) = 0;
  // Calls OnInit, then reports events until End is called from one of them;
  // what the handlers throw leaves through it.
  virtual void RunModal(IDownloadViewEvents& events) = 0;
  virtual void End() = 0;

  // From any thread; delivered in order, on the view's thread.
  virtual void Post(std::unique_ptr<DownloadNotice> notice) = 0;
  virtual void PostCloseRequest() = 0;
};

}  // namespace Brantlow
