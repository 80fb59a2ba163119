// What the two timer-polled progress windows share: a one-second timer that
// ends the window with OK once its work has stopped running, and the logging of
// what a tick throws (the window then stays open for the next tick).
#pragma once
#include <atomic>
#include <memory>
#include <string>

#include "config/configuration.h"
#include "ui/progress_view.h"

namespace Brantlow {

class TimerProgressDlg : protected IProgressEvents {
 public:
  // Runs the window modally over the view; the view must outlive the run.
  ProgressEnding DoModal(IProgressView& view);

  static constexpr int kTimerId = 1;
  static constexpr int kTimerMs = 1000;

 protected:
  // A hidden window hides itself again at every tick.
  TimerProgressDlg(const wchar_t* class_name, bool hidden) : class_name_(class_name), hidden_(hidden) {}
  ~TimerProgressDlg() override = default;

  // Whether there is work, and whether it still runs.
  virtual bool HasWork() const = 0;
  virtual bool IsWorkExecuting() = 0;
  void StartTimer();
  void OnTimer(int timer_id) override;
  void OnStatus(std::unique_ptr<std::wstring>) override {}

  IProgressView& View() { return *view_.load(); }
  // The view of the modal run under way, or null; readable from any thread.
  IProgressView* RunningView() const { return view_.load(); }
  // The configuration, or "Invalid configuration".
  const InstallConfiguration& Configuration() const;

  InstallConfigurationPtr configuration;
  int timer = 0;  // 0: no timer

 private:
  const wchar_t* class_name_;
  bool hidden_;
  std::atomic<IProgressView*> view_{nullptr};
};

}  // namespace Brantlow
