// A progress window in a terminal. While it is visible its caption and message
// are printed once after initialisation and every status line as it is set; a
// hidden window (a running component's) prints nothing. The modal run waits for
// the next timer tick or a posted status, whichever comes first.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>

#include "tamlib/console.h"
#include "tamlib/strings.h"
#include "ui/console/views.h"
#include "ui/progress_view.h"

namespace Brantlow {

namespace {

using Clock = std::chrono::steady_clock;

class ConsoleProgressView : public IProgressView {
 public:
  void SetCaption(const std::wstring& caption) override { caption_ = caption; }
  void SetMessage(const std::wstring& message) override { message_ = message; }
  void SetStatus(const std::wstring& status) override {
    status_ = status;
    if (printed_ && visible_ && !status.empty()) Tamlib::WriteOutput(Tamlib::ToAnsi(status) + "\n");
  }
  void ShowBusy(bool) override {}
  void StopBusy() override {}
  void Show(bool show) override { visible_ = show; }
  int SetTimer(int timer_id, int milliseconds) override {
    if (timer_id == 0) return 0;
    auto interval = std::chrono::milliseconds(std::max(milliseconds, 1));
    timers_[timer_id] = {interval, Clock::now() + interval};
    return timer_id;
  }
  void KillTimer(int timer_id) override { timers_.erase(timer_id); }

  ProgressEnding RunModal(IProgressEvents& events) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      open_ = true;
    }
    struct Closer {
      ConsoleProgressView& view;
      ~Closer() { view.Close(); }
    } closer{*this};
    ending_.reset();
    visible_ = true;  // a modal window is shown unless it hides itself
    printed_ = false;
    events.OnInitDialog();
    if (visible_ && !ending_) {
      std::string text = Tamlib::ToAnsi(caption_) + "\n" + Tamlib::ToAnsi(message_) + "\n";
      if (!status_.empty()) text += Tamlib::ToAnsi(status_) + "\n";
      Tamlib::WriteOutput(text);
      printed_ = true;
    }
    while (!ending_) Dispatch(events);
    return *ending_;
  }
  void End(ProgressEnding ending) override {
    if (!ending_) ending_ = ending;
  }

  bool IsOpen() const override { return open_; }
  void PostStatus(std::unique_ptr<std::wstring> text) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!open_) return;  // no window: the text is freed here
      posted_.push_back(std::move(text));
    }
    posted_ready_.notify_one();
  }

 private:
  struct Timer {
    Clock::duration interval;
    Clock::time_point due;
  };

  // One event: a posted status when there is one, else the next timer tick.
  void Dispatch(IProgressEvents& events) {
    std::unique_ptr<std::wstring> text;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      auto has_post = [this] { return !posted_.empty(); };
      if (timers_.empty()) {
        posted_ready_.wait(lock, has_post);
      } else {
        posted_ready_.wait_until(lock, NextDue(), has_post);
      }
      if (!posted_.empty()) {
        text = std::move(posted_.front());
        posted_.pop_front();
      }
    }
    if (text) {
      events.OnStatus(std::move(text));
      return;
    }
    for (auto& [id, timer] : timers_) {
      if (Clock::now() < timer.due) continue;
      timer.due = Clock::now() + timer.interval;
      events.OnTimer(id);  // may kill timers: one tick per pass
      return;
    }
  }

  Clock::time_point NextDue() const {
    Clock::time_point due = Clock::time_point::max();
    for (const auto& [id, timer] : timers_) due = std::min(due, timer.due);
    return due;
  }

  void Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = false;
    posted_.clear();
    timers_.clear();
  }

  std::wstring caption_, message_, status_;
  bool visible_ = true;
  bool printed_ = false;
  std::map<int, Timer> timers_;
  std::optional<ProgressEnding> ending_;
  std::atomic<bool> open_{false};
  std::mutex mutex_;
  std::condition_variable posted_ready_;
  std::deque<std::unique_ptr<std::wstring>> posted_;
};

}  // namespace

std::unique_ptr<IProgressView> CreateConsoleProgressView() { return std::make_unique<ConsoleProgressView>(); }

}  // namespace Brantlow
