// Cabinet::ReadAhead: one cabinet's reads served from pieces read ahead. The
// decompressor asks for each data block's 8-byte header and its data apart and
// moves the position between them: without it that is four system calls a
// block (under Wine each C run-time call on a handle costs more again).
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace Cabinet {

class ReadAhead {
 public:
  // The raw calls on the handle: read (size or -1 as uint32_t) and seek
  // (the new position or -1).
  using RawRead = std::function<uint32_t(void* buffer, uint32_t size)>;
  using RawSeek = std::function<long(long distance, int origin)>;

  ReadAhead(RawRead read, RawSeek seek) : read_(std::move(read)), seek_(std::move(seek)) {}

  // As the C run-time: bytes read (0 at the end), or -1 as uint32_t.
  uint32_t Read(void* buffer, uint32_t size);
  // The new position, or -1; past the end is allowed, as with lseek.
  long Seek(long distance, int origin);
  long position() const { return position_; }

 private:
  bool MoveFileTo(long position);

  RawRead read_;
  RawSeek seek_;
  long position_ = 0;       // where the decompressor reads next
  long file_position_ = 0;  // where the handle stands
  long piece_start_ = 0;
  std::vector<unsigned char> piece_;
};

}  // namespace Cabinet
