// The ordered components of an install configuration.
#pragma once
#include <memory>
#include <string>
#include <vector>

class TiXmlElement;

namespace Brantlow {

class Component;
using ComponentPtr = std::shared_ptr<Component>;

class Components : public std::vector<ComponentPtr> {
 public:
  // Reads every "component" child of the configuration element, in document order.
  void Load(const TiXmlElement* configuration_element);
  // One line per component, each followed by "\n".
  std::wstring ToString(int indent) const;
};

}  // namespace Brantlow
