// Running a configuration's components in order.
#include "components/components.h"
#include "components/execute_callback.h"
#include "tamlib/error.h"
#include "tamlib/log.h"

namespace Brantlow {

int32_t Components::Exec(IExecuteCallback* callback) {
  int32_t result = 0;
  for (const ComponentPtr& component : *this) {
    if (!component->selected) {
      Tamlib::Log().Write(L"--- Component '" + component->description + L"': SKIPPED");
      continue;
    }
    Tamlib::Log().Write(L"--- Component '" + component->description + L"': EXECUTING");
    try {
      if (callback && !callback->OnComponentExecBegin(component)) break;
      component->Exec();
      // Stopping here leaves the started process running, unwaited.
      if (callback && !callback->OnComponentExecWait(component)) break;
      component->Wait(1000);
      Tamlib::Log().Write(L"*** Component '" + component->description + L"': SUCCESS");
      if (callback && !callback->OnComponentExecSuccess(component)) break;
    } catch (const std::exception& error) {
      if (result == 0) {
        // A process component that never started answers 16777215.
        try {
          result = static_cast<int32_t>(component->GetExitCode());
        } catch (const std::exception&) {
          result = 0;
        }
        if (result == 0) result = -1;
      }
      Tamlib::Log().Write(L"*** Component '" + component->description + L"' ERROR: " + Tamlib::MessageOf(error));
      if (callback && !callback->OnComponentExecError(component, error)) break;
    } catch (...) {
      Tamlib::Log().Write(L"An unknown error was caught in Components::Exec()");
    }
  }
  return result;
}

}  // namespace Brantlow
