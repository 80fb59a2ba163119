// The download window from template 132. The transfer's worker posts notices
// and the close request; they reach the logic in order on this thread.
#include <windows.h>
#include <commctrl.h>

#include "ui/posted_queue.h"
#include "ui/win32/dialog.h"
#include "ui/win32/resource.h"
#include "ui/win32/views.h"

namespace Brantlow::Win32 {

namespace {

constexpr UINT kNoticeMessage = WM_USER + 1;
constexpr UINT_PTR kIdleTimer = 1;
constexpr UINT kIdleMilliseconds = 250;

// Calls from the worker go through the queue, and a posted message only wakes the window to empty
// it. The other setters reach for controls, so they need the window to exist.
class DownloadDialog final : public Dialog, public IDownloadView {
 public:
  DownloadDialog() : Dialog(IDD_DOWNLOAD) { icon_ = LoadIconW(ResourceModule(), MAKEINTRESOURCEW(IDI_BRANTLOW)); }

  void SetCaption(const std::wstring& caption) override { SetWindowTextW(hwnd(), caption.c_str()); }
  void SetMessage(const std::wstring& message) override { SetItemText(IDC_DOWNLOAD_MESSAGE, message); }
  void SetStatus(const std::wstring& status) override { SetItemText(IDC_DOWNLOAD_STATUS, status); }
  // The bar's range is set to 0 to 1000 at initialisation, so 250 shows a quarter.
  void SetProgress(int permille) override { SendMessageW(Item(IDC_DOWNLOAD_PROGRESS), PBM_SETPOS, WPARAM(permille), 0); }
  void SetButtons(const std::wstring& start, const std::wstring& cancel) override {
    SetItemText(IDC_DOWNLOAD_START, start);
    SetItemText(IDC_DOWNLOAD_CANCEL, cancel);
  }
  void ShowStart(bool shown) override { ShowItem(IDC_DOWNLOAD_START, shown); }
  void EnableStart(bool enabled) override { EnableItem(IDC_DOWNLOAD_START, enabled); }

  void RunModal(IDownloadViewEvents& events) override {
    // The handlers call through this pointer, so the events object must live until the dialog has
    // ended.
    events_ = &events;
    Dialog::RunModal();
    events_ = nullptr;
  }
  void End() override { Dialog::End(IDOK); }

  void Post(std::unique_ptr<DownloadNotice> notice) override {
    // Queued before the wake-up, so the handler finds the record. Without a window the post fails
    // but the record stays in the queue, and the wake-up sent at initialisation collects it.
    posted_.Push(std::move(notice));
    Dialog::Post(kNoticeMessage);
  }
  // A close request travels as an empty record, behind the notices before it.
  void PostCloseRequest() override { Post(nullptr); }

 private:
  bool OnInitDialog() override {
    SendMessageW(hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    SendMessageW(hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
    SendMessageW(Item(IDC_DOWNLOAD_PROGRESS), PBM_SETRANGE, 0, MAKELPARAM(0, 1000));
    ::SetTimer(hwnd(), kIdleTimer, kIdleMilliseconds, nullptr);
    // Runs before the first wake-up is posted, so the logic is initialised before it gets a
    // notice.
    events_->OnInit();
    // What was posted before the window existed.
    Dialog::Post(kNoticeMessage);
    return true;
  }

  bool OnCommand(int id, int, HWND) override {
    switch (id) {
      case IDC_DOWNLOAD_START: {
        // Enter reaches the default button even when it is hidden or disabled.
        HWND start = Item(IDC_DOWNLOAD_START);
        if (IsWindowVisible(start) && IsWindowEnabled(start)) events_->OnStart();
        return true;
      }
      case IDC_DOWNLOAD_CANCEL:
      case IDCANCEL:
        // Only tells the logic; the window stays until End is called.
        events_->OnCancel();
        return true;
      // Taken without any action, so a stray Enter does not start or end anything.
      case IDOK:
        return true;
    }
    return false;
  }

  bool OnMessage(UINT message, WPARAM wparam, LPARAM, INT_PTR&) override {
    switch (message) {
      case kNoticeMessage:
        // One wake-up can deliver several records, in the order the queue returns them, with an
        // empty pointer standing for the close request.
        for (auto& notice : posted_.TakeAll()) {
          if (notice) events_->OnNotice(std::move(notice));
          else events_->OnCloseRequest();
          // IsOpen turns false once WM_NCDESTROY has cleared the handle; the rest of the batch is
          // then dropped without reaching the logic.
          if (!IsOpen()) break;
        }
        return true;
      case WM_TIMER:
        if (wparam == kIdleTimer) events_->OnIdle();
        return true;
    }
    return false;
  }

  // WM_DESTROY still has a valid handle, which the timer needs to be found by.
  void OnDestroy() override { ::KillTimer(hwnd(), kIdleTimer); }

  IDownloadViewEvents* events_ = nullptr;
  HICON icon_ = nullptr;
  PostedQueue<std::unique_ptr<DownloadNotice>> posted_;
};

}  // namespace

std::unique_ptr<IDownloadView> CreateDownloadView() {
  InitializeBackend();
  return std::make_unique<DownloadDialog>();
}

}  // namespace Brantlow::Win32
