/*
 * Runs a derived class's work on its own thread and carries the outcome back. Start launches
 * ExecuteThread, which turns a result or an exception into exit_code and error; Wait joins and
 * raises a failure in the caller's thread.
 */
#include "base/thread_component.h"

#include <exception>
#include <system_error>

#include "tamlib/error.h"
#include "tamlib/log.h"

namespace Brantlow {

ThreadComponent::~ThreadComponent() { JoinQuietly(); }

void ThreadComponent::Start() {
  // Set before the thread exists: a quick worker could otherwise clear the flag first, and it
  // would then stay true for good.
  running_ = true;
  try {
    thread_ = std::thread(&ThreadComponent::ExecuteThread, this);
  } catch (const std::system_error& e) {
    running_ = false;
    throw Tamlib::SystemError(e.code().value(), L"AfxBeginThread");
  }
}

// Only the flag: the worker itself may ask before Start has stored `thread_`.
bool ThreadComponent::IsExecuting() const { return running_; }

void ThreadComponent::Join() {
  // Also true after an earlier join, so the destructor can follow Wait.
  if (!thread_.joinable()) return;
  try {
    thread_.join();
  } catch (const std::system_error& e) {
    throw Tamlib::SystemError(e.code().value(), L"WaitForSingleObject");
  }
}

void ThreadComponent::JoinQuietly() noexcept {
  try {
    Join();
  } catch (...) {
  }
}

void ThreadComponent::Wait() {
  Join();
  // The message goes first because a caught error also sets exit_code to -1; an exception of
  // unknown type leaves only that code.
  if (!error.empty()) throw Tamlib::Error(error);
  if (exit_code != 0) throw Tamlib::Error(L"Component failed with error code: " + std::to_wstring(exit_code));
}

void ThreadComponent::Exec() {
  Start();
  Wait();
}

void ThreadComponent::ExecuteThread(ThreadComponent* component) {
  try {
    component->exit_code = component->ExecOnThread();
  } catch (const std::exception& e) {
    std::wstring message = Tamlib::MessageOf(e);
    try {
      Tamlib::Log().Write(L"The following error was caught in ThreadComponent::ExecuteThread(): " + message);
    } catch (...) {
      // The failure is kept below even when the log cannot take it.
    }
    component->error = message;
    component->exit_code = -1;
  } catch (...) {
    try {
      Tamlib::Log().Write(L"An unknown error was caught in ThreadComponent::ExecuteThread()");
    } catch (...) {
    }
    component->exit_code = -1;
  }
  // Cleared last, so the result is in place once IsExecuting turns false.
  component->running_ = false;
}

}  // namespace Brantlow
