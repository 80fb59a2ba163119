/*
 * Runs a progress window modally and ends it by polling. DoModal keeps the view for the length of
 * the run, StartTimer sets the timer on it, and OnTimer asks the derived class about its work at
 * each tick.
 */
#include "app/progress_dlg.h"

#include "tamlib/error.h"
#include "tamlib/log.h"

namespace Brantlow {

ProgressEnding TimerProgressDlg::DoModal(IProgressView& view) {
  view_ = &view;
  // Its destructor runs on a return and on a throw alike, so RunningView gives null once the run
  // is over.
  struct Reset {
    TimerProgressDlg& dialog;
    ~Reset() {
      dialog.view_ = nullptr;
      dialog.timer = 0;
    }
  } reset{*this};
  return view.RunModal(*this);
}

const InstallConfiguration& TimerProgressDlg::Configuration() const {
  if (!configuration) throw Tamlib::Error(L"Invalid configuration");
  return *configuration;
}

void TimerProgressDlg::StartTimer() { timer = View().SetTimer(kTimerId, kTimerMs); }

void TimerProgressDlg::OnTimer(int) {
  try {
    if (hidden_) View().Show(false);
    // A tick that still arrives after the kill finds timer at 0 and does not end the window twice.
    if (HasWork() && !IsWorkExecuting() && timer) {
      View().StopBusy();
      View().KillTimer(timer);
      timer = 0;
      View().End(ProgressEnding::Ok);
    }
  } catch (const std::exception& e) {
    Tamlib::Log().Write(L"The following error was caught in " + std::wstring(class_name_) + L"::OnTimer(): " +
                        Tamlib::MessageOf(e));
  } catch (...) {
    Tamlib::Log().Write(L"An unknown error was caught in " + std::wstring(class_name_) + L"::OnTimer()");
  }
}

}  // namespace Brantlow
