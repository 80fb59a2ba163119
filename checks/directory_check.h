// Type "check_directory": a directory exists.
#pragma once
#include <string>

#include "checks/installed_check.h"

namespace Brantlow {

class InstalledCheckDirectory : public InstalledCheck {
 public:
  bool IsInstalled() override;
  void Load(const TiXmlElement* element) override;

  std::wstring path;  // expanded
};

}  // namespace Brantlow
