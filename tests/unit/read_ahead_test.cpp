// The cabinet reads served from pieces read ahead give what the plain calls
// give, however reads and seeks cross the pieces, and fail where they fail.
#include "payload/read_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kFailed = static_cast<uint32_t>(-1);

// A file in memory with the C run-time's read and lseek, counting the reads.
struct MemoryFile {
  std::vector<unsigned char> data;
  long position = 0;
  int reads = 0;
  long fail_reads_from = -1;  // a read starting at or past this offset fails

  uint32_t Read(void* buffer, uint32_t size) {
    ++reads;
    if (fail_reads_from >= 0 && position >= fail_reads_from) return kFailed;
    size_t left = position < static_cast<long>(data.size()) ? data.size() - static_cast<size_t>(position) : 0;
    size_t take = std::min<size_t>(size, left);
    if (take) std::memcpy(buffer, data.data() + position, take);
    position += static_cast<long>(take);
    return static_cast<uint32_t>(take);
  }
  long Seek(long distance, int origin) {
    long target = origin == SEEK_SET ? distance : origin == SEEK_CUR ? position + distance
                                                                     : static_cast<long>(data.size()) + distance;
    if (target < 0) return -1;
    return position = target;
  }
};

std::vector<unsigned char> Pattern(size_t size) {
  std::vector<unsigned char> data(size);
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<unsigned char>(i * 7 + i / 251);
  return data;
}

Cabinet::ReadAhead Over(MemoryFile& file) {
  return Cabinet::ReadAhead([&file](void* b, uint32_t n) { return file.Read(b, n); },
                            [&file](long d, int o) { return file.Seek(d, o); });
}

struct Step {
  char kind;  // 'r' read `value` bytes, 's' SEEK_SET, 'c' SEEK_CUR, 'e' SEEK_END
  long value;
};

TEST(ReadAhead, GivesWhatThePlainCallsGive) {
  const size_t size = 700000;  // a few pieces and a short last one
  const std::vector<std::vector<Step>> cases = {
      // the decompressor's pattern: a header, a zero move, the data
      {{'r', 36}, {'c', 0}, {'r', 8}, {'c', 0}, {'r', 32768}, {'r', 8}, {'c', 0}, {'r', 30000}},
      {{'s', 262140}, {'r', 8}, {'r', 300000}, {'r', 1}},         // across a piece's end; a direct read
      {{'e', -10}, {'r', 100}, {'r', 5}, {'e', 0}, {'r', 1}},      // the end, and reads at it
      {{'s', 5000}, {'r', 10}, {'s', 100}, {'r', 10}, {'c', 4890}, {'r', 20}},  // back into the piece held
      {{'s', 800000}, {'r', 10}, {'s', 699999}, {'r', 10}},         // past the end
      {{'c', -1}, {'r', 4}},                                        // before the start fails, position kept
  };
  for (size_t c = 0; c < cases.size(); ++c) {
    MemoryFile plain{Pattern(size)}, held{Pattern(size)};
    Cabinet::ReadAhead reads = Over(held);
    for (const Step& step : cases[c]) {
      if (step.kind == 'r') {
        std::vector<unsigned char> a(static_cast<size_t>(step.value)), b(a.size());
        uint32_t got_plain = plain.Read(a.data(), static_cast<uint32_t>(a.size()));
        uint32_t got_held = reads.Read(b.data(), static_cast<uint32_t>(b.size()));
        ASSERT_EQ(got_plain, got_held) << "case " << c;
        ASSERT_TRUE(std::equal(a.begin(), a.begin() + got_plain, b.begin())) << "case " << c;
      } else {
        int origin = step.kind == 's' ? SEEK_SET : step.kind == 'c' ? SEEK_CUR : SEEK_END;
        ASSERT_EQ(plain.Seek(step.value, origin), reads.Seek(step.value, origin)) << "case " << c;
      }
      ASSERT_EQ(plain.position, reads.position()) << "case " << c;
    }
  }
}

TEST(ReadAhead, SmallReadsShareOneCall) {
  MemoryFile file{Pattern(200000)};
  Cabinet::ReadAhead reads = Over(file);
  unsigned char block[8000];
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(8u, reads.Read(block, 8));
    ASSERT_EQ(static_cast<long>(i) * 8008 + 8, reads.Seek(0, SEEK_CUR));
    ASSERT_EQ(8000u, reads.Read(block, 8000));
  }
  EXPECT_EQ(1, file.reads);
}

TEST(ReadAhead, AFailedReadFails) {
  MemoryFile file{Pattern(600000)};
  file.fail_reads_from = 262144;  // the second piece cannot be read
  Cabinet::ReadAhead reads = Over(file);
  std::vector<unsigned char> buffer(100000);
  ASSERT_EQ(100000u, reads.Read(buffer.data(), 100000));
  ASSERT_EQ(100000u, reads.Read(buffer.data(), 100000));
  EXPECT_EQ(kFailed, reads.Read(buffer.data(), 100000));
  // What was read before the failure is still there.
  ASSERT_EQ(0, reads.Seek(0, SEEK_SET));
  EXPECT_EQ(100000u, reads.Read(buffer.data(), 100000));
}

}  // namespace
