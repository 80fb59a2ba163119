// The progress window of a running component or of the payload extraction,
// from template 131: hidden most of the time, it keeps a modal loop running
// (the main dialog disabled) while its timer polls the work.
#include <windows.h>

#include "ui/posted_queue.h"
#include "ui/win32/busy_progress_ctrl.h"
#include "ui/win32/dialog.h"
#include "ui/win32/resource.h"
#include "ui/win32/views.h"

namespace Brantlow::Win32 {

namespace {

// Carries no data: it only tells the dialog to look into statuses_.
constexpr UINT kStatusMessage = WM_USER + 1;

// The work is driven from the window's messages: timer ticks and queued status texts are passed to
// events_, which is set only during RunModal.
class ProgressDialog final : public Dialog, public IProgressView {
 public:
  ProgressDialog() : Dialog(IDD_INSTALL_COMPONENT) {}

  void SetCaption(const std::wstring& caption) override { SetWindowTextW(hwnd(), caption.c_str()); }
  void SetMessage(const std::wstring& message) override { SetItemText(IDC_PROGRESS_MESSAGE, message); }
  void SetStatus(const std::wstring& status) override { SetItemText(IDC_PROGRESS_STATUS, status); }
  void ShowBusy(bool show) override { ShowItem(IDC_BUSY, show); }
  void StopBusy() override { busy_.StopAnimation(); }
  void Show(bool show) override { ShowWindow(hwnd(), show ? SW_SHOW : SW_HIDE); }
  // With no callback given, the ticks arrive as WM_TIMER in OnMessage. The leading :: picks the
  // system's function over this method of the same name. The result is 0 if no timer could be
  // made.
  int SetTimer(int timer_id, int milliseconds) override {
    return int(::SetTimer(hwnd(), UINT_PTR(timer_id), UINT(milliseconds), nullptr));
  }
  void KillTimer(int timer_id) override { ::KillTimer(hwnd(), UINT_PTR(timer_id)); }

  ProgressEnding RunModal(IProgressEvents& events) override {
    events_ = &events;
    // Cancel stands unless End sets another ending.
    ending_ = ProgressEnding::Cancel;
    Dialog::RunModal();
    events_ = nullptr;
    return ending_;
  }
  void End(ProgressEnding ending) override {
    ending_ = ending;
    Dialog::End(ending == ProgressEnding::Ok ? IDOK : IDCANCEL);
  }

  bool IsOpen() const override { return Dialog::IsOpen(); }
  void PostStatus(std::unique_ptr<std::wstring> text) override {
    if (!IsOpen()) return;  // no window: dropped
    // The text is queued before the message is posted, so the dialog finds it when the message
    // arrives.
    statuses_.Push(std::move(text));
    Post(kStatusMessage);
  }

 private:
  bool OnInitDialog() override {
    busy_.Attach(Item(IDC_BUSY));
    events_->OnInitDialog();
    return true;
  }
  // Esc does not end the wait for the work.
  bool OnCommand(int id, int, HWND) override { return id == IDCANCEL || id == IDOK; }
  bool OnMessage(UINT message, WPARAM wparam, LPARAM, INT_PTR& result) override {
    switch (message) {
      case WM_TIMER:
        events_->OnTimer(int(wparam));
        return true;
      case kStatusMessage:
        // One message takes all that is waiting: after three quick posts the first delivers three
        // texts in order and the others may find none. The queue's lock is free again while
        // OnStatus runs, so other threads can go on pushing.
        for (auto& text : statuses_.TakeAll()) events_->OnStatus(std::move(text));
        return true;
    }
    return false;
  }
  // Stops the animation while its control still exists, even if StopBusy was not called.
  void OnDestroy() override { busy_.StopAnimation(); }

  IProgressEvents* events_ = nullptr;
  ProgressEnding ending_ = ProgressEnding::Cancel;
  CBusyProgressCtrl busy_;
  PostedQueue<std::unique_ptr<std::wstring>> statuses_;
};

}  // namespace

std::unique_ptr<IProgressView> CreateProgressView() {
  InitializeBackend();
  return std::make_unique<ProgressDialog>();
}

}  // namespace Brantlow::Win32
