// The main dialog from template 102: the component list (CComponentsList), the
// link (CHyperlinkStatic), the picture, and Install, Skip and Cancel. The
// logic sets everything from its OnInitDialog, when the window exists.
#include <windows.h>

#include "ui/win32/bitmap.h"
#include "ui/win32/components_list.h"
#include "ui/win32/dialog.h"
#include "ui/win32/hyperlink_static.h"
#include "ui/win32/resource.h"
#include "ui/win32/views.h"

namespace Brantlow::Win32 {

namespace {

// Joins the window side (Dialog) to the view interface: calls from the logic become changes to
// controls, and the window's commands and messages go back through events_. That pointer is set
// only while RunModal runs, and the command handlers use it unchecked.
class MainDialog final : public Dialog, public IMainWindowView {
 public:
  MainDialog() : Dialog(IDD_BRANTLOW_DIALOG) {
    // An icon from LoadIconW is shared and belongs to the system, so the destructor leaves it
    // alone.
    icon_ = LoadIconW(ResourceModule(), MAKEINTRESOURCEW(IDI_BRANTLOW));
  }
  ~MainDialog() override { DropPicture(); }

  void SetCaption(const std::wstring& caption) override { SetWindowTextW(hwnd(), caption.c_str()); }
  void SetMessage(const std::wstring& message) override { SetItemText(IDC_MESSAGE, message); }
  void SetOsInfo(const std::wstring& text) override { SetItemText(IDC_OSINFO, text); }
  void SetButtonCaptions(const std::wstring& install, const std::wstring& skip,
                         const std::wstring& cancel) override {
    SetItemText(IDC_INSTALL, install);
    SetItemText(IDC_SKIP, skip);
    SetItemText(IDCANCEL, cancel);
  }
  void ShowSkip(bool show) override {
    // A hidden button never acts: not from Enter, not from its mnemonic.
    ShowItem(IDC_SKIP, show);
    EnableItem(IDC_SKIP, show);
  }
  void EnableInstall(bool enable) override { EnableItem(IDC_INSTALL, enable); }
  void EnableCancel(bool enable) override { EnableItem(IDCANCEL, enable); }
  // An empty caption hides the link, whatever its target.
  void SetLink(const std::wstring& caption, const std::wstring& target) override {
    link_.SetCaption(caption);
    link_.SetLink(target);
    ShowItem(IDC_OTHERINFO_LINK, !caption.empty());
  }
  void EnableLink(bool enable) override { EnableItem(IDC_OTHERINFO_LINK, enable); }
  void SetPictureFile(const std::wstring& path) override { SetPicture(BitmapFromFile(path)); }
  void SetPictureBytes(const Tamlib::Bytes& bitmap) override { SetPicture(BitmapFromBytes(bitmap)); }

  // rcNormalPosition is the restored position, so a minimised dialog still reports its usual
  // rectangle. SetPlacement writes the dialog's rectangle back to the same field, which keeps the
  // two in the same coordinates.
  WindowRect GetPlacement(MainWindowElement element) override {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    GetWindowPlacement(ElementWindow(element), &placement);
    const RECT& r = placement.rcNormalPosition;
    return {r.left, r.top, r.right, r.bottom};
  }
  void SetPlacement(MainWindowElement element, const WindowRect& rect) override {
    HWND window = ElementWindow(element);
    if (element != MainWindowElement::Dialog) {
      // A control's normal position is its rectangle in the dialog's client
      // area; moving it leaves its visibility alone.
      SetWindowPos(window, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return;
    }
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    // Read first, so that the fields not changed below, such as the minimised and maximised
    // positions, go back as they were.
    GetWindowPlacement(window, &placement);
    placement.rcNormalPosition = {rect.left, rect.top, rect.right, rect.bottom};
    // The dialog's own style says whether it is shown: while it initialises it
    // is not, and moving it must not show it early.
    placement.showCmd = (GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) ? SW_SHOWNA : SW_HIDE;
    SetWindowPlacement(window, &placement);
  }
  void Show(bool show) override { ShowWindow(hwnd(), show ? SW_SHOW : SW_HIDE); }

  void ClearList() override { list_.Clear(); }
  int AddEntry(const std::wstring& text) override { return list_.AddEntry(text); }
  int EntryCount() const override { return list_.EntryCount(); }
  void SetChecked(int entry, bool checked) override { list_.SetChecked(entry, checked); }
  bool IsChecked(int entry) const override { return list_.IsChecked(entry); }
  void EnableEntry(int entry, bool enable) override { list_.EnableEntry(entry, enable); }
  // The width is in pixels, and stays 0 if the measuring call fails.
  int TextWidth(const std::wstring& text) override {
    // The list's own device context, no font selected into it.
    HDC dc = GetDC(list_.hwnd());
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &extent);
    ReleaseDC(list_.hwnd(), dc);
    return extent.cx;
  }
  void SetHorizontalExtent(int width) override {
    SendMessageW(list_.hwnd(), LB_SETHORIZONTALEXTENT, WPARAM(width), 0);
  }

  MainWindowEnding RunModal(IMainWindowEvents& events) override {
    events_ = &events;
    // Quit is the answer when the dialog closes without a call to End. Both fields must be set
    // before the base call, because OnInitDialog already runs inside it and may itself call End.
    ending_ = MainWindowEnding::Quit;
    Dialog::RunModal();
    events_ = nullptr;
    return ending_;
  }
  void End(MainWindowEnding ending) override {
    ending_ = ending;
    // RunModal returns ending_ and ignores the base's result, so this id only closes the dialog.
    Dialog::End(ending == MainWindowEnding::Ok ? IDOK : IDCANCEL);
  }

  // Keeps the window painting while busy() holds, by running a message loop of its own. Any
  // handler may run during the wait, and may even destroy the dialog, hence the IsWindow checks
  // afterwards.
  void WaitWhile(const std::function<bool()>& busy) override {
    // Disabled as a modal window's owner is: painted, no input, and the focus
    // comes back afterwards.
    HWND dialog = hwnd();
    HWND focus = GetFocus();
    // Only a dialog that was enabled is disabled and enabled again, so a wait inside another wait
    // does not give input back too early.
    bool disable = dialog && IsWindowEnabled(dialog);
    if (disable) EnableWindow(dialog, FALSE);
    bool quit = false;
    WPARAM quit_code = 0;
    while (!quit && busy()) {
      // Wakes for a new message or after 50 ms, so busy() is asked again even when no message
      // comes.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
      MSG message;
      // The queue is emptied before the next wait, which does not wake for messages that an
      // earlier peek has already seen and left there.
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
          quit = true;
          quit_code = message.wParam;
          break;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
    // Enabling comes before SetFocus, since a disabled window cannot take the focus.
    if (disable && IsWindow(dialog)) EnableWindow(dialog, TRUE);
    if (focus && IsWindow(focus)) SetFocus(focus);
    // WM_QUIT ends the pumping but not the wait. It is posted again for the outer loop, and the
    // base version takes over the waiting: another round here would only fetch the same WM_QUIT
    // again.
    if (quit) {
      PostQuitMessage(int(quit_code));  // for the loop that owns it
      IMainWindowView::WaitWhile(busy);
    }
  }

 private:
  bool OnInitDialog() override {
    // The controls are attached before events_->OnInitDialog, because the logic may fill the list
    // and set the link from there.
    list_.Attach(Item(IDC_COMPONENTS_LIST));
    link_.Attach(Item(IDC_OTHERINFO_LINK));
    SendMessageW(hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    SendMessageW(hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
    // Install is the default button whatever the template says (it marks Skip
    // too, and the later one wins), and it has the focus at start, as in the
    // GTK window: Enter installs.
    SendMessageW(hwnd(), DM_SETDEFID, IDC_INSTALL, 0);
    SendMessageW(Item(IDC_SKIP), BM_SETSTYLE, BS_PUSHBUTTON, FALSE);
    events_->OnInitDialog();
    // The logic may have closed the window or disabled Install by now. True then leaves the
    // initial focus to the system; false says that it was set here.
    if (!IsWindow(hwnd()) || !IsWindowEnabled(Item(IDC_INSTALL))) return true;
    SetFocus(Item(IDC_INSTALL));
    return false;
  }

  bool OnCommand(int id, int code, HWND) override {
    switch (id) {
      case IDC_INSTALL: events_->OnInstall(); return true;
      case IDC_SKIP: events_->OnSkip(); return true;
      case IDCANCEL: events_->OnCancel(); return true;
    }
    return false;
  }

  // The return value says whether the message was handled; the answer to the message itself goes
  // into result.
  bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR& result) override {
    switch (message) {
      case WM_MEASUREITEM:
        if (wparam != IDC_COMPONENTS_LIST) return false;
        // Called on the class and not on list_: an owner-drawn list with a fixed item height asks
        // for it while being created, before OnInitDialog attaches list_.
        CComponentsList::Measure(hwnd(), *reinterpret_cast<MEASUREITEMSTRUCT*>(lparam));
        result = TRUE;
        return true;
      case WM_DRAWITEM:
        if (wparam != IDC_COMPONENTS_LIST) return false;
        list_.Draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
        result = TRUE;
        return true;
      case WM_PAINT:
        // Only the minimised window is painted here. Otherwise the message must go on untouched,
        // as BeginPaint would use up the region that the default painting needs.
        if (!IsIconic(hwnd())) return false;
        PaintIcon();
        return true;
      case WM_QUERYDRAGICON:
        result = reinterpret_cast<INT_PTR>(icon_);
        return true;
    }
    return false;
  }

  void OnDestroy() override {
    // The logic is told before the list is detached, so it can still read the entries and their
    // checks.
    if (events_) events_->OnDestroy();
    list_.Detach();
  }

  void PaintIcon() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd(), &paint);
    SendMessageW(hwnd(), WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client;
    GetClientRect(hwnd(), &client);
    // Centres the icon, with the 1 rounding an odd remainder up: a client 37 wide and an icon of
    // 32 give (37 - 32 + 1) / 2 = 3.
    int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
    int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
    DrawIcon(dc, x, y, icon_);
    EndPaint(hwnd(), &paint);
  }

  HWND ElementWindow(MainWindowElement element) const {
    switch (element) {
      case MainWindowElement::Dialog: return hwnd();
      case MainWindowElement::ComponentsList: return Item(IDC_COMPONENTS_LIST);
      case MainWindowElement::Message: return Item(IDC_MESSAGE);
      case MainWindowElement::Bitmap: return Item(IDC_BITMAP);
      case MainWindowElement::OtherInfoLink: return Item(IDC_OTHERINFO_LINK);
      case MainWindowElement::OsInfo: return Item(IDC_OSINFO);
      case MainWindowElement::InstallButton: return Item(IDC_INSTALL);
      case MainWindowElement::CancelButton: return Item(IDCANCEL);
      case MainWindowElement::SkipButton: return Item(IDC_SKIP);
    }
    return hwnd();
  }

  // The control gets the new bitmap before the old one is deleted. The handle it gives back may
  // differ from picture_; then both are deleted, and if they are the same, DropPicture alone does
  // it, so no handle is deleted twice.
  void SetPicture(HBITMAP bitmap) {
    HBITMAP previous = SetStaticBitmap(Item(IDC_BITMAP), bitmap);
    if (previous && previous != picture_) DeleteObject(previous);
    DropPicture();
    picture_ = bitmap;
  }
  void DropPicture() {
    if (picture_) DeleteObject(picture_);
    picture_ = nullptr;
  }

  IMainWindowEvents* events_ = nullptr;
  MainWindowEnding ending_ = MainWindowEnding::Quit;
  CComponentsList list_;
  CHyperlinkStatic link_;
  HICON icon_ = nullptr;
  HBITMAP picture_ = nullptr;
};

}  // namespace

std::unique_ptr<IMainWindowView> CreateMainWindowView() {
  InitializeBackend();
  return std::make_unique<MainDialog>();
}

}  // namespace Brantlow::Win32
