// Work that runs on a worker thread while the user-interface thread stays
// responsive (payload extraction, downloads). The worker's result and error are
// written by the worker only and read only after the thread has ended, so no
// lock guards them.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace Brantlow {

class ThreadComponent {
 public:
  ThreadComponent() = default;
  // Joins first: a ThreadComponent never outlives its thread. A derived class
  // whose work uses its own members calls JoinQuietly in its own destructor as
  // well, since they are gone by the time this one runs.
  virtual ~ThreadComponent();
  ThreadComponent(const ThreadComponent&) = delete;
  ThreadComponent& operator=(const ThreadComponent&) = delete;

  // Starts the worker (once per object); "AfxBeginThread" system error when no
  // thread can be created.
  void Start();
  // A thread was started and has not ended; callable from any thread.
  bool IsExecuting() const;
  // Waits without limit; nothing happens when no thread was started.
  void Join();
  // Join for destructors: a failure to wait cannot be reported there, so it is
  // dropped (the thread has then been waited for or cannot be).
  void JoinQuietly() noexcept;
  // Join, then raise what the worker left: its error message, or
  // "Component failed with error code: " + exit_code when that is not 0.
  void Wait();
  // Start, then Wait.
  void Exec();

  std::wstring error;
  int32_t exit_code = 0;

 protected:
  // The work itself, on the worker thread.
  virtual int32_t ExecOnThread() = 0;

 private:
  static void ExecuteThread(ThreadComponent* component);
  std::thread thread_;
  std::atomic<bool> running_{false};
};

}  // namespace Brantlow
