/*
 * Builds the component list from the configuration and prints it; a component is added only after
 * its Load succeeds, so a failing one stays out and its exception ends the loading.
 */
#include "components/components.h"

#include <tinyxml.h>

namespace Brantlow {

void Components::Load(const TiXmlElement* configuration_element) {
  for (const TiXmlElement* child = configuration_element->FirstChildElement("component"); child;
       child = child->NextSiblingElement("component")) {
    ComponentPtr component = CreateComponent(child);
    component->Load(child);
    Add(component);
  }
}

std::wstring Components::ToString(int indent) const {
  std::wstring text;
  for (const ComponentPtr& component : *this) text += component->ToString(indent) + L"\n";
  return text;
}

}  // namespace Brantlow
