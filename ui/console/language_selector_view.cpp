// The language selector in a terminal: the caption, the prompt and the entries
// numbered from 1 (the selected one marked), then one line of input. A number
// selects that entry and confirms, an empty line confirms the current selection,
// "cancel" or the end of input cancels.
#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tamlib/console.h"
#include "tamlib/strings.h"
#include "ui/console/views.h"
#include "ui/language_selector_view.h"

namespace Brantlow {

namespace {

class ConsoleLanguageSelectorView : public ILanguageSelectorView {
 public:
  void SetCaption(const std::wstring& caption) override { caption_ = caption; }
  void SetTexts(const std::wstring& prompt, const std::wstring& ok, const std::wstring& cancel) override {
    prompt_ = prompt;
    ok_ = ok;
    cancel_ = cancel;
  }
  void AddEntry(const std::wstring& text) override { entries_.push_back(text); }
  int EntryCount() const override { return int(entries_.size()); }
  void SetBanner(const Tamlib::Bytes&) override {}  // a terminal shows no picture
  void SetSelection(int position) override { selection_ = position >= 0 && position < EntryCount() ? position : -1; }
  int Selection() const override { return selection_; }

  SelectorEnding RunModal(ILanguageSelectorEvents& events) override {
    ending_.reset();
    while (!ending_) {
      Print();
      std::string line;
      static const std::atomic<bool> never{false};
      if (Tamlib::ReadInputLine(line, never) != Tamlib::InputLine::Read) {
        events.OnCancel();
        break;
      }
      line = Tamlib::Trim(line);
      if (line.empty()) {
        events.OnConfirm();
      } else if (Tamlib::EqualsIgnoreCase(Tamlib::ToWide(line), L"cancel")) {
        events.OnCancel();
      } else if (int position = EntryNumber(line) - 1; position >= 0) {
        SetSelection(position);
        events.OnSelectionChanged(position);
        events.OnConfirm();
      } else {
        // Asked again on standard error, so standard output holds only the selector.
        std::fputs(("Please enter a number from 1 to " + std::to_string(EntryCount()) + ", nothing or cancel.\n").c_str(),
                   stderr);
        std::fflush(stderr);
      }
    }
    return ending_.value_or(SelectorEnding::Other);
  }
  void End(SelectorEnding ending) override { ending_ = ending; }

 private:
  // 1 to the number of entries, else 0.
  int EntryNumber(const std::string& text) const {
    if (text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
    int number = std::stoi(text);
    return number >= 1 && number <= EntryCount() ? number : 0;
  }

  static void Say(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
  }

  void Print() const {
    Say(Tamlib::ToAnsi(caption_));
    Say(Tamlib::ToAnsi(prompt_));
    for (int i = 0; i < EntryCount(); ++i)
      Say((i == selection_ ? " * " : "   ") + std::to_string(i + 1) + ". " + Tamlib::ToAnsi(entries_[i]));
    Say("[" + Tamlib::ToAnsi(ok_) + "] [" + Tamlib::ToAnsi(cancel_) + "]");
    std::fflush(stdout);
  }

  std::wstring caption_, prompt_, ok_, cancel_;
  std::vector<std::wstring> entries_;
  int selection_ = -1;
  std::optional<SelectorEnding> ending_;
};

}  // namespace

std::unique_ptr<ILanguageSelectorView> CreateConsoleLanguageSelectorView() {
  return std::make_unique<ConsoleLanguageSelectorView>();
}

}  // namespace Brantlow
