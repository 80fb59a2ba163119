// Type "openfile": a file or program opened through the shell; never waited for.
#pragma once
#include <cstdint>

#include "components/component.h"

namespace Brantlow {

class OpenFileComponent : public Component {
 public:
  OpenFileComponent() : Component(ComponentOpenFile) {}
  void Load(const TiXmlElement* element) override;
  void Exec() override;
  bool IsExecuting() override { return false; }
  uint32_t GetExitCode() override { return static_cast<uint32_t>(result); }

  std::wstring file;
  int32_t result = 0;  // the shell's result code
};

}  // namespace Brantlow
