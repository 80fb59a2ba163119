#include "checks/directory_check.h"

#include "base/element_text.h"
#include "tamlib/files.h"
#include "tamlib/log.h"

namespace Brantlow {

void InstalledCheckDirectory::Load(const TiXmlElement* element) {
  path = GetExpandedAttribute(element, "path");
  Tamlib::Log().Write(L"Loaded 'directory' installed check '" + path + L"'");
}

// A path naming a file is not an installed directory.
bool InstalledCheckDirectory::IsInstalled() { return Tamlib::DirectoryExists(path); }

}  // namespace Brantlow
