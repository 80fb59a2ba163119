// Records that worker threads hand to a dialog: kept here, in order, and the
// dialog is only told (posted) that there is something to take. Whatever a
// closed window did not take is freed with the queue.
#pragma once
#include <deque>
#include <mutex>
#include <utility>

namespace Brantlow::Win32 {

template <class T>
class PostedQueue {
 public:
  void Push(T item) {
    std::lock_guard<std::mutex> lock(mutex_);
    items_.push_back(std::move(item));
  }
  std::deque<T> TakeAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(items_, {});
  }

 private:
  std::mutex mutex_;
  std::deque<T> items_;
};

}  // namespace Brantlow::Win32
