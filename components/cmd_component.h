// Type "cmd": a command line, chosen by the user-interface level.
#pragma once
#include "components/process_component.h"

namespace Brantlow {

class CmdComponent : public ProcessComponent {
 public:
  CmdComponent() : ProcessComponent(ComponentCmd) {}
  void Load(const TiXmlElement* element) override;
  std::wstring BuildCommandLine() const override;
  // Only 0 succeeds.
  void Wait(uint32_t milliseconds) override;

  std::wstring command;
  std::wstring command_silent;
  std::wstring command_basic;
};

}  // namespace Brantlow
