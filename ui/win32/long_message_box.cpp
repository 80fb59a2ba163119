/*
 * Shows a message in a dialog built at run time, with the text in a scrolling pane.
 * TallerThanWorkArea measures whether a text needs it. ShowLongMessageBox writes a dialog template
 * into memory, runs it modally and returns the id the dialog ended with. The template carries only
 * styles and ids: on WM_INITDIALOG Procedure fills in texts, font and icon, then LayOut places the
 * controls in pixels. Procedure gets its data through a BoxState that stays on
 * ShowLongMessageBox's stack for the whole modal run.
 */
#include "ui/win32/long_message_box.h"

#include <algorithm>
#include <vector>

#include "tamlib/error.h"

namespace Brantlow::Win32 {

namespace {

constexpr int kTextId = 100;
constexpr int kIconId = 20;
constexpr int kMargin = 11;
constexpr int kButtonWidth = 88, kButtonHeight = 26;
// Where the system's box puts its icon: from the left edge, and before the text.
constexpr int kIconLeft = 14, kIconGap = 14;
// What the system's box adds around its text: caption, margins, the buttons' row.
constexpr int kFrameAndButtons = 150;

// The preset 1024 by 768 stands when the system call fails, so callers still get a non-empty
// rectangle.
RECT WorkArea() {
  RECT area{0, 0, 1024, 768};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

// The caller owns the font and deletes it once no device context or control uses it.
HFONT MessageFont() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  return CreateFontIndirectW(&metrics.lfMessageFont);
}

struct BoxState {
  const std::wstring* text;
  const std::wstring* title;
  unsigned style;
  HFONT font;
};

// The low four bits hold the button set: MB_YESNO with MB_ICONWARNING is 0x34, which masks to 4,
// MB_YESNO. Any other set counts as a plain OK box.
bool IsQuestion(unsigned style) { return (style & 0xF) == MB_YESNO; }

// The system's icon the system's box shows for the style, or none.
HICON IconOf(unsigned style) {
  switch (style & MB_ICONMASK) {
    case MB_ICONERROR: return LoadIconW(nullptr, IDI_ERROR);
    case MB_ICONQUESTION: return LoadIconW(nullptr, IDI_QUESTION);
    case MB_ICONWARNING: return LoadIconW(nullptr, IDI_WARNING);
    case MB_ICONINFORMATION: return LoadIconW(nullptr, IDI_INFORMATION);
    default: return nullptr;
  }
}

// A DLGTEMPLATE in memory: the dialog and its controls, laid out in pixels
// once the dialog exists.
class Template {
 public:
  // Call this first. The system reads as many items as the header announces, so the count must
  // equal the Item calls that follow.
  void Dialog(DWORD style, WORD items) {
    Align();
    Add(DLGTEMPLATE{style, 0, items, 0, 0, 0, 0});
    Word(0);  // no menu
    Word(0);  // the dialog class
    Word(0);  // no caption (set later)
  }
  void Item(DWORD style, WORD id, WORD atom) {
    Align();
    Add(DLGITEMTEMPLATE{style | WS_CHILD | WS_VISIBLE, 0, 0, 0, 1, 1, id});
    Word(0xFFFF);
    Word(atom);
    Word(0);  // no text
    Word(0);  // no creation data
  }
  // Take this pointer after the last Item: a later append may move the vector's memory.
  const DLGTEMPLATE* data() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  template <class T>
  void Add(const T& value) {
    const auto* words = reinterpret_cast<const WORD*>(&value);
    words_.insert(words_.end(), words, words + sizeof value / sizeof(WORD));
  }
  void Word(WORD word) { words_.push_back(word); }
  // Each item must start on a DWORD boundary. The header takes 9 + 3 = 12 words and needs no
  // padding; an item takes 9 + 4 = 13, so the second would start at word 25 and is moved to 26.
  void Align() {
    if (words_.size() % 2) words_.push_back(0);
  }
  std::vector<WORD> words_;
};

// A multi-line edit control breaks lines at CR LF, so a lone LF gets a CR and an existing pair
// stays as it is.
std::wstring WithCarriageReturns(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) out += L'\r';
    out += text[i];
  }
  return out;
}

void LayOut(HWND dialog, unsigned style) {
  RECT area = WorkArea();
  int width = std::min<int>(640, area.right - area.left - 40);
  int height = area.bottom - area.top - 80;
  RECT frame{0, 0, width, height};
  AdjustWindowRectEx(&frame, DWORD(GetWindowLongW(dialog, GWL_STYLE)), FALSE,
                     DWORD(GetWindowLongW(dialog, GWL_EXSTYLE)));
  int outer_width = frame.right - frame.left, outer_height = frame.bottom - frame.top;
  SetWindowPos(dialog, nullptr, area.left + (area.right - area.left - outer_width) / 2,
               area.top + (area.bottom - area.top - outer_height) / 2, outer_width, outer_height,
               SWP_NOZORDER | SWP_NOACTIVATE);
  // With a 1024 by 768 work area the client is 640 by 688: the buttons start at 688 - 11 - 26 =
  // 651 and the pane is 651 - 22 = 629 high.
  int buttons_top = height - kMargin - kButtonHeight;
  // As the system's box: the icon at the top left, the text to its right.
  int text_left = kMargin;
  if (HWND icon = GetDlgItem(dialog, kIconId)) {
    int icon_width = GetSystemMetrics(SM_CXICON), icon_height = GetSystemMetrics(SM_CYICON);
    MoveWindow(icon, kIconLeft, kMargin, icon_width, icon_height, FALSE);
    text_left = kIconLeft + icon_width + kIconGap;
  }
  MoveWindow(GetDlgItem(dialog, kTextId), text_left, kMargin, width - text_left - kMargin, buttons_top - 2 * kMargin,
             FALSE);
  const int ids[2] = {IsQuestion(style) ? IDYES : IDOK, IsQuestion(style) ? IDNO : 0};
  int right = width - kMargin;
  // Placed from the right edge inwards: in a 640 wide client No starts at 541 and Yes at 448,
  // while a lone OK takes 541.
  for (int i = ids[1] ? 1 : 0; i >= 0; --i) {
    MoveWindow(GetDlgItem(dialog, ids[i]), right - kButtonWidth, buttons_top, kButtonWidth, kButtonHeight, FALSE);
    right -= kButtonWidth + kMargin / 2;
  }
}

INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(dialog, DWLP_USER, lparam);
      const auto& state = *reinterpret_cast<const BoxState*>(lparam);
      SetWindowTextW(dialog, state.title->c_str());
      for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        SendMessageW(child, WM_SETFONT, WPARAM(state.font), FALSE);
      HWND text = GetDlgItem(dialog, kTextId);
      SendMessageW(text, EM_SETLIMITTEXT, 0, 0);
      SetWindowTextW(text, WithCarriageReturns(*state.text).c_str());
      if (HWND icon = GetDlgItem(dialog, kIconId))
        SendMessageW(icon, STM_SETICON, WPARAM(IconOf(state.style)), 0);
      bool question = IsQuestion(state.style);
      SetDlgItemTextW(dialog, question ? IDYES : IDOK, question ? L"&Yes" : L"OK");
      if (question) SetDlgItemTextW(dialog, IDNO, L"&No");
      LayOut(dialog, state.style);
      HWND first = GetDlgItem(dialog, question ? IDYES : IDOK);
      SendMessageW(dialog, DM_SETDEFID, WPARAM(GetDlgCtrlID(first)), 0);
      SetFocus(first);
      // FALSE keeps the focus set above; TRUE would let the system give it to the first tab stop,
      // the text pane.
      return FALSE;
    }
    case WM_COMMAND: {
      const auto* state = reinterpret_cast<const BoxState*>(GetWindowLongPtrW(dialog, DWLP_USER));
      int id = LOWORD(wparam);
      // Esc and the close box answer OK; a question takes an answer.
      if (id == IDCANCEL && state && !IsQuestion(state->style)) id = IDOK;
      if (id == IDOK || id == IDYES || id == IDNO) EndDialog(dialog, id);
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace

bool TallerThanWorkArea(const std::wstring& text) {
  RECT area = WorkArea();
  HDC dc = GetDC(nullptr);
  HFONT font = MessageFont();
  HGDIOBJ old = SelectObject(dc, font);
  // The system's box is at most about five eighths of the screen wide.
  RECT bounds{0, 0, (area.right - area.left) * 5 / 8, 0};
  DrawTextW(dc, text.c_str(), int(text.size()), &bounds, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(nullptr, dc);
  // With a work area 768 high, 618 pixels of text give exactly 768 and still fit; 619 do not.
  return bounds.bottom - bounds.top + kFrameAndButtons > area.bottom - area.top;
}

int ShowLongMessageBox(HWND owner, const std::wstring& text, const std::wstring& title, unsigned style) {
  bool question = IsQuestion(style);
  bool icon = IconOf(style) != nullptr;
  Template dialog;
  // The pane and one or two buttons, plus one for the icon: a question with an icon makes 4.
  dialog.Dialog(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, WORD((question ? 3 : 2) + icon));
  if (icon) dialog.Item(SS_ICON, kIconId, 0x0082);
  dialog.Item(ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER | WS_TABSTOP, kTextId, 0x0081);
  dialog.Item(BS_DEFPUSHBUTTON | WS_TABSTOP, WORD(question ? IDYES : IDOK), 0x0080);
  if (question) dialog.Item(BS_PUSHBUTTON | WS_TABSTOP, IDNO, 0x0080);
  BoxState state{&text, &title, style, MessageFont()};
  INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialog.data(), owner, &Procedure,
                                           reinterpret_cast<LPARAM>(&state));
  // The controls only borrowed the font, and they are gone once the modal call returns.
  DeleteObject(state.font);
  if (result == -1) throw Tamlib::LastSystemError(L"DialogBoxIndirectParamW");
  return int(result);
}

}  // namespace Brantlow::Win32
