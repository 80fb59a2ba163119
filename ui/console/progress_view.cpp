// A progress window in a terminal. While it is visible its caption and message
// are printed once after initialisation and every status line as it is set; a
// hidden window (a running component's) prints nothing. The modal run waits for
// the next timer tick or a posted status, whichever comes first.
#include <algorithm>
#include <chrono>
#include <map>
#include <optional>

#include "tamlib/console.h"
#include "tamlib/strings.h"
#include "ui/console/views.h"
#include "ui/posted_queue.h"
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
    posted_.Open();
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

  bool IsOpen() const override { return posted_.IsOpen(); }
  // With no window open the queue frees the text.
  void PostStatus(std::unique_ptr<std::wstring> text) override { posted_.Push(std::move(text)); }

 private:
  struct Timer {
    Clock::duration interval;
    Clock::time_point due;
  };

  // One event: a posted status when there is one, else the next timer tick.
  void Dispatch(IProgressEvents& events) {
    if (timers_.empty()) {
      posted_.Wait();
    } else {
      posted_.WaitUntil(NextDue());
    }
    if (std::unique_ptr<std::wstring> text = posted_.TakeOne()) {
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
    posted_.Close();
    timers_.clear();
  }

  std::wstring caption_, message_, status_;
  bool visible_ = true;
  bool printed_ = false;
  std::map<int, Timer> timers_;
  std::optional<ProgressEnding> ending_;
  PostedQueue<std::unique_ptr<std::wstring>> posted_{false};  // open while RunModal runs
};

}  // namespace

std::unique_ptr<IProgressView> CreateConsoleProgressView() { return std::make_unique<ConsoleProgressView>(); }

}  // namespace Brantlow
