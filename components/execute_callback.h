// What Components::Exec reports about each component it runs. The install run
// implements it: it decides about downloads, progress, reboots and failures.
// Every operation answers true to go on with the run, false to stop it.
#pragma once
#include <exception>

#include "components/component.h"

namespace Brantlow {

class IExecuteCallback {
 public:
  virtual ~IExecuteCallback() = default;
  // After the component's EXECUTING line, before it is started.
  virtual bool OnComponentExecBegin(const ComponentPtr& component) = 0;
  // The component was started; it has not been waited for yet.
  virtual bool OnComponentExecWait(const ComponentPtr& component) = 0;
  // The component finished and its SUCCESS line was logged.
  virtual bool OnComponentExecSuccess(const ComponentPtr& component) = 0;
  // A step for this component failed with `error`.
  virtual bool OnComponentExecError(const ComponentPtr& component, const std::exception& error) = 0;
};

}  // namespace Brantlow
