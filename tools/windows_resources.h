// What brantlow-pack changes in a Windows stub's own resources: the execution
// level in its manifest, the name and version in its version resource, and
// its icon (group 128).
#pragma once
#include <string>
#include <vector>

#include "tools/pe_resources.h"

namespace Brantlow::Pack {

struct WindowsOptions {
  std::wstring execution_level;  // requireAdministrator, highestAvailable or asInvoker
  std::wstring product_name;
  std::wstring product_version;  // up to four dot-separated numbers
  std::wstring icon;             // an .ico file
  bool Any() const {
    return !execution_level.empty() || !product_name.empty() || !product_version.empty() || !icon.empty();
  }
};

// Throws with a message for the user on a level or version it cannot use.
void CheckWindowsOptions(const WindowsOptions& options);

// Throws as CheckWindowsOptions does, and on an icon file it cannot read.
void ApplyWindowsOptions(std::vector<PeResource>& resources, const WindowsOptions& options);

}  // namespace Brantlow::Pack
