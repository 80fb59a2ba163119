// The ordered components of an install configuration. Lists derived from it
// share the same component objects.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/component.h"

class TiXmlElement;

namespace Brantlow {

class IExecuteCallback;

class Components : public std::vector<ComponentPtr> {
 public:
  // Reads every "component" child of the configuration element, in document
  // order (other children are left to the configuration).
  void Load(const TiXmlElement* configuration_element);
  void Add(const ComponentPtr& component) { push_back(component); }
  // Runs the selected components one after another, reporting each step to the
  // callback (which may be null). A failure is logged and reported and the run
  // goes on unless the callback says stop (after a failure the rest is logged
  // NOT RUN). The result is the exit code of the first failed component (-1
  // when that code is 0), else 0.
  int32_t Exec(IExecuteCallback* callback);
  // One line per component, each followed by "\n".
  std::wstring ToString(int indent) const;
};

}  // namespace Brantlow
