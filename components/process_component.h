// A component that runs as a child process (msi, msu, cmd).
#pragma once
#include <cstdint>
#include <string>

#include "components/component.h"
#include "tamlib/process.h"

namespace Brantlow {

class ProcessComponent : public Component {
 public:
  using Component::Component;

  // The command line for the effective user-interface level, with the
  // component arguments of the command line appended.
  virtual std::wstring BuildCommandLine() const = 0;

  // Logs "Executing: " + command line and starts it.
  void Exec() override;
  // Waits without limit; the argument is ignored.
  void Wait(uint32_t milliseconds) override;
  bool IsExecuting() override;
  // 16777215 when the process was never started; 259 while it runs.
  uint32_t GetExitCode() override;

  // Kept after the process ended, so its exit code stays readable.
  Tamlib::Process process_info;

 protected:
  // The text plus a blank and this component's /ComponentArgs value, if any.
  std::wstring AppendComponentArgs(std::wstring command) const;
};

// The component that installs a package (msi, msu) with its level-chosen parameters.
class PackageComponent : public ProcessComponent {
 public:
  using ProcessComponent::ProcessComponent;
  void Load(const TiXmlElement* element) override;

  std::wstring package;
  std::wstring cmdparameters;
  std::wstring cmdparameters_silent;
  std::wstring cmdparameters_basic;

 protected:
  // program + quoted package path + parameters + component arguments.
  std::wstring PackageCommandLine(const std::wstring& program, const std::wstring& package_path) const;
};

}  // namespace Brantlow
