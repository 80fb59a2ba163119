/*
 * Draws a row of blocks on a subclassed static control. Private messages change the model, colours
 * and timing through Handle, while an optional thread calls Step at each interval. Step only
 * advances the model and invalidates the window; WM_PAINT then draws the model's layout into a
 * memory bitmap and copies it to the screen. The thread uses this object, so it is joined before
 * the window or the object goes away.
 */
#include "ui/win32/busy_progress_ctrl.h"

#include <algorithm>
#include <chrono>

#include "ui/win32/common_controls.h"

namespace Brantlow::Win32 {

// The thread is joined first, because its steps use the model and the window handle.
CBusyProgressCtrl::~CBusyProgressCtrl() {
  StopAnimation();
  if (control_) CommonControls::RemoveSubclass(control_, &CBusyProgressCtrl::Subclass, 1);
  DropBuffer();
}

// The subclass keeps this object's address as its data, so the object must stay where it is while
// attached.
void CBusyProgressCtrl::Attach(HWND control) {
  control_ = control;
  CommonControls::SetSubclass(control, &CBusyProgressCtrl::Subclass, 1, reinterpret_cast<DWORD_PTR>(this));
  Recalculate();
}

HWND CBusyProgressCtrl::Create(HWND parent, const RECT& rect, int id) {
  HWND control = CreateWindowExW(0, L"STATIC", L"BusyProgressCtrl", WS_CHILD | WS_VISIBLE, rect.left, rect.top,
                                 rect.right - rect.left, rect.bottom - rect.top, parent,
                                 reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleW(nullptr), nullptr);
  if (control) Attach(control);
  return control;
}

void CBusyProgressCtrl::Repaint() const {
  // InvalidateRect with a null window would invalidate every window on the desktop, hence the
  // test.
  if (control_) InvalidateRect(control_, nullptr, FALSE);
}

void CBusyProgressCtrl::Recalculate() {
  // Bounds already set are kept; only an empty rectangle is filled from the client area.
  if (IsRectEmpty(&bounds_) && control_) GetClientRect(control_, &bounds_);
  block_height_ = bounds_.bottom - bounds_.top;
  model_.Recompute(bounds_.right - bounds_.left);
}

void CBusyProgressCtrl::SetBounds(const RECT& bounds) {
  bounds_ = bounds;
  // The buffer has the size of the old bounds; the next Paint creates one that fits.
  DropBuffer();
}

void CBusyProgressCtrl::Reset() { model_.Reset(); }

void CBusyProgressCtrl::Step() {
  model_.Step();
  Repaint();
}

void CBusyProgressCtrl::StartAnimation() {
  // Assigning to a std::thread that is still joinable terminates the program, so an earlier
  // animation is joined first.
  StopAnimation();
  // Set before the thread starts, or its loop could find false and end at once.
  running_ = true;
  animation_ = std::thread([this] {
    while (running_) {
      Step();
      // At least 1 ms, so an interval of zero or less does not make the loop spin.
      std::this_thread::sleep_for(std::chrono::milliseconds(std::max(interval_, 1)));
    }
  });
}

void CBusyProgressCtrl::StopAnimation() {
  running_ = false;
  if (animation_.joinable()) animation_.join();  // the loop ends within one interval
}

LRESULT CBusyProgressCtrl::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  auto value = int32_t(wparam);
  auto colour = COLORREF(wparam);
  switch (message) {
    // The block count and the gap both affect the block layout, so it is recomputed before the
    // repaint.
    case BPM_SETNUMSTEPS: model_.block_count = value; Recalculate(); Repaint(); break;
    case BPM_SETCURRENTSTEP: model_.current = value; Repaint(); break;
    case BPM_SETGAPSIZE: model_.gap = value; Recalculate(); Repaint(); break;
    case BPM_SETSPEED: interval_ = value; break;
    case BPM_SETRANGE: model_.lower = value; model_.upper = int32_t(lparam); break;
    // A mode change ends the animation, and busy mode moves again only after another
    // BPM_STARTBUSY.
    case BPM_SETMODE: StopAnimation(); model_.SetMode(value); break;
    case BPM_STARTBUSY: if (model_.mode == kModeBusy) StartAnimation(); break;
    case BPM_ENDBUSY: StopAnimation(); break;
    case BPM_STEPIT: Step(); break;
    case BPM_SETBUSYTYPE: model_.SetBusyType(value); break;
    case BPM_SETBUSYFILL: model_.SetFillType(value); break;
    case BPM_SETGRANULARITY: model_.SetGranularity(value); break;
    case BPM_SETCOLBKG: background_ = colour; Repaint(); break;
    case BPM_SETCOLBLOCKFACE: block_fill_ = colour; Repaint(); break;
    case BPM_SETCOLBLOCKEDGE: block_border_ = colour; Repaint(); break;
    case BPM_SETCOLBLOCKFACEHI: highlight_fill_ = colour; Repaint(); break;
    case BPM_SETCOLBLOCKEDGEHI: highlight_border_ = colour; Repaint(); break;
    case BPM_RECALC: Recalculate(); break;
    case BPM_RESET: Reset(); break;
    case BPM_USESYSCOL:
      use_system_colour_ = wparam != 0;
      if (use_system_colour_) background_ = GetSysColor(COLOR_BTNFACE);
      Repaint();
      break;
  }
  return 0;
}

void CBusyProgressCtrl::DrawBlocks(HDC dc) const {
  HPEN plain_pen = CreatePen(PS_SOLID, 0, block_border_);
  HPEN high_pen = CreatePen(PS_SOLID, 0, highlight_border_);
  HBRUSH plain_brush = CreateSolidBrush(block_fill_);
  HBRUSH high_brush = CreateSolidBrush(highlight_fill_);
  HGDIOBJ old_pen = SelectObject(dc, plain_pen);
  HGDIOBJ old_brush = SelectObject(dc, plain_brush);

  for (const BusyProgressModel::Block& layout : model_.Layout()) {
    RECT block{layout.left, 0, layout.right, LONG(block_height_)};
    SelectObject(dc, layout.highlighted ? high_pen : plain_pen);
    SelectObject(dc, layout.highlighted ? high_brush : plain_brush);
    Rectangle(dc, block.left, block.top, block.right, block.bottom);
    if (layout.strip != 0) {
      RECT strip = block;
      InflateRect(&strip, -1, -1);
      // The strip starts inside the one-pixel border and is cut off there: for a block from 10 to
      // 30 the inside is 11 to 29, so a strip of 5 ends at 16 and one of 40 at 29.
      strip.right = std::min<LONG>(strip.left + layout.strip, strip.right);
      FillRect(dc, &strip, high_brush);
    }
  }
  // GDI does not delete a pen or brush properly while it is selected into a context, so the old
  // ones go back first.
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(plain_pen);
  DeleteObject(high_pen);
  DeleteObject(plain_brush);
  DeleteObject(high_brush);
}

void CBusyProgressCtrl::DropBuffer() {
  if (memory_dc_) {
    // The bitmap has to leave the context before it can be deleted.
    SelectObject(memory_dc_, memory_old_);
    DeleteDC(memory_dc_);
  }
  if (memory_bitmap_) DeleteObject(memory_bitmap_);
  memory_dc_ = nullptr;
  memory_bitmap_ = nullptr;
}

void CBusyProgressCtrl::Paint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(control_, &paint);
  if (IsRectEmpty(&bounds_)) Recalculate();
  // The buffer is kept between paints and made again only after DropBuffer.
  if (!memory_dc_) {
    memory_dc_ = CreateCompatibleDC(dc);
    memory_bitmap_ = CreateCompatibleBitmap(dc, bounds_.right - bounds_.left, bounds_.bottom - bounds_.top);
    memory_old_ = SelectObject(memory_dc_, memory_bitmap_);
  }
  HBRUSH background = CreateSolidBrush(background_);
  FillRect(memory_dc_, &bounds_, background);
  DeleteObject(background);
  DrawBlocks(memory_dc_);
  BitBlt(dc, bounds_.left, bounds_.top, bounds_.right - bounds_.left, bounds_.bottom - bounds_.top, memory_dc_,
         bounds_.left, bounds_.top, SRCCOPY);
  EndPaint(control_, &paint);
}

LRESULT CALLBACK CBusyProgressCtrl::Subclass(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                             DWORD_PTR self_data) {
  auto* self = reinterpret_cast<CBusyProgressCtrl*>(self_data);
  // The private messages are numbered without gaps, so one range test catches them all, and they
  // do not reach the static's own procedure.
  if (message >= BPM_SETNUMSTEPS && message <= BPM_USESYSCOL) return self->Handle(message, wparam, lparam);
  switch (message) {
    case WM_PAINT:
      self->Paint();
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the double buffer covers everything
    case WM_SIZE: {
      RECT client;
      GetClientRect(hwnd, &client);
      self->SetBounds(client);
      break;
    }
    case WM_SYSCOLORCHANGE:
      if (self->use_system_colour_) {
        self->background_ = GetSysColor(COLOR_BTNFACE);
        self->Repaint();
      }
      break;
    case WM_DESTROY:
      // Joined while control_ is still set, since WM_NCDESTROY, which clears it, comes later.
      self->StopAnimation();
      break;
    case WM_NCDESTROY:
      CommonControls::RemoveSubclass(hwnd, &CBusyProgressCtrl::Subclass, 1);
      // With the handle cleared, Repaint does nothing and the destructor does not remove the
      // subclass again.
      self->control_ = nullptr;
      break;
  }
  return CommonControls::DefSubclass(hwnd, message, wparam, lparam);
}

}  // namespace Brantlow::Win32
