/*
 * Draws a static control's caption as an underlined link and opens the link when the text is
 * clicked. The first paint creates the font, the first hit test after that measures the caption
 * with it, and both results are kept until the caption or the window goes. The subclass procedure
 * connects the window's messages to these steps, so the object must stay at one address while
 * attached.
 */
#include "ui/win32/hyperlink_static.h"

#include <windowsx.h>

#include "tamlib/process.h"
#include "ui/win32/common_controls.h"
#include "ui/win32/dialog.h"
#include "ui/win32/resource.h"

namespace Brantlow::Win32 {

CHyperlinkStatic::~CHyperlinkStatic() {
  // The window may outlive this object, and would then call the procedure with a dead pointer.
  // After WM_NCDESTROY the handle is null and there is nothing to remove.
  if (control_) CommonControls::RemoveSubclass(control_, &CHyperlinkStatic::Subclass, 1);
  DropFont();
}

void CHyperlinkStatic::Attach(HWND control) {
  control_ = control;
  hand_cursor_ = LoadCursorW(ResourceModule(), MAKEINTRESOURCEW(IDC_HAND_CURSOR));
  arrow_cursor_ = LoadCursorW(nullptr, IDC_ARROW);
  // Without SS_NOTIFY a static lets mouse messages through to its parent, and neither hover nor
  // click would arrive here.
  SetWindowLongPtrW(control, GWL_STYLE, GetWindowLongPtrW(control, GWL_STYLE) | SS_NOTIFY);
  caption_ = WindowText(control);
  CommonControls::SetSubclass(control, &CHyperlinkStatic::Subclass, 1, reinterpret_cast<DWORD_PTR>(this));
}

void CHyperlinkStatic::SetCaption(const std::wstring& caption) {
  caption_ = caption;
  // The next hit test measures the new text; the font is kept.
  size_measured_ = false;
  if (control_) {
    SetWindowTextW(control_, caption.c_str());
    InvalidateRect(control_, nullptr, TRUE);
  }
}

void CHyperlinkStatic::Open() const {
  try {
    Tamlib::ShellExecuteCommand(link_);
  } catch (const std::exception&) {
    HWND parent = GetParent(control_);
    MessageBoxW(parent, L"Failed to execute link", WindowText(parent).c_str(), MB_OK);
  }
}

void CHyperlinkStatic::DropFont() {
  if (font_) DeleteObject(font_);
  font_ = nullptr;
  font_created_ = false;
}

void CHyperlinkStatic::Paint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(control_, &paint);
  if (!font_created_) {
    LOGFONTW description{};
    // A null answer means the parent uses the system font; the default GUI font stands in for it.
    auto parent_font = reinterpret_cast<HFONT>(SendMessageW(GetParent(control_), WM_GETFONT, 0, 0));
    GetObjectW(parent_font ? HGDIOBJ(parent_font) : GetStockObject(DEFAULT_GUI_FONT), sizeof description,
               &description);
    description.lfUnderline = TRUE;
    font_ = CreateFontIndirectW(&description);
    font_created_ = true;
  }
  // The parent's background first, so a shorter new caption leaves nothing behind.
  RECT client;
  GetClientRect(control_, &client);
  // Asks the parent as a plain static would, so the link matches its surroundings. The brush stays
  // the parent's and is not deleted.
  auto brush = reinterpret_cast<HBRUSH>(
      SendMessageW(GetParent(control_), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                   reinterpret_cast<LPARAM>(control_)));
  FillRect(dc, &client, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
  HGDIOBJ old = SelectObject(dc, font_);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 255));
  TextOutW(dc, 0, 0, caption_.c_str(), int(caption_.size()));
  SelectObject(dc, old);
  EndPaint(control_, &paint);
}

void CHyperlinkStatic::Measure() {
  // Before the first paint there is no font, so the size stays 0 by 0 and no point counts as over
  // the text.
  if (size_measured_ || !font_created_) return;
  HDC dc = GetDC(control_);
  HGDIOBJ old = SelectObject(dc, font_);
  SIZE extent{};
  GetTextExtentPoint32W(dc, caption_.c_str(), int(caption_.size()), &extent);
  SelectObject(dc, old);
  ReleaseDC(control_, dc);
  text_width_ = extent.cx;
  text_height_ = extent.cy;
  size_measured_ = true;
}

bool CHyperlinkStatic::OverText(POINT point) {
  Measure();
  // The far edges are outside: a text 80 wide covers x from 0 to 79.
  return point.x >= 0 && point.x < text_width_ && point.y >= 0 && point.y < text_height_;
}

LRESULT CALLBACK CHyperlinkStatic::Subclass(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                            DWORD_PTR self_data) {
  auto* self = reinterpret_cast<CHyperlinkStatic*>(self_data);
  POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  switch (message) {
    case WM_PAINT:
      self->Paint();
      return 0;
    case WM_SETCURSOR:
      // The cursor is the one the mouse moves chose, not the class's arrow.
      if (self->tracking_) return TRUE;
      break;
    case WM_MOUSEMOVE:
      // The first move only asks for a leave message; the cursor is chosen from the second move
      // on. The request is used up by one WM_MOUSELEAVE, so clearing the flag there makes the next
      // entry ask again.
      if (!self->tracking_) {
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
        self->tracking_ = TrackMouseEvent(&track) != FALSE;
      } else {
        SetCursor(self->OverText(point) ? self->hand_cursor_ : self->arrow_cursor_);
      }
      break;
    case WM_MOUSELEAVE:
      self->tracking_ = false;
      SetCursor(self->arrow_cursor_);
      break;
    case WM_LBUTTONDOWN:
      if (self->OverText(point)) self->Open();
      break;
    case WM_DESTROY: {
      LRESULT result = CommonControls::DefSubclass(hwnd, message, wparam, lparam);
      // Dropped after the default handling, and the flag is cleared with it.
      self->DropFont();
      return result;
    }
    case WM_NCDESTROY:
      CommonControls::RemoveSubclass(hwnd, &CHyperlinkStatic::Subclass, 1);
      self->control_ = nullptr;
      break;
  }
  return CommonControls::DefSubclass(hwnd, message, wparam, lparam);
}

}  // namespace Brantlow::Win32
