// SHA-256 on a thread of its own, so that hashing a download overlaps its
// transfer: the writer hands over a buffer it has just written and fills
// another meanwhile; the next hand-over waits until the previous buffer is
// hashed, so two buffers taking turns are enough.
#pragma once
#include <array>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

#include "tamlib/sha256.h"

namespace Tamlib {

class BackgroundSha256 {
 public:
  BackgroundSha256() = default;
  ~BackgroundSha256();
  BackgroundSha256(const BackgroundSha256&) = delete;
  BackgroundSha256& operator=(const BackgroundSha256&) = delete;

  // Waits until the previous buffer is hashed, then hashes this one in the
  // background: it must stay as it is until the next Hash, Wait or Finish.
  void Hash(const unsigned char* data, size_t size);
  // Waits until everything handed over is hashed.
  void Wait();
  // The digest of everything handed over; once only.
  std::array<unsigned char, 32> Finish();

 private:
  void Run();

  Sha256 hash_;
  std::mutex mutex_;
  std::condition_variable changed_;
  const unsigned char* pending_ = nullptr;
  size_t pending_size_ = 0;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;  // started with the first buffer
};

}  // namespace Tamlib
