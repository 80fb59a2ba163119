/*
 * Combines nested checks into one answer. Load builds the children through
 * LoadInstalledCheckElement, which can itself create further operators, so IsInstalled recurses
 * through a tree. Load has to come first, because an empty type matches no operator and
 * IsInstalled throws.
 */
#include "checks/check_operator.h"

#include <tinyxml.h>

#include "base/element_text.h"
#include "base/values.h"
#include "tamlib/error.h"
#include "tamlib/log.h"
#include "tamlib/strings.h"

namespace Brantlow {

void InstalledCheckOperator::Load(const TiXmlElement* element) {
  type = GetAttribute(element, "type");
  description = GetExpandedAttribute(element, "description");
  for (const TiXmlElement* child = element->FirstChildElement(); child;
       child = child->NextSiblingElement()) {
    InstalledCheckPtr check = LoadInstalledCheckElement(child);
    if (!check)
      throw Tamlib::Error(L"Unexpected node '" + ElementName(child) + L"'");
    installedchecks.push_back(check);
  }
  Tamlib::Log().Write(L"Loaded '" + type + L"' installed check operator");
}

// Children are evaluated in order and only until the answer is known, so a
// failing check after the deciding one never runs.
bool InstalledCheckOperator::IsInstalled() {
  if (type == L"And") {
    // An And without children is false, so an empty group never counts as installed.
    if (installedchecks.empty()) return false;
    for (const InstalledCheckPtr& check : installedchecks)
      if (!check->IsInstalled()) return false;
    return true;
  }
  // Not negates Or over the whole list: it holds when no child is installed, and so also for an
  // empty list.
  if (type == L"Or" || type == L"Not") {
    const bool any = [this] {
      for (const InstalledCheckPtr& check : installedchecks)
        if (check->IsInstalled()) return true;
      return false;
    }();
    return type == L"Or" ? any : !any;
  }
  throw Tamlib::Error(L"Invalid check operator \"" + type + L"\"");
}

}  // namespace Brantlow
