/*
 * Installs a package through msiexec and interprets its exit code: Wait accepts 3010 as success,
 * and IsRebootRequired later reads the same code from the finished process to report the restart.
 */
#include "components/msi_component.h"

#include "tamlib/error.h"
#include "tamlib/files.h"
#include "tamlib/guid.h"
#include "tamlib/log.h"
#include "tamlib/process.h"
#include "tamlib/strings.h"

namespace Brantlow {

namespace {
constexpr uint32_t kRebootRequired = 3010;
}

void MsiComponent::Load(const TiXmlElement* element) {
  PackageComponent::Load(element);
  Tamlib::Log().Write(L"Loaded 'msi' component '" + package + L"'");
}

// A product code stays as it is; a path is taken relative to the current folder.
std::wstring MsiComponent::BuildCommandLine() const {
  // A product code names no file, so joining it to a folder would break it.
  const std::wstring path =
      Tamlib::IsGuidText(package) ? package : Tamlib::DirectoryCombine(Tamlib::CurrentDirectory(), package);
  return PackageCommandLine(L"msiexec /I ", path);
}

void MsiComponent::Wait(uint32_t milliseconds) {
  ProcessComponent::Wait(milliseconds);
  const uint32_t code = GetExitCode();
  if (code != 0 && code != kRebootRequired)
    throw Tamlib::Error(Tamlib::FormatString(L"Error executing '%ls': 0x%x", description.c_str(), code));
}

bool MsiComponent::IsRebootRequired() {
  // The configured flag wins without looking at the process; otherwise only a started process can
  // ask for the restart.
  return mustreboot || (process_info.Valid() && GetExitCode() == kRebootRequired);
}

}  // namespace Brantlow
