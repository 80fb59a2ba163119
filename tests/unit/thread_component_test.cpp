// ThreadComponent: what the worker leaves is raised on the waiting thread, and
// the object never outlives its thread.
#include "base/thread_component.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>

#include "tamlib/log.h"
#include "test_support.h"

namespace Brantlow {
namespace {

using namespace std::chrono_literals;

// Gives ThreadComponent a thread body supplied by the test, then checks how that body's result or
// exception reaches the caller. The path runs from the callable through ExecOnThread on the worker
// to Exec on the test's thread, which throws a std::runtime_error when the result is not zero or
// an exception was caught. The outcome also stays readable in exit_code, and the caught exceptions
// leave a line in the log. The fixture directs the process-wide log into a scratch folder before a
// worker starts.
class Job : public ThreadComponent {
 public:
  explicit Job(std::function<int32_t()> work) : work_(std::move(work)) {}
  // A join in the base destructor would come too late: work_ is already destroyed there, and
  // ExecOnThread no longer dispatches to Job.
  ~Job() override { JoinQuietly(); }  // the work refers to this object's members

 protected:
  int32_t ExecOnThread() override { return work_(); }

 private:
  std::function<int32_t()> work_;
};

class ThreadComponentTest : public ::testing::Test {
 protected:
  ThreadComponentTest() { log_->SetLogFile((folder_ / "run.log").wstring()); }
  std::string LogText() { return test_support::ReadText(folder_ / "run.log"); }

  // Declared before log_ and so destroyed after it: the log goes first, then the folder holding
  // its file.
  test_support::ScratchDir folder_;
  test_support::ProcessWideScope<Tamlib::InstallerLog> log_;
};

struct WaitCase {
  const char* name;
  std::function<int32_t()> work;
  const char* thrown;  // null: Wait returns
  int32_t exit_code;
  // Null means the log is not looked at, not that it must be empty.
  const char* logged;
};

TEST_F(ThreadComponentTest, WaitRaisesWhatTheWorkerLeft) {
  const WaitCase cases[] = {
      {"success", [] { return 0; }, nullptr, 0, nullptr},
      {"result 3", [] { return 3; }, "Component failed with error code: 3", 3, nullptr},
      {"negative result", [] { return -7; }, "Component failed with error code: -7", -7, nullptr},
      {"standard exception", []() -> int32_t { throw std::runtime_error("disk on fire"); }, "disk on fire", -1,
       "The following error was caught in ThreadComponent::ExecuteThread(): disk on fire"},
      {"other exception", []() -> int32_t { throw 42; }, "Component failed with error code: -1", -1,
       "An unknown error was caught in ThreadComponent::ExecuteThread()"},
  };
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.name);
    Job job(c.work);
    if (c.thrown) {
      try {
        job.Exec();
        ADD_FAILURE() << "nothing thrown";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(c.thrown, e.what());
      }
    } else {
      EXPECT_NO_THROW(job.Exec());
    }
    EXPECT_EQ(c.exit_code, job.exit_code);
    EXPECT_FALSE(job.IsExecuting());
    // The cases share one log file, so earlier lines are still in it and the text is searched
    // rather than compared whole.
    if (c.logged) {
      EXPECT_NE(std::string::npos, LogText().find(c.logged));
    }
  }
}

TEST_F(ThreadComponentTest, NotStartedJoinsAndWaitsAtOnce) {
  // Had this work run, its result 5 would make Wait throw; the quiet return shows that nothing was
  // started.
  Job job([] { return 5; });
  EXPECT_FALSE(job.IsExecuting());
  EXPECT_NO_THROW(job.Join());
  EXPECT_NO_THROW(job.Wait());
}

TEST_F(ThreadComponentTest, RunningWorkerIsSeenAndDestructionWaitsForIt) {
  // Both flags live outside the block, so they outlast the worker that refers to them.
  std::atomic<bool> release{false};
  std::atomic<bool> finished{false};
  {
    Job job([&] {
      while (!release) std::this_thread::sleep_for(1ms);
      // Keeps the worker busy after its release, so that the destructor normally meets a thread
      // still running.
      std::this_thread::sleep_for(50ms);
      finished = true;
      return 0;
    });
    job.Start();
    // No race here: the worker cannot end before release is set on the next line.
    EXPECT_TRUE(job.IsExecuting());
    release = true;
  }
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace Brantlow
