// And, Or and Not over nested checks and operators.
#pragma once
#include <string>

#include "checks/installed_check.h"

namespace Brantlow {

class InstalledCheckOperator : public InstalledCheck {
 public:
  bool IsInstalled() override;
  void Load(const TiXmlElement* element) override;

  std::wstring type;         // "And", "Or" or "Not"; judged only when evaluated
  std::wstring description;  // kept, never used
  InstalledChecks installedchecks;
};

}  // namespace Brantlow
