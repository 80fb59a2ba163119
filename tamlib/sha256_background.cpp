/*
 * Runs one Sha256 on a worker thread that the first Hash starts, taking buffers in the order
 * given. mutex_ guards pending_ and stopping_, while changed_ signals both new work and finished
 * work. hash_ is used without the lock, so Finish may touch it only after Wait has seen the queue
 * empty.
 */
#include "tamlib/sha256_background.h"

#include <system_error>

namespace Tamlib {

BackgroundSha256::~BackgroundSha256() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void BackgroundSha256::Hash(const unsigned char* data, size_t size) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return pending_.size() < kPending - 1; });
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread(&BackgroundSha256::Run, this);
      } catch (const std::system_error&) {
        // No worker has ever run, so pending_ is empty and hashing here keeps the order.
        hash_.Update(data, size);  // no thread to be had: hash here
        return;
      }
    }
    pending_.emplace_back(data, size);
  }
  changed_.notify_all();
}

void BackgroundSha256::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return pending_.empty(); });
}

std::array<unsigned char, 32> BackgroundSha256::Finish() {
  Wait();
  return hash_.Finish();
}

void BackgroundSha256::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return !pending_.empty() || stopping_; });
    // Stopping takes effect only once the queue is drained, so queued buffers must outlive the
    // destructor.
    if (pending_.empty()) return;
    const auto [data, size] = pending_.front();
    lock.unlock();
    hash_.Update(data, size);
    lock.lock();
    // Removed only after hashing, so Wait and the limit in Hash still count the buffer in use.
    pending_.pop_front();
    changed_.notify_all();
  }
}

}  // namespace Tamlib
