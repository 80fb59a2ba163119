// CHyperlinkStatic: a static text drawn as a link (the parent's font
// underlined, pure blue) that opens its link through the shell when the text
// itself is clicked; over the text the cursor is the program's hand.
#pragma once
#include <windows.h>

#include <string>

namespace Brantlow::Win32 {

class CHyperlinkStatic {
 public:
  ~CHyperlinkStatic();
  // Binds the control: adds SS_NOTIFY, takes its text as the caption.
  void Attach(HWND control);
  HWND hwnd() const { return control_; }

  void SetCaption(const std::wstring& caption);
  void SetLink(const std::wstring& link) { link_ = link; }
  // Opens the link; a failure shows "Failed to execute link".
  void Open() const;

 private:
  static LRESULT CALLBACK Subclass(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                   DWORD_PTR self);
  void Paint();
  void Measure();
  bool OverText(POINT point);
  void DropFont();

  HWND control_ = nullptr;
  std::wstring caption_, link_;
  HFONT font_ = nullptr;
  LONG text_width_ = 0, text_height_ = 0;
  bool font_created_ = false;
  bool tracking_ = false;
  bool size_measured_ = false;
  HCURSOR hand_cursor_ = nullptr;
  HCURSOR arrow_cursor_ = nullptr;
};

}  // namespace Brantlow::Win32
