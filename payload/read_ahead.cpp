/*
 * Serves small reads from a buffered piece and keeps two positions apart: the caller's and the
 * handle's. Seeking from the start or the current position moves only the first; the handle
 * follows through MoveFileTo once a read misses the piece.
 */
#include "payload/read_ahead.h"

#include <cstdio>
#include <cstring>

namespace Cabinet {

namespace {

constexpr uint32_t kFailed = static_cast<uint32_t>(-1);
// A few data blocks at a time; a read this large or larger goes straight through.
constexpr uint32_t kPiece = 256u << 10;

}  // namespace

bool ReadAhead::MoveFileTo(long position) {
  if (file_position_ == position) return true;
  if (seek_(position, SEEK_SET) != position) return false;
  file_position_ = position;
  return true;
}

uint32_t ReadAhead::Read(void* buffer, uint32_t size) {
  auto* out = static_cast<unsigned char*>(buffer);
  uint32_t done = 0;
  while (done < size) {
    const long in_piece = position_ - piece_start_;
    // With 300 bytes held from offset 1000, position 1200 gives 200 and leaves 100 to copy; a seek
    // to before the piece gives a negative value and misses.
    if (in_piece >= 0 && static_cast<size_t>(in_piece) < piece_.size()) {
      size_t take = piece_.size() - static_cast<size_t>(in_piece);
      if (take > size - done) take = size - done;
      std::memcpy(out + done, piece_.data() + in_piece, take);
      done += static_cast<uint32_t>(take);
      position_ += static_cast<long>(take);
      continue;
    }
    if (!MoveFileTo(position_)) return kFailed;
    const bool direct = size - done >= kPiece;
    if (!direct) piece_.resize(kPiece);
    const uint32_t got = direct ? read_(out + done, size - done) : read_(piece_.data(), kPiece);
    if (got == kFailed) {
      // The resize above may have left old or zero bytes here, which a later read would take for
      // file data.
      piece_.clear();
      return kFailed;
    }
    file_position_ += static_cast<long>(got);
    if (direct) {
      done += got;
      position_ += static_cast<long>(got);
    } else {
      piece_.resize(got);
      piece_start_ = position_;
    }
    if (got == 0) break;  // the end of the file
  }
  return done;
}

long ReadAhead::Seek(long distance, int origin) {
  long target;
  if (origin == SEEK_SET) {
    target = distance;
  } else if (origin == SEEK_CUR) {
    target = position_ + distance;
  } else {
    // The end is the file's to tell; what was read ahead stays valid.
    long end = seek_(distance, origin);
    if (end == -1) return -1;
    // This seek really moved the handle; without the update MoveFileTo could skip a seek it needs.
    file_position_ = end;
    target = end;
  }
  if (target < 0) return -1;
  position_ = target;
  return target;
}

}  // namespace Cabinet
