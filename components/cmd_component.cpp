/*
 * Runs a configured command line as a child process, using the text for the current user-interface
 * level plus any component arguments, and turns a nonzero exit code into an exception.
 */
#include "components/cmd_component.h"

#include "base/element_text.h"
#include "base/values.h"
#include "tamlib/error.h"
#include "tamlib/log.h"
#include "tamlib/strings.h"

namespace Brantlow {

void CmdComponent::Load(const TiXmlElement* element) {
  command = GetExpandedAttribute(element, "command");
  command_silent = GetExpandedAttribute(element, "command_silent");
  command_basic = GetExpandedAttribute(element, "command_basic");
  Component::Load(element);
  Tamlib::Log().Write(L"Loaded 'cmd' component '" + description + L"'");
}

std::wstring CmdComponent::BuildCommandLine() const {
  return AppendComponentArgs(UiLevelSettings().ChooseByUiLevel(command_silent, command_basic, command));
}

void CmdComponent::Wait(uint32_t milliseconds) {
  ProcessComponent::Wait(milliseconds);
  // Read only after the base wait, when the code is final; a process that was not started yields
  // 16777215 and so fails here too.
  const uint32_t code = GetExitCode();
  if (code != 0)
    throw Tamlib::Error(Tamlib::FormatString(L"Error executing '%ls': 0x%x", description.c_str(), code));
}

}  // namespace Brantlow
