// Type "check_file": a file exists, optionally with a version resource compared
// with a configured version.
#pragma once
#include <string>

#include "checks/installed_check.h"

namespace Brantlow {

class InstalledCheckFile : public InstalledCheck {
 public:
  bool IsInstalled() override;
  void Load(const TiXmlElement* element) override;

  std::wstring filename;     // expanded
  std::wstring fileversion;  // expanded; empty: only existence is tested
  std::wstring comparison;
};

}  // namespace Brantlow
