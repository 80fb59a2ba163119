/*
 * Installs an update package through wusa.exe, with the package path taken relative to the current
 * folder, and reports any nonzero exit code as a system error.
 */
#include "components/msu_component.h"

#include "tamlib/error.h"
#include "tamlib/files.h"
#include "tamlib/log.h"

namespace Brantlow {

void MsuComponent::Load(const TiXmlElement* element) {
  PackageComponent::Load(element);
  Tamlib::Log().Write(L"Loaded 'msu' component '" + package + L"'");
}

std::wstring MsuComponent::BuildCommandLine() const {
  return PackageCommandLine(L"wusa.exe ", Tamlib::DirectoryCombine(Tamlib::CurrentDirectory(), package));
}

void MsuComponent::Wait(uint32_t milliseconds) {
  ProcessComponent::Wait(milliseconds);
  const uint32_t code = GetExitCode();
  // The cast keeps all 32 bits, so a code with the top bit set is passed on as a negative number.
  if (code != 0) throw Tamlib::SystemError(static_cast<int32_t>(code), L"Error executing '" + description + L"'");
}

}  // namespace Brantlow
