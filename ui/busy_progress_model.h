// What the busy indicator of the progress windows is, apart from how a backend
// draws and animates it: a row of blocks with a current position that one step
// moves by the direction (bouncing, or wrapping at either end), or a fill up to
// that position. current and direction are atomic because an animation thread
// may step while the window's thread paints.
#pragma once
#include <atomic>
#include <vector>

namespace Brantlow {

class BusyProgressModel {
 public:
  enum Mode { Busy = 1, Progress = 2 };
  enum BusyType { BackAndForth = 1, ForwardWrap = 2, BackwardWrap = 4 };
  enum FillType { OneBlock = 1, FillUp = 2 };

  void Step();
  // Back to the start of the busy type: the far end for a backward wrap.
  void Reset();
  // Anything but Busy or Progress is ignored.
  void SetMode(int mode);
  void SetBusyType(int type);
  // Busy mode only; resets and, for a fill, sets its extent from the granularity.
  void SetFillType(int type);
  void SetGranularity(int granularity);
  // The width of each block once width pixels hold block_count blocks and their gaps.
  void Recompute(int width);

  // What a paint draws, left to right: each block's pixel columns, whether it is
  // highlighted, and the width of the highlight strip inside it (0: none).
  struct Block {
    int left, right;
    bool highlighted;
    int strip;
  };
  std::vector<Block> Layout() const;

  int block_count = 10;
  int gap = 1;
  double block_width = 0;
  int mode = Busy;
  int lower = 0, upper = 100;
  int busy_type = BackAndForth;
  int fill_type = OneBlock;
  int granularity = 5;
  int fill_extent = 50;
  std::atomic<int> current{0};
  std::atomic<int> direction{1};
};

}  // namespace Brantlow
