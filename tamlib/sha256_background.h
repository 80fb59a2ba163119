// SHA-256 on a thread of its own, so that hashing a download overlaps its
// transfer: the writer hands over buffers it has just written, in turn, and
// fills the next meanwhile. At most kPending - 1 are hashed or waiting at a
// time, so a writer with kPending buffers in a ring always fills a free one,
// and the thread always finds the next one waiting instead of sleeping.
#pragma once
#include <array>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "tamlib/sha256.h"

namespace Tamlib {

class BackgroundSha256 {
 public:
  static constexpr size_t kPending = 4;
  BackgroundSha256() = default;
  ~BackgroundSha256();
  BackgroundSha256(const BackgroundSha256&) = delete;
  BackgroundSha256& operator=(const BackgroundSha256&) = delete;

  // Waits while kPending - 1 buffers are still hashed or waiting, then hashes
  // this one in the background: it must stay as it is until kPending - 1
  // more have been handed over, or until Wait or Finish.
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
  std::deque<std::pair<const unsigned char*, size_t>> pending_;  // the front one is being hashed
  bool stopping_ = false;
  std::thread thread_;  // started with the first buffer
};

}  // namespace Tamlib
