// The busy indicator of the Windows build: how its steps move, and which
// blocks it paints, drawn into a bitmap of its own (no window needed).
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "ui/win32/busy_progress_ctrl.h"

namespace Brantlow::Win32 {
namespace {

// Records the position after each step but not the one it started from: two steps from 99 give
// {100, 101}.
std::vector<int> Steps(CBusyProgressCtrl& busy, int count) {
  std::vector<int> seen;
  for (int i = 0; i < count; ++i) {
    busy.Step();
    seen.push_back(busy.current());
  }
  return seen;
}

TEST(BusyProgressCtrlTest, StepsFollowTheBusyType) {
  struct Case {
    const char* name;
    int busy_type;
    std::vector<int> expected;  // current after each step, from the reset
  };
  // The first case runs a full cycle of 18 steps and two more, which shows that 9 and 0 are not
  // repeated at the turns. The wrapping cases go past their end by two or three steps.
  const Case cases[] = {
      {"back and forth", 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2}},
      {"forward, wrapping", 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2}},
      {"backward, wrapping", 4, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 9, 8}},
  };
  for (const auto& c : cases) {
    CBusyProgressCtrl busy;
    busy.Handle(BPM_SETBUSYTYPE, WPARAM(c.busy_type), 0);
    busy.Handle(BPM_RESET, 0, 0);
    EXPECT_EQ(Steps(busy, int(c.expected.size())), c.expected) << c.name;
  }
}

TEST(BusyProgressCtrlTest, FillingBackwardStartsAtItsExtent) {
  CBusyProgressCtrl busy;
  busy.Handle(BPM_SETBUSYTYPE, 4, 0);
  busy.Handle(BPM_SETBUSYFILL, 2, 0);  // granularity 5 x 10 blocks
  EXPECT_EQ(busy.current(), 50);
  EXPECT_EQ(busy.direction(), -1);
}

// Mode 2 overrides the backward type set before it. Passing 100 without a turn or a wrap shows
// that the ten-block cycle no longer applies, and the rejected mode 7 must leave the count going
// on to 102.
TEST(BusyProgressCtrlTest, ProgressModeGoesForwardOnly) {
  CBusyProgressCtrl busy;
  busy.Handle(BPM_SETBUSYTYPE, 4, 0);
  busy.Handle(BPM_SETMODE, 2, 0);
  EXPECT_EQ(busy.direction(), 1);
  busy.Handle(BPM_SETCURRENTSTEP, 99, 0);
  EXPECT_EQ(Steps(busy, 2), (std::vector<int>{100, 101}));  // no turning round
  busy.Handle(BPM_SETMODE, 7, 0);                           // not a mode: kept
  busy.Handle(BPM_STEPIT, 0, 0);
  EXPECT_EQ(busy.current(), 102);
}

// Paints 10 blocks with a gap of 1 over 109 x 10 pixels (blocks 9.9 wide) and
// answers the colour in the middle of each block, and at a block's left inside.
class Painted {
 public:
  explicit Painted(CBusyProgressCtrl& busy) {
    BITMAPINFO info{};
    // The negative height puts the top row first in memory, and 32-bit pixels need no row padding,
    // so At can index with y * kWidth + x.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
    old_ = SelectObject(dc_, bitmap_);
    RECT all{0, 0, kWidth, kHeight};
    // White differs from both block colours, so a pixel the control never painted reads as kNone.
    FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    busy.SetBounds(all);
    busy.Recalculate();
    busy.DrawBlocks(dc_);
    // GDI may batch drawing calls, so they have to be finished before bits_ is read directly.
    GdiFlush();
  }
  ~Painted() {
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  COLORREF At(int x, int y) const {
    // The bitmap keeps red in the high byte and COLORREF keeps it in the low one: RGB(160, 190,
    // 220) lies in memory as 0x00A0BEDC.
    uint32_t pixel = bits_[y * kWidth + x];
    return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
  }
  // Blocks repeat every 9.9 + 1 = 10.9 pixels: block 3 starts at 32.7 and is probed at x = 37.
  COLORREF Middle(int block) const { return At(int(block * 10.9 + 5), kHeight / 2); }

  static constexpr int kWidth = 109, kHeight = 10;

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
  uint32_t* bits_ = nullptr;
};

constexpr COLORREF kPlain = RGB(160, 190, 220), kHighlight = RGB(190, 220, 255), kNone = RGB(255, 255, 255);

TEST(BusyProgressCtrlTest, OneBlockIsHighlighted) {
  CBusyProgressCtrl busy;
  busy.Handle(BPM_SETCURRENTSTEP, 3, 0);
  // Painting happens once, in this constructor, so the control must have its final state before
  // it.
  Painted painted(busy);
  for (int block = 0; block < 10; ++block)
    EXPECT_EQ(painted.Middle(block), block == 3 ? kHighlight : kPlain) << block;
}

TEST(BusyProgressCtrlTest, ProgressFillsUpToItsPosition) {
  struct Case {
    int position;          // of 0..100
    int full_blocks;       // highlighted from the left
    bool strip;            // the next block partly filled
  };
  // Ten blocks share a range of 100, so each stands for 10: position 55 fills five blocks and part
  // of the sixth.
  const Case cases[] = {{0, 0, false}, {50, 5, false}, {55, 5, true}, {100, 10, false}};
  for (const auto& c : cases) {
    CBusyProgressCtrl busy;
    busy.Handle(BPM_SETMODE, 2, 0);
    busy.Handle(BPM_SETRANGE, 0, 100);
    busy.Handle(BPM_SETCURRENTSTEP, WPARAM(c.position), 0);
    Painted painted(busy);
    for (int block = 0; block < 10; ++block)
      EXPECT_EQ(painted.Middle(block), block < c.full_blocks ? kHighlight : kPlain) << c.position << " " << block;
    // For position 55 the probe is at x = 54 + 2 = 56, near the left edge of the sixth block,
    // whose middle at 59 is still plain. With ten full blocks the probe would be at 111, outside
    // the bitmap.
    if (c.full_blocks < 10) {
      int left = int(c.full_blocks * 10.9);
      EXPECT_EQ(painted.At(left + 2, 5), c.strip ? kHighlight : kPlain) << c.position;
    }
  }
}

TEST(BusyProgressCtrlTest, AnEmptyRangeOrOtherFillDrawsNoFill) {
  CBusyProgressCtrl empty_range;
  empty_range.Handle(BPM_SETMODE, 2, 0);
  empty_range.Handle(BPM_SETRANGE, 5, 5);
  empty_range.Handle(BPM_SETCURRENTSTEP, 3, 0);
  // The temporary Painted lives until the end of the statement, so its bitmap still exists when
  // Middle reads it.
  EXPECT_EQ(Painted(empty_range).Middle(0), kPlain);

  CBusyProgressCtrl other_fill;
  other_fill.Handle(BPM_SETBUSYFILL, 3, 0);
  EXPECT_EQ(Painted(other_fill).Middle(0), kNone);
}

}  // namespace
}  // namespace Brantlow::Win32
