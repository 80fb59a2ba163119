// CBusyProgressCtrl: a row of blocks on a static, either a busy indicator (one
// highlighted block moving back and forth, or blocks filling up) or a progress
// bar over a range. Driven by the private messages below (all answer 0); an
// animation thread steps it and asks for repaints, painting stays on the
// window's thread.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "ui/busy_progress_model.h"

namespace Brantlow::Win32 {

enum BusyProgressMessage : UINT {
  BPM_SETNUMSTEPS = WM_USER + 1,      // block count = wParam
  BPM_SETCURRENTSTEP = WM_USER + 2,   // current = wParam
  BPM_SETGAPSIZE = WM_USER + 3,       // gap = wParam
  BPM_SETSPEED = WM_USER + 4,         // interval = wParam (ms)
  BPM_SETRANGE = WM_USER + 5,         // lower = wParam, upper = lParam
  BPM_SETMODE = WM_USER + 6,          // 1 busy, 2 progress
  BPM_STARTBUSY = WM_USER + 7,
  BPM_ENDBUSY = WM_USER + 8,
  BPM_STEPIT = WM_USER + 9,
  BPM_SETBUSYTYPE = WM_USER + 10,     // 1 back and forth, 2 forward, 4 backward
  BPM_SETBUSYFILL = WM_USER + 11,     // 1 one block, 2 filled up to a point
  BPM_SETGRANULARITY = WM_USER + 12,
  BPM_SETCOLBKG = WM_USER + 13,
  BPM_SETCOLBLOCKFACE = WM_USER + 14,
  BPM_SETCOLBLOCKEDGE = WM_USER + 15,
  BPM_SETCOLBLOCKFACEHI = WM_USER + 16,
  BPM_SETCOLBLOCKEDGEHI = WM_USER + 17,
  BPM_RECALC = WM_USER + 18,
  BPM_RESET = WM_USER + 19,
  BPM_USESYSCOL = WM_USER + 20,
};

class CBusyProgressCtrl {
 public:
  static constexpr int32_t kModeBusy = BusyProgressModel::Busy, kModeProgress = BusyProgressModel::Progress;
  static constexpr int32_t kBusyBackAndForth = BusyProgressModel::BackAndForth,
                           kBusyForward = BusyProgressModel::ForwardWrap,
                           kBusyBackward = BusyProgressModel::BackwardWrap;
  static constexpr int32_t kFillOneBlock = BusyProgressModel::OneBlock, kFillUpTo = BusyProgressModel::FillUp;

  ~CBusyProgressCtrl();
  // Binds a template's static, or creates a "STATIC" window "BusyProgressCtrl".
  void Attach(HWND control);
  HWND Create(HWND parent, const RECT& rect, int id);
  HWND hwnd() const { return control_; }

  // What the messages do, callable directly on the window's thread.
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  void Step();
  void Reset();
  void Recalculate();
  void StartAnimation();
  void StopAnimation();
  int32_t current() const { return model_.current; }
  int32_t direction() const { return model_.direction; }
  // The area the blocks fill (the client rectangle, read again on WM_SIZE).
  void SetBounds(const RECT& bounds);
  // Paints into any device context (the window's double buffer, or a test's).
  void DrawBlocks(HDC dc) const;

 private:
  static LRESULT CALLBACK Subclass(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                   DWORD_PTR self);
  void Paint();
  void DropBuffer();
  void Repaint() const;

  HWND control_ = nullptr;
  BusyProgressModel model_;
  RECT bounds_{};
  double block_height_ = 0;
  std::thread animation_;
  std::atomic<bool> running_{false};
  int32_t interval_ = 100;
  bool use_system_colour_ = true;
  COLORREF background_ = GetSysColor(COLOR_BTNFACE);
  COLORREF block_fill_ = RGB(160, 190, 220);
  COLORREF block_border_ = RGB(50, 90, 135);
  COLORREF highlight_fill_ = RGB(190, 220, 255);
  COLORREF highlight_border_ = RGB(50, 90, 135);
  HDC memory_dc_ = nullptr;
  HBITMAP memory_bitmap_ = nullptr;
  HGDIOBJ memory_old_ = nullptr;
};

}  // namespace Brantlow::Win32
