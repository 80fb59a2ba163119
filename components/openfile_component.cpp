/*
 * Hands a file to the shell and keeps the result code; as IsExecuting is false, the inherited Wait
 * returns at once.
 */
#include "components/openfile_component.h"

#include "base/element_text.h"
#include "tamlib/log.h"
#include "tamlib/process.h"

namespace Brantlow {

void OpenFileComponent::Load(const TiXmlElement* element) {
  file = GetExpandedAttribute(element, "file");
  Component::Load(element);
  Tamlib::Log().Write(L"Loaded 'openfile' component '" + file + L"'");
}

void OpenFileComponent::Exec() { Tamlib::ShellExecuteCommand(file, &result); }

}  // namespace Brantlow
