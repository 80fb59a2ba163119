// Records that worker threads hand to a view: kept here, in order, until the
// view's own thread takes them; a worker never touches the view itself. A
// closed queue frees what it is given, and closing frees what was not taken
// (as does the queue's end), so nothing outlives the window it was meant for.
#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace Brantlow {

template <class T>
class PostedQueue {
 public:
  PostedQueue() = default;
  // A queue that starts closed takes nothing until Open.
  explicit PostedQueue(bool open) : open_(open) {}

  // Queues the item and wakes a waiting taker; a closed queue frees it.
  void Push(T item) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!open_) return;
      items_.push_back(std::move(item));
    }
    ready_.notify_one();
  }

  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
  }
  void Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = false;
    items_.clear();
  }
  bool IsOpen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
  }

  bool Empty() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return items_.empty();
  }
  std::deque<T> TakeAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(items_, {});
  }
  // The oldest item; T() when there is none.
  T TakeOne() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (items_.empty()) return T();
    T item = std::move(items_.front());
    items_.pop_front();
    return item;
  }

  // Wait until something is queued (or the time has come).
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [this] { return !items_.empty(); });
  }
  template <class Clock, class Duration>
  void WaitUntil(const std::chrono::time_point<Clock, Duration>& deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait_until(lock, deadline, [this] { return !items_.empty(); });
  }
  template <class Rep, class Period>
  void WaitFor(const std::chrono::duration<Rep, Period>& interval) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait_for(lock, interval, [this] { return !items_.empty(); });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> items_;
  bool open_ = true;
};

}  // namespace Brantlow
