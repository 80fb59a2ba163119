/*
 * Starts a component's command line as a child process and answers questions about it through the
 * kept process handle. Exec asks the derived kind for the command line, Wait blocks until the
 * process ends, and GetExitCode then gives the code the derived Wait methods judge.
 */
#include "components/process_component.h"

#include "base/element_text.h"
#include "base/session.h"
#include "base/values.h"
#include "tamlib/log.h"

namespace Brantlow {

void ProcessComponent::Exec() {
  const std::wstring command = BuildCommandLine();
  Tamlib::Log().Write(L"Executing: " + command);
  Tamlib::StartProcess(command, &process_info);
}

void ProcessComponent::Wait(uint32_t) {
  // With no process there is nothing to wait for; GetExitCode then returns 0xFFFFFF, which the
  // derived kinds treat as a failure.
  if (process_info.Valid()) process_info.Wait();
}

bool ProcessComponent::IsExecuting() { return process_info.Valid() && process_info.Running(); }

uint32_t ProcessComponent::GetExitCode() {
  if (!process_info.Valid()) return 0xFFFFFF;
  return process_info.ExitCode();
}

std::wstring ProcessComponent::AppendComponentArgs(std::wstring command) const {
  const auto& args = Session().component_args;
  // Looked up by the expanded description, so components with equal descriptions receive the same
  // arguments.
  auto found = args.find(description);
  if (found != args.end()) {
    Tamlib::Log().Write(L"-- Additional component arguments: " + found->second);
    command += L" " + found->second;
  }
  return command;
}

void PackageComponent::Load(const TiXmlElement* element) {
  package = GetExpandedAttribute(element, "package");
  cmdparameters = GetExpandedAttribute(element, "cmdparameters");
  cmdparameters_silent = GetExpandedAttribute(element, "cmdparameters_silent");
  cmdparameters_basic = GetExpandedAttribute(element, "cmdparameters_basic");
  Component::Load(element);
}

std::wstring PackageComponent::PackageCommandLine(const std::wstring& program,
                                                  const std::wstring& package_path) const {
  // The quotes keep a path with blanks together as one argument.
  std::wstring command = program + L"\"" + package_path + L"\"";
  const std::wstring parameters =
      UiLevelSettings().ChooseByUiLevel(cmdparameters_silent, cmdparameters_basic, cmdparameters);
  if (!parameters.empty()) {
    Tamlib::Log().Write(L"-- Additional command-line parameters: " + parameters);
    command += L" " + parameters;
  }
  // Component arguments come last: parameters /qn and argument A=1 give msiexec /I "path" /qn A=1.
  return AppendComponentArgs(command);
}

}  // namespace Brantlow
