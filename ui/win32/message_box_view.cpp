// The system's message box (ours for a text taller than the screen). For the basic level the box must be watched from
// another thread, which needs its window: a CBT hook of this thread sees the box
// being created, records it, removes itself and hands over to the watcher (the
// on_shown call). One box at a time can be watched, so the state is one record.
#include <windows.h>

#include <atomic>
#include <exception>
#include <utility>

#include "tamlib/error.h"
#include "ui/win32/long_message_box.h"
#include "ui/win32/views.h"

namespace Brantlow::Win32 {

namespace {

struct Watched {
  HHOOK hook = nullptr;
  std::atomic<HWND> window{nullptr};
  const std::function<void()>* on_shown = nullptr;
  std::exception_ptr error;
};
Watched watched;

LRESULT CALLBACK CbtHook(int code, WPARAM wparam, LPARAM lparam) {
  if (code != HCBT_CREATEWND || !watched.hook) return CallNextHookEx(nullptr, code, wparam, lparam);
  HHOOK hook = std::exchange(watched.hook, nullptr);
  try {
    if (!UnhookWindowsHookEx(hook)) throw Tamlib::LastSystemError(L"Error in UnhookWindowsHookEx");
    watched.window = reinterpret_cast<HWND>(wparam);
    (*watched.on_shown)();
  } catch (...) {
    // Not through the system's frames: the box is refused and Show raises it.
    watched.error = std::current_exception();
    watched.window = nullptr;
    return 1;
  }
  return 0;
}

class Win32MessageBoxView final : public IMessageBoxView {
 public:
  int Show(const std::wstring& text, const std::wstring& title, unsigned style,
           const std::function<void()>& on_shown) override {
    watched.error = nullptr;
    if (on_shown) {
      watched.on_shown = &on_shown;
      watched.hook = SetWindowsHookExW(WH_CBT, &CbtHook, nullptr, GetCurrentThreadId());
      if (!watched.hook) throw Tamlib::LastSystemError(L"Error setting CBT hook");
    }
    int result = TallerThanWorkArea(text) ? ShowLongMessageBox(GetActiveWindow(), text, title, style)
                                          : MessageBoxW(GetActiveWindow(), text.c_str(), title.c_str(), style);
    if (watched.hook) UnhookWindowsHookEx(std::exchange(watched.hook, nullptr));  // no window was made
    watched.window = nullptr;
    watched.on_shown = nullptr;
    if (watched.error) std::rethrow_exception(std::exchange(watched.error, nullptr));
    return result;
  }

  bool IsOpen() const override {
    HWND window = watched.window;
    return window && IsWindow(window);
  }

  void Close(int result) override {
    if (HWND window = watched.window.exchange(nullptr); window && IsWindow(window)) EndDialog(window, result);
  }
};

}  // namespace

std::unique_ptr<IMessageBoxView> CreateMessageBoxView() {
  InitializeBackend();
  return std::make_unique<Win32MessageBoxView>();
}

}  // namespace Brantlow::Win32
