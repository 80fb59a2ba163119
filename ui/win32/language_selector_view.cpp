// The language selector from template 148. The logic fills the view before the
// window exists, so what it sets is kept and put into the window at
// initialisation; after that, setters act on the window directly.
#include <windows.h>

#include <vector>

#include "ui/win32/bitmap.h"
#include "ui/win32/dialog.h"
#include "ui/win32/resource.h"
#include "ui/win32/views.h"

namespace Brantlow::Win32 {

namespace {

// Each setter stores its value first and touches the window only when it is open, so OnInitDialog
// can build the same state from the members.
class LanguageSelectorDialog final : public Dialog, public ILanguageSelectorView {
 public:
  LanguageSelectorDialog() : Dialog(IDD_LANGUAGE_SELECTOR) {}
  ~LanguageSelectorDialog() override {
    // The dialog owns the bitmap, and by now the modal window that showed it is gone.
    if (banner_) DeleteObject(banner_);
  }

  void SetCaption(const std::wstring& caption) override {
    caption_ = caption;
    if (IsOpen()) SetWindowTextW(hwnd(), caption.c_str());
  }
  void SetTexts(const std::wstring& prompt, const std::wstring& ok, const std::wstring& cancel) override {
    prompt_ = prompt;
    ok_ = ok;
    cancel_ = cancel;
    if (IsOpen()) ShowTexts();
  }
  void AddEntry(const std::wstring& text) override {
    entries_.push_back(text);
    if (IsOpen()) SendMessageW(Item(IDC_LANGUAGES), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  int EntryCount() const override { return int(entries_.size()); }
  void SetBanner(const Tamlib::Bytes& bitmap) override {
    // Loaded before the old one is deleted, so an exception from loading leaves the current banner
    // in place.
    HBITMAP loaded = BitmapFromBytes(bitmap);
    if (banner_) DeleteObject(banner_);
    banner_ = loaded;
    if (IsOpen()) SetStaticBitmap(Item(IDC_BITMAP), banner_);
  }
  void SetSelection(int position) override {
    // Anything outside the entries becomes -1, which clears the selection: with three entries, 2
    // stays and 3 turns into -1. Entries therefore have to be added before one is selected.
    selection_ = position >= 0 && position < EntryCount() ? position : -1;
    if (IsOpen()) SendMessageW(Item(IDC_LANGUAGES), LB_SETCURSEL, WPARAM(selection_), 0);
  }
  int Selection() const override {
    // While the window is open the list holds the user's choice; the member holds the last value
    // given to SetSelection.
    if (!IsOpen()) return selection_;
    return int(SendMessageW(Item(IDC_LANGUAGES), LB_GETCURSEL, 0, 0));  // LB_ERR is -1
  }

  SelectorEnding RunModal(ILanguageSelectorEvents& events) override {
    events_ = &events;
    // Reset for each run, so the answer is Other unless End names an ending.
    ending_ = SelectorEnding::Other;
    Dialog::RunModal();
    events_ = nullptr;
    return ending_;
  }
  void End(SelectorEnding ending) override {
    // The ending travels in the member; the IDOK below only closes the dialog and its value is not
    // read.
    ending_ = ending;
    Dialog::End(IDOK);
  }

 private:
  bool OnInitDialog() override {
    SetWindowTextW(hwnd(), caption_.c_str());
    HWND list = Item(IDC_LANGUAGES);
    // Before LB_SETCURSEL, which can select only an item that already exists.
    for (const auto& entry : entries_) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
    if (banner_) SetStaticBitmap(Item(IDC_BITMAP), banner_);
    SendMessageW(list, LB_SETCURSEL, WPARAM(selection_), 0);
    ShowTexts();
    return true;
  }

  bool OnCommand(int id, int code, HWND) override {
    switch (id) {
      case IDOK:
        // Confirming does not close the window; the logic decides and calls End.
        events_->OnConfirm();
        return true;
      case IDCANCEL:
        events_->OnCancel();
        return true;
      case IDC_LANGUAGES:
        // A double click counts as the OK button. Selection changes made by LB_SETCURSEL send no
        // notification, so only the user's own reach OnSelectionChanged.
        if (code == LBN_DBLCLK) events_->OnConfirm();
        else if (code == LBN_SELCHANGE) events_->OnSelectionChanged(Selection());
        return true;
    }
    return false;
  }

  // Needs the window, because Item throws when a control is not found; SetTexts checks IsOpen
  // first.
  void ShowTexts() const {
    SetItemText(IDC_LANGUAGE_PROMPT, prompt_);
    SetItemText(IDOK, ok_);
    SetItemText(IDCANCEL, cancel_);
  }

  std::wstring caption_, prompt_, ok_, cancel_;
  std::vector<std::wstring> entries_;
  int selection_ = -1;
  HBITMAP banner_ = nullptr;
  ILanguageSelectorEvents* events_ = nullptr;
  SelectorEnding ending_ = SelectorEnding::Other;
};

}  // namespace

std::unique_ptr<ILanguageSelectorView> CreateLanguageSelectorView() {
  InitializeBackend();
  return std::make_unique<LanguageSelectorDialog>();
}

}  // namespace Brantlow::Win32
