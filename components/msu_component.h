// Type "msu": a Windows update package run with wusa.exe.
#pragma once
#include "components/process_component.h"

namespace Brantlow {

class MsuComponent : public PackageComponent {
 public:
  MsuComponent() : PackageComponent(ComponentMsu) {}
  void Load(const TiXmlElement* element) override;
  std::wstring BuildCommandLine() const override;
  // Only 0 succeeds; a failure carries the system's text for the exit code.
  void Wait(uint32_t milliseconds) override;
};

}  // namespace Brantlow
