// The level logic of the one message box. In basic mode a watcher thread looks
// at the box every check interval and ends it once the time-out has passed; it is
// woken at once when the box closes first, so the answer is not held up.
#include "ui/message_box.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/values.h"
#include "tamlib/error.h"
#include "tamlib/process.h"
#include "tamlib/test_hooks.h"
#include "tamlib/strings.h"
#include "ui/message_box_view.h"
#include "ui/ui_backend.h"

namespace Brantlow {

namespace {

constexpr int kTimeoutMs = 250000;
constexpr int kCheckIntervalMs = 2000;

std::wstring& Title() {
  static std::wstring title = L"Brantlow";
  return title;
}

class TimeoutWatcher {
 public:
  ~TimeoutWatcher() { Stop(); }

  void Start(IMessageBoxView& view, int timeout_ms) {
    try {
      thread_ = std::thread([this, &view, timeout_ms] { Watch(view, timeout_ms); });
    } catch (const std::system_error& e) {
      throw Tamlib::SystemError(e.code().value(), L"Error starting timeout thread");
    }
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
    }
    woken_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Watch(IMessageBoxView& view, int timeout_ms) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    const auto interval = std::chrono::milliseconds(std::min(kCheckIntervalMs, timeout_ms));
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (woken_.wait_for(lock, interval, [this] { return stopped_; })) return;
      if (!view.IsOpen()) return;  // the user answered first
      if (Clock::now() >= deadline) {
        view.Close(IdTimeout);
        return;
      }
    }
  }

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable woken_;
  bool stopped_ = false;
};

int Answer(int result, int default_answer) { return result == IdTimeout ? default_answer : result; }

}  // namespace

int MessageBoxTimeoutMs() {
  std::wstring text = Tamlib::TestHookVariable(L"BRANTLOW_MESSAGEBOX_TIMEOUT_MS");
  if (text.empty()) return kTimeoutMs;
  try {
    int32_t value = Tamlib::ParseNumber(text);
    return value > 0 && value < kTimeoutMs ? value : kTimeoutMs;
  } catch (const std::exception&) {
    return kTimeoutMs;  // a test setting that does not read as a number changes nothing
  }
}

int ShowMessageBox(IMessageBoxView& view, const std::wstring& text, const std::wstring& title,
                   unsigned style, int default_answer, UiLevel level, int timeout_ms) {
  if (level == UiLevelSilent) return default_answer;
  if (level != UiLevelBasic) return Answer(view.Show(text, title, style, nullptr), default_answer);

  TimeoutWatcher watcher;
  int result = view.Show(text, title, style, [&] { watcher.Start(view, timeout_ms); });
  watcher.Stop();
  if (result == 0) throw Tamlib::Error(L"Not enough memory to display the message box.");
  return Answer(result, default_answer);
}

int UiMessageBox(const std::wstring& text, unsigned style, int default_answer) {
  UiLevel level = UiLevelSettings().GetEffectiveLevel();
  if (level == UiLevelSilent) return default_answer;
  auto view = CreateMessageBoxView();
  return ShowMessageBox(*view, text, Title(), style, default_answer, level, MessageBoxTimeoutMs());
}

void SetMessageBoxTitle(const std::wstring& title) { Title() = title; }

std::wstring MessageBoxTitle() { return Title(); }

}  // namespace Brantlow
