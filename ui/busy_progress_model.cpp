/*
 * Moves a position along a row of blocks and works out which blocks a paint highlights. Step first
 * corrects the position or direction at the ends and then adds the direction; Layout turns the
 * position into one highlighted block or a fill up to it. Recompute must run before Layout for the
 * blocks to have a width.
 */
#include "ui/busy_progress_model.h"

namespace Brantlow {

void BusyProgressModel::Step() {
  if (mode == Busy) {
    int n = fill_type == OneBlock ? block_count : fill_type == FillUp ? fill_extent : 0;
    if (busy_type == BackAndForth) {
      if (current >= n - 1) direction = -1;
      if (current <= 0) direction = 1;
    } else if (busy_type == ForwardWrap) {
      // Set one before the start, so the addition below lands on 0; the backward case sets n to
      // land on n - 1.
      if (current + 1 == n) current = -1;
    } else if (busy_type == BackwardWrap) {
      if (current == 0) current = n;
    }
  }
  current += direction;
}

void BusyProgressModel::Reset() {
  bool backward = mode == Busy && busy_type == BackwardWrap;
  current = backward ? (fill_type == FillUp ? granularity * block_count : block_count) : 0;
  direction = backward ? -1 : 1;
}

void BusyProgressModel::SetMode(int value) {
  if (value != Busy && value != Progress) return;
  mode = value;
  if (mode == Progress) direction = 1;
}

void BusyProgressModel::SetBusyType(int type) {
  busy_type = type;
  if (mode != Busy) return;
  if (type == ForwardWrap) direction = 1;
  if (type == BackwardWrap) direction = -1;
}

void BusyProgressModel::SetFillType(int type) {
  if (mode != Busy) return;
  fill_type = type;
  Reset();
  if (type == FillUp) fill_extent = granularity * block_count;
}

void BusyProgressModel::SetGranularity(int value) {
  granularity = value;
  SetFillType(fill_type);
}

void BusyProgressModel::Recompute(int width) {
  // No blocks, no width: nothing is drawn rather than dividing by zero.
  block_width = block_count > 0 ? double(width - block_count * gap) / block_count : 0;
}

std::vector<BusyProgressModel::Block> BusyProgressModel::Layout() const {
  std::vector<Block> blocks;
  if (mode == Busy && fill_type != OneBlock && fill_type != FillUp) return blocks;
  bool up_to = mode == Progress || fill_type == FillUp;
  // Read once, so one layout uses one position even if Step runs meanwhile.
  int at = current;
  int last = -1, part = 0;
  if (up_to) {
    int span = mode == Busy ? fill_extent : upper - lower;
    // An empty range fills nothing rather than dividing by zero.
    double d = span != 0 ? double(at) / span * block_count : 0;
    // With 10 blocks 10 wide and 25 of 100 done, d is 2.5: blocks 0 and 1 are full and block 2
    // gets a strip of 5.
    last = int(d) - 1;
    part = int((d - 1 - last) * block_width);
  }
  // Kept as a double so that fractions add up: a width of 9.5 and a gap of 1 give starts at 0, 10
  // and 21.
  double left = 0;
  for (int i = 0; i < block_count; ++i) {
    Block block{int(left), int(left + block_width), false, 0};
    if (up_to) {
      block.highlighted = i <= last;
      if (i == last + 1 && part != 0) block.strip = part;
    } else {
      block.highlighted = i == at;
    }
    blocks.push_back(block);
    left += gap + block_width;
  }
  return blocks;
}

}  // namespace Brantlow
