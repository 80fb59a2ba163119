// The main dialog in a terminal. Once initialised (and not ended by it) the
// window is printed: caption, message, operating-system line, the entries
// numbered from 1 as "[x]"/"[ ]" when they can be changed and "(x)"/"( )" when
// disabled, the link, and the buttons ("[Install]", "(Install)" when disabled).
// Then one command is read a line: install, skip, cancel, toggle N. The end of
// input is the window's close box (Cancel). The window is printed again after
// every command that left it open.
#include <atomic>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tamlib/console.h"
#include "tamlib/strings.h"
#include "ui/console/views.h"
#include "ui/main_window_view.h"

namespace Brantlow {

namespace {

// Keeps the window as plain fields that the setters fill and Print reads, so a setter alone writes
// nothing. RunModal drives it: handlers call back into the setters and End, and the command loop
// goes by the flags as they stand once each handler has returned.
class ConsoleMainWindowView : public IMainWindowView {
 public:
  void SetCaption(const std::wstring& caption) override { caption_ = caption; }
  void SetMessage(const std::wstring& message) override { message_ = message; }
  void SetOsInfo(const std::wstring& text) override { os_info_ = text; }
  void SetButtonCaptions(const std::wstring& install, const std::wstring& skip,
                         const std::wstring& cancel) override {
    install_ = install;
    skip_ = skip;
    cancel_ = cancel;
  }
  void ShowSkip(bool show) override { show_skip_ = show; }
  void EnableInstall(bool enable) override { install_enabled_ = enable; }
  void EnableCancel(bool enable) override { cancel_enabled_ = enable; }
  void SetLink(const std::wstring& caption, const std::wstring& target) override {
    link_caption_ = caption;
    link_target_ = target;
  }
  void EnableLink(bool) override {}
  void SetPictureFile(const std::wstring&) override {}  // a terminal shows no picture
  void SetPictureBytes(const Tamlib::Bytes&) override {}
  // Placements are only stored for the caller to read back; Print takes no notice of them. An
  // element that was never placed gets a value-initialised rectangle, since operator[] inserts
  // one.
  WindowRect GetPlacement(MainWindowElement element) override { return placements_[element]; }
  void SetPlacement(MainWindowElement element, const WindowRect& rect) override { placements_[element] = rect; }
  void Show(bool show) override { shown_ = show; }

  void ClearList() override { entries_.clear(); }
  int AddEntry(const std::wstring& text) override {
    entries_.push_back({text, false, true});
    return EntryCount() - 1;
  }
  int EntryCount() const override { return static_cast<int>(entries_.size()); }
  // An index out of range is ignored here and in EnableEntry, and IsChecked answers false for it.
  // A disabled entry can still be ticked by this call; its flag holds back only the toggle
  // command.
  void SetChecked(int entry, bool checked) override {
    if (Valid(entry)) entries_[entry].checked = checked;
  }
  bool IsChecked(int entry) const override { return Valid(entry) && entries_[entry].checked; }
  void EnableEntry(int entry, bool enable) override {
    if (Valid(entry)) entries_[entry].enabled = enable;
  }
  int TextWidth(const std::wstring& text) override { return static_cast<int>(text.size()); }
  void SetHorizontalExtent(int) override {}

  // OnInitDialog may already call End, and then nothing is printed or read. Destroy runs on both
  // ways out, so OnDestroy is called also when a handler throws, before the exception goes on to
  // the caller.
  MainWindowEnding RunModal(IMainWindowEvents& events) override {
    ending_.reset();
    shown_ = true;
    try {
      events.OnInitDialog();
      if (!ending_) {
        // Set again because OnInitDialog may have called Show(false); the first print comes
        // regardless.
        shown_ = true;
        Print();
        ReadCommands(events);
      }
    } catch (...) {
      Destroy(events);
      throw;
    }
    Destroy(events);
    return ending_.value_or(MainWindowEnding::Cancel);
  }
  void End(MainWindowEnding ending) override {
    // The first ending wins; a later call in the same run changes nothing.
    if (!ending_) ending_ = ending;
  }

 private:
  struct Entry {
    std::wstring text;
    bool checked;
    bool enabled;
  };

  bool Valid(int entry) const { return entry >= 0 && entry < EntryCount(); }

  void Destroy(IMainWindowEvents& events) {
    shown_ = false;
    events.OnDestroy();
  }

  void ReadCommands(IMainWindowEvents& events) {
    static const std::atomic<bool> never{false};
    while (!ending_) {
      std::string line;
      if (Tamlib::ReadInputLine(line, never) != Tamlib::InputLine::Read) {
        // Calls OnCancel even while Cancel is disabled, unlike the typed command. The End after it
        // makes the loop finish when the handler does not end the window itself; an ending the
        // handler did choose is kept.
        events.OnCancel();  // the close box
        End(MainWindowEnding::Cancel);
        return;
      }
      // A handler may have ended or hidden the window, so both are looked at after Dispatch. A
      // refused install, skip or cancel still counts as a command and prints the window again; a
      // line answered with false gets only its complaint.
      if (Dispatch(Tamlib::Trim(line), events) && !ending_ && shown_) Print();
    }
  }

  // False for a line that is not a command (asked again on standard error).
  bool Dispatch(const std::string& line, IMainWindowEvents& events) {
    std::wstring command = Tamlib::ToWide(line);
    if (Tamlib::EqualsIgnoreCase(command, L"install")) {
      if (install_enabled_) events.OnInstall();
      else Complain("Install is disabled.");
      return true;
    }
    if (Tamlib::EqualsIgnoreCase(command, L"skip")) {
      if (show_skip_) events.OnSkip();
      else Complain("There is no Skip button.");
      return true;
    }
    if (Tamlib::EqualsIgnoreCase(command, L"cancel")) {
      if (cancel_enabled_) events.OnCancel();
      else Complain("Cancel is disabled.");
      return true;
    }
    if (Tamlib::StartsWith(line, "toggle ")) {
      // For "toggle 2" the text after the first seven characters is "2", giving index 1.
      // EntryNumber answers 0 for unusable text, which becomes -1 here and fails the check below
      // before entries_ is indexed.
      int entry = EntryNumber(Tamlib::Trim(line.substr(7))) - 1;
      if (entry >= 0 && entries_[entry].enabled) {
        entries_[entry].checked = !entries_[entry].checked;
        return true;
      }
      Complain("Entry " + Tamlib::Trim(line.substr(7)) + " cannot be changed.");
      return false;
    }
    Complain("Please enter install, skip, cancel or toggle N.");
    return false;
  }

  // 1 to the number of entries, else 0.
  int EntryNumber(const std::string& text) const {
    // At most six digits reach stoi, so the largest value is 999999 and the conversion cannot
    // throw; a sign or an inner space is refused as a non-digit.
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
    int number = std::stoi(text);
    return number >= 1 && number <= EntryCount() ? number : 0;
  }

  static void Complain(const std::string& text) {
    std::fputs((text + "\n").c_str(), stderr);
    std::fflush(stderr);
  }

  // A terminal has no keyboard mnemonics: "&Install" shows as Install, "&&" as "&".
  static std::wstring WithoutMnemonic(const std::wstring& caption) {
    std::wstring text;
    for (size_t i = 0; i < caption.size(); ++i) {
      // Skips the marker and takes the character after it without testing it, which is how "&&"
      // leaves one "&". An "&" at the very end has nothing to mark and is kept.
      if (caption[i] == L'&' && i + 1 < caption.size()) ++i;
      text += caption[i];
    }
    return text;
  }

  static std::string Button(const std::wstring& caption, bool enabled) {
    return (enabled ? "[" : "(") + Tamlib::ToAnsi(WithoutMnemonic(caption)) + (enabled ? "]" : ")");
  }

  void Print() const {
    std::string text = Tamlib::ToAnsi(caption_) + "\n" + Tamlib::ToAnsi(message_) + "\n" +
                       Tamlib::ToAnsi(os_info_) + "\n";
    for (int i = 0; i < EntryCount(); ++i) {
      const Entry& entry = entries_[i];
      std::string box = entry.enabled ? (entry.checked ? "[x]" : "[ ]") : (entry.checked ? "(x)" : "( )");
      text += "  " + std::to_string(i + 1) + ". " + box + " " + Tamlib::ToAnsi(entry.text) + "\n";
    }
    if (!link_caption_.empty())
      text += "Link: " + Tamlib::ToAnsi(link_caption_) + " <" + Tamlib::ToAnsi(link_target_) + ">\n";
    text += Button(install_, install_enabled_);
    // Skip is either shown or left out and has no disabled form, hence the constant true.
    if (show_skip_) text += " " + Button(skip_, true);
    text += " " + Button(cancel_, cancel_enabled_) + "\n";
    Tamlib::WriteOutput(text);
  }

  std::wstring caption_, message_, os_info_, install_, skip_, cancel_, link_caption_, link_target_;
  bool show_skip_ = true;
  bool install_enabled_ = true;
  bool cancel_enabled_ = true;
  bool shown_ = false;
  std::map<MainWindowElement, WindowRect> placements_;
  std::vector<Entry> entries_;
  std::optional<MainWindowEnding> ending_;
};

}  // namespace

std::unique_ptr<IMainWindowView> CreateConsoleMainWindowView() { return std::make_unique<ConsoleMainWindowView>(); }

}  // namespace Brantlow
