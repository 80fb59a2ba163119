// A small modal-dialog layer over the dialog manager: a dialog from a template
// of brantlow.rc, handlers as virtual functions, controls reached by id, endings
// with a result, and posting from other threads. A C++ exception must not unwind
// through the system's window procedures, so a handler's exception ends the
// dialog and is raised again by RunModal.
#pragma once
#include <windows.h>

#include <atomic>
#include <exception>
#include <utility>
#include <string>

namespace Brantlow::Win32 {

class Dialog {
 public:
  explicit Dialog(int template_id) : template_id_(template_id) {}
  virtual ~Dialog() = default;
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // Runs the dialog over the active window of this thread (disabled meanwhile)
  // and answers the result given to End.
  INT_PTR RunModal();
  void End(INT_PTR result);

  HWND hwnd() const { return hwnd_; }
  // From any thread: whether the window exists, and a message for it (false when
  // it does not exist or the post failed).
  bool IsOpen() const { return hwnd_ != nullptr; }
  bool Post(UINT message, WPARAM wparam = 0, LPARAM lparam = 0) const;

  HWND Item(int id) const;  // throws when the template has no such control
  void SetItemText(int id, const std::wstring& text) const;
  std::wstring ItemText(int id) const;
  void ShowItem(int id, bool show) const;
  void EnableItem(int id, bool enable) const;

 protected:
  // WM_INITDIALOG; answers whether the dialog manager sets the focus.
  virtual bool OnInitDialog() { return true; }
  // WM_COMMAND; true when handled. IDCANCEL comes from Esc and the close box too.
  virtual bool OnCommand(int id, int code, HWND control) { return false; }
  // Any other message; true when handled, with the answer in result.
  virtual bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR& result) { return false; }
  // WM_DESTROY, the last message the dialog object sees.
  virtual void OnDestroy() {}

 private:
  static INT_PTR CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  INT_PTR Dispatch(UINT message, WPARAM wparam, LPARAM lparam);

  int template_id_;
  std::atomic<HWND> hwnd_{nullptr};
  std::exception_ptr error_;
};

// The module whose resources hold the templates: the running program.
HINSTANCE ResourceModule();

// Text of any window.
std::wstring WindowText(HWND hwnd);

}  // namespace Brantlow::Win32
