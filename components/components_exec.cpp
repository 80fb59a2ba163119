// Running a configuration's components in order.
#include "components/components.h"
#include "components/execute_callback.h"
#include "tamlib/error.h"
#include "tamlib/log.h"

namespace Brantlow {

namespace {

void Log(const std::wstring& line) { Tamlib::Log().Write(line); }

// After a failure stopped the run, the log still accounts for every component.
void LogNotRun(Components::const_iterator next, Components::const_iterator end) {
  for (; next != end; ++next) {
    const Component& component = **next;
    Log(L"--- Component '" + component.description +
        (component.selected ? L"': NOT RUN (an earlier component failed)" : L"': SKIPPED"));
  }
}

}  // namespace

// The callbacks run inside the same try block as the component's own steps, so a standard
// exception thrown by one of them is handled as a failure of that component, with the same log
// line and exit code rules.
int32_t Components::Exec(IExecuteCallback* callback) {
  int32_t result = 0;
  for (auto position = begin(); position != end(); ++position) {
    const ComponentPtr& component = *position;
    if (!component->selected) {
      Log(L"--- Component '" + component->description + L"': SKIPPED");
      continue;
    }
    Log(L"--- Component '" + component->description + L"': EXECUTING");
    try {
      // A stop requested here, or after a success, is not a failure: the result stays 0 unless an
      // earlier component failed.
      if (callback && !callback->OnComponentExecBegin(component)) break;
      component->Exec();
      // Stopping here leaves the started process running, unwaited.
      if (callback && !callback->OnComponentExecWait(component)) break;
      component->Wait(1000);
      Log(L"*** Component '" + component->description + L"': SUCCESS");
      if (callback && !callback->OnComponentExecSuccess(component)) break;
    } catch (const std::exception& error) {
      // Only the first failure sets the result: exit codes 1603 and then 5 return 1603. If the
      // step failed although the exit code is 0 or unreadable, -1 keeps the run from looking
      // successful.
      if (result == 0) {
        // A process component that never started answers 16777215.
        try {
          result = static_cast<int32_t>(component->GetExitCode());
        } catch (const std::exception&) {
          result = 0;
        }
        if (result == 0) result = -1;
      }
      Log(L"*** Component '" + component->description + L"' ERROR: " + Tamlib::MessageOf(error));
      if (callback && !callback->OnComponentExecError(component, error)) {
        // Starts after the failed component, which already has its own ERROR line.
        LogNotRun(position + 1, end());
        break;
      }
    } catch (...) {
      Log(L"An unknown error was caught in Components::Exec()");
    }
  }
  return result;
}

}  // namespace Brantlow
