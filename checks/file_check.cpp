#include "checks/file_check.h"

#include "base/element_text.h"
#include "base/values.h"
#include "checks/version_comparison.h"
#include "tamlib/error.h"
#include "tamlib/files.h"
#include "tamlib/log.h"
#include "tamlib/version.h"

namespace Brantlow {

void InstalledCheckFile::Load(const TiXmlElement* element) {
  filename = GetExpandedAttribute(element, "filename");
  fileversion = GetExpandedAttribute(element, "fileversion");
  comparison = GetAttribute(element, "comparison");
  Tamlib::Log().Write(L"Loaded 'file' installed check '" + filename + L"'");
}

// The file's version stands on the left: "version_lt" means the file is older
// than configured (the opposite of the registry check). A missing file, or one
// checked for existence only, never looks at the comparison.
bool InstalledCheckFile::IsInstalled() {
  if (!Tamlib::FileExists(filename)) return false;
  if (fileversion.empty()) return true;
  if (comparison == L"exists") return Tamlib::FileExists(filename);
  if (comparison == L"match") return fileversion == Tamlib::GetFileVersion(filename);
  const std::wstring relation = comparison == L"version" ? L"version_ge" : comparison;
  if (IsVersionRelation(relation))
    return VersionRelationHolds(relation, Tamlib::CompareVersions(Tamlib::GetFileVersion(filename), fileversion));
  throw Tamlib::Error(L"Invalid comparison type \"" + comparison + L"\"");
}

}  // namespace Brantlow
