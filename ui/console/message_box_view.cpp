// A question takes "y"/"yes" or "n"/"no" in any case; any other line asks again
// (on standard error, so standard output holds only the box texts); the end of
// input or Close gives up and answers what Close was given, or IdTimeout.
#include "ui/console/views.h"

#include <atomic>
#include <cctype>
#include <cstdio>

#include "tamlib/console.h"
#include "tamlib/strings.h"
#include "ui/message_box.h"

namespace Brantlow {

namespace {

class ConsoleMessageBoxView final : public IMessageBoxView {
 public:
  int Show(const std::wstring& text, const std::wstring&, unsigned style,
           const std::function<void()>& on_shown) override {
    Tamlib::WriteOutput(Tamlib::ToAnsi(text) + "\n");
    closed_result_ = IdTimeout;
    cancel_ = false;
    open_ = true;
    struct Closer {
      std::atomic<bool>& open;
      ~Closer() { open = false; }
    } closer{open_};
    if (on_shown) on_shown();
    if ((style & 0xF) != MbYesNo) return IdOk;
    return ReadAnswer();
  }

  bool IsOpen() const override { return open_; }

  void Close(int result) override {
    if (!open_) return;
    closed_result_ = result;
    cancel_ = true;
  }

 private:
  int ReadAnswer() {
    std::string line;
    for (;;) {
      if (Tamlib::ReadInputLine(line, cancel_) != Tamlib::InputLine::Read) return closed_result_;
      std::string answer = Tamlib::Trim(line);
      for (char& c : answer) c = std::tolower(static_cast<unsigned char>(c));
      if (answer == "y" || answer == "yes") return IdYes;
      if (answer == "n" || answer == "no") return IdNo;
      std::fputs("Please answer yes or no.\n", stderr);
      std::fflush(stderr);
    }
  }

  std::atomic<bool> open_{false};
  std::atomic<bool> cancel_{false};
  std::atomic<int> closed_result_{IdTimeout};
};

}  // namespace

std::unique_ptr<IMessageBoxView> CreateConsoleMessageBoxView() { return std::make_unique<ConsoleMessageBoxView>(); }

}  // namespace Brantlow
