// The download window in a terminal. Posted records and input lines meet in
// one queue that the modal loop drains on its own thread; a reader thread
// feeds it from standard input while Start is shown, that is in full mode
// (basic and silent runs ask nothing).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "tamlib/console.h"
#include "tamlib/strings.h"
#include "ui/console/views.h"
#include "ui/download_view.h"
#include "ui/posted_queue.h"

namespace Brantlow {

namespace {

constexpr auto kIdleInterval = std::chrono::milliseconds(100);

struct Item {
  enum Kind { Notice, Close, Input, EndOfInput } kind;
  std::unique_ptr<DownloadNotice> notice;
  std::string line;
};

class ConsoleDownloadView final : public IDownloadView {
 public:
  ~ConsoleDownloadView() override { StopReader(); }

  void SetCaption(const std::wstring& caption) override {
    caption_ = caption;
    if (shown_) Line(caption_);
  }
  void SetMessage(const std::wstring& message) override {
    message_ = message;
    if (shown_) Line(message_);
  }
  void SetStatus(const std::wstring& status) override {
    if (status == status_) return;
    status_ = status;
    if (shown_ && !status_.empty() && !terminal_) Line(status_);
    redraw_ = terminal_;
  }
  void SetProgress(int permille) override {
    if (permille == permille_) return;
    permille_ = permille;
    redraw_ = terminal_;
  }
  void SetButtons(const std::wstring& start, const std::wstring& cancel) override {
    start_caption_ = start;
    cancel_caption_ = cancel;
  }
  void ShowStart(bool shown) override { start_shown_ = shown; }
  void EnableStart(bool enabled) override {
    start_enabled_ = enabled;
    if (shown_ && enabled && start_shown_) Prompt();
  }

  void RunModal(IDownloadViewEvents& events) override {
    ended_ = false;
    terminal_ = Tamlib::IsOutputTerminal();
    struct Stopper {
      ConsoleDownloadView& view;
      ~Stopper() {
        view.StopReader();
        view.FinishStatusLine();
        view.shown_ = false;
      }
    } stopper{*this};
    // Texts set from here on are printed as they come.
    shown_ = true;
    events.OnInit();
    if (start_shown_) {
      if (start_enabled_) Prompt();
      StartReader();
    }
    while (!ended_) {
      queue_.WaitFor(kIdleInterval);
      for (Item& item : queue_.TakeAll()) {
        if (ended_) break;  // what arrives after the end is dropped (and freed)
        Dispatch(events, item);
      }
      // A terminal's line is drawn once per batch, with its text and bar together.
      if (redraw_ && !status_.empty()) DrawStatusLine();
      redraw_ = false;
      if (!ended_) events.OnIdle();
    }
  }

  void End() override { ended_ = true; }

  void Post(std::unique_ptr<DownloadNotice> notice) override { Push({Item::Notice, std::move(notice), {}}); }
  void PostCloseRequest() override { Push({Item::Close, nullptr, {}}); }

 private:
  void Dispatch(IDownloadViewEvents& events, Item& item) {
    switch (item.kind) {
      case Item::Notice:
        events.OnNotice(std::move(item.notice));
        break;
      case Item::Close:
        events.OnCloseRequest();
        break;
      case Item::EndOfInput:
        // Nobody can press Start any more; a running transfer goes on.
        if (start_shown_ && start_enabled_) events.OnCancel();
        break;
      case Item::Input: {
        const std::wstring answer = Tamlib::Trim(Tamlib::ToWide(item.line));
        if (Tamlib::EqualsIgnoreCase(answer, L"cancel")) {
          events.OnCancel();
        } else if (Tamlib::EqualsIgnoreCase(answer, L"start") && start_enabled_) {
          events.OnStart();
        } else {
          // On standard error, so standard output holds only the window's texts.
          std::fputs(start_enabled_ ? "Please enter start or cancel.\n" : "Enter cancel to stop the download.\n",
                     stderr);
          std::fflush(stderr);
        }
        break;
      }
    }
  }

  void Push(Item item) { queue_.Push(std::move(item)); }

  void StartReader() {
    stop_reader_ = false;
    reader_ = std::thread([this] {
      std::string line;
      for (;;) {
        Tamlib::InputLine got = Tamlib::ReadInputLine(line, stop_reader_);
        if (got == Tamlib::InputLine::Cancelled) return;
        if (got == Tamlib::InputLine::EndOfInput) {
          Push({Item::EndOfInput, nullptr, {}});
          return;
        }
        Push({Item::Input, nullptr, line});
      }
    });
  }

  void StopReader() {
    stop_reader_ = true;
    if (reader_.joinable()) reader_.join();
  }

  void Prompt() {
    Line(L"[" + start_caption_ + L"] [" + cancel_caption_ + L"]: enter start or cancel");
  }

  // On a terminal the status and its percentage share one line, redrawn in place.
  void DrawStatusLine() {
    std::wstring text = status_ + Tamlib::FormatString(L" [%3d%%]", permille_ / 10);
    const size_t length = text.size();
    if (length < drawn_) text.append(drawn_ - length, L' ');
    drawn_ = length;
    Tamlib::WriteOutput("\r" + Tamlib::ToAnsi(text));
  }

  void FinishStatusLine() {
    if (drawn_ == 0) return;
    Tamlib::WriteOutput("\n");
    drawn_ = 0;
  }

  void Line(const std::wstring& text) {
    FinishStatusLine();
    Tamlib::WriteOutput(Tamlib::ToAnsi(text) + "\n");
  }

  std::wstring caption_, message_, status_, start_caption_, cancel_caption_;
  int permille_ = 0;
  bool start_shown_ = true;
  bool start_enabled_ = true;
  bool shown_ = false;
  bool terminal_ = false;
  bool redraw_ = false;
  size_t drawn_ = 0;  // length of the status line drawn in place
  bool ended_ = false;

  PostedQueue<Item> queue_;
  std::thread reader_;
  std::atomic<bool> stop_reader_{false};
};

}  // namespace

std::unique_ptr<IDownloadView> CreateConsoleDownloadView() { return std::make_unique<ConsoleDownloadView>(); }

}  // namespace Brantlow
