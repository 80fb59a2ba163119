// Type "msi": a Windows Installer package (or product code) run with msiexec.
#pragma once
#include "components/process_component.h"

namespace Brantlow {

class MsiComponent : public PackageComponent {
 public:
  MsiComponent() : PackageComponent(ComponentMsi) {}
  void Load(const TiXmlElement* element) override;
  std::wstring BuildCommandLine() const override;
  // 0 and 3010 (reboot required) succeed.
  void Wait(uint32_t milliseconds) override;
  bool IsRebootRequired() override;
};

}  // namespace Brantlow
