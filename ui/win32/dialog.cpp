/*
 * Runs a modal dialog and turns its window messages into virtual calls on a C++ object. RunModal
 * hands the object's address to the system, Procedure stores it in the window at WM_INITDIALOG,
 * and Dispatch picks the handler for each later message. The window handle is atomic and set only
 * while the window exists, so other threads can test it and post.
 */
#include "ui/win32/dialog.h"

#include "tamlib/error.h"

namespace Brantlow::Win32 {

HINSTANCE ResourceModule() { return GetModuleHandleW(nullptr); }

std::wstring WindowText(HWND hwnd) {
  std::wstring text(size_t(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(size_t(GetWindowTextW(hwnd, text.data(), int(text.size()))));
  return text;
}

INT_PTR Dialog::RunModal() {
  error_ = nullptr;
  INT_PTR result = DialogBoxParamW(ResourceModule(), MAKEINTRESOURCEW(template_id_), GetActiveWindow(),
                                   &Dialog::Procedure, reinterpret_cast<LPARAM>(this));
  hwnd_ = nullptr;
  // Has to come before the -1 test: a failed handler also ends the dialog with -1, and its own
  // exception says more than the last system error.
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
  if (result == -1) throw Tamlib::LastSystemError(L"DialogBoxParamW");
  return result;
}

void Dialog::End(INT_PTR result) {
  // Read once into a local, so the handle tested is the handle used even if the window goes away
  // meanwhile.
  if (HWND hwnd = hwnd_) EndDialog(hwnd, result);
}

bool Dialog::Post(UINT message, WPARAM wparam, LPARAM lparam) const {
  HWND hwnd = hwnd_;
  return hwnd && PostMessageW(hwnd, message, wparam, lparam);
}

HWND Dialog::Item(int id) const {
  HWND item = GetDlgItem(hwnd_, id);
  if (!item) throw Tamlib::LastSystemError(L"GetDlgItem");
  return item;
}

void Dialog::SetItemText(int id, const std::wstring& text) const { SetWindowTextW(Item(id), text.c_str()); }

std::wstring Dialog::ItemText(int id) const { return WindowText(Item(id)); }

void Dialog::ShowItem(int id, bool show) const { ShowWindow(Item(id), show ? SW_SHOW : SW_HIDE); }

void Dialog::EnableItem(int id, bool enable) const { EnableWindow(Item(id), enable); }

INT_PTR CALLBACK Dialog::Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(hwnd, DWLP_USER, lparam);
    reinterpret_cast<Dialog*>(lparam)->hwnd_ = hwnd;
  }
  auto* dialog = reinterpret_cast<Dialog*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  if (!dialog) return FALSE;  // messages before WM_INITDIALOG (WM_SETFONT, ...)
  INT_PTR result = FALSE;
  try {
    result = dialog->Dispatch(message, wparam, lparam);
  } catch (...) {
    // The first error wins; the dialog ends and RunModal raises it.
    if (!dialog->error_) dialog->error_ = std::current_exception();
    EndDialog(hwnd, -1);
    result = TRUE;
  }
  // Comes after the dispatch, so handlers still have a handle during this message. From here on
  // IsOpen and Post answer false.
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, DWLP_USER, 0);
    dialog->hwnd_ = nullptr;
  }
  return result;
}

INT_PTR Dialog::Dispatch(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog() ? TRUE : FALSE;
    case WM_COMMAND:
      return OnCommand(LOWORD(wparam), HIWORD(wparam), reinterpret_cast<HWND>(lparam)) ? TRUE : FALSE;
    case WM_DESTROY:
      OnDestroy();
      return FALSE;
    default: {
      INT_PTR result = 0;
      if (!OnMessage(message, wparam, lparam, result)) return FALSE;
      // Messages that answer through the procedure's own result.
      switch (message) {
        // For these the dialog manager takes the return value itself as the answer, such as a
        // brush; for others it reads DWLP_MSGRESULT when the procedure returns TRUE.
        case WM_CTLCOLORSTATIC: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORDLG: case WM_CTLCOLORBTN:
        case WM_QUERYDRAGICON: case WM_COMPAREITEM: case WM_VKEYTOITEM: case WM_CHARTOITEM:
        case WM_INITDIALOG:
          return result;
        default:
          SetWindowLongPtrW(hwnd(), DWLP_MSGRESULT, result);
          return TRUE;
      }
    }
  }
}

}  // namespace Brantlow::Win32
