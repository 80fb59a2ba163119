// The ordered components of an install configuration. Lists derived from it
// share the same component objects.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "components/component.h"

class TiXmlElement;

namespace Brantlow {

class Components : public std::vector<ComponentPtr> {
 public:
  // Reads every "component" child of the configuration element, in document
  // order (other children are left to the configuration).
  void Load(const TiXmlElement* configuration_element);
  void Add(const ComponentPtr& component) { push_back(component); }
  // One line per component, each followed by "\n".
  std::wstring ToString(int indent) const;
};

}  // namespace Brantlow
