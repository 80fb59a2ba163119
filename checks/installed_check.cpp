/*
 * Turns document elements into loaded check objects. The element name chooses between a plain
 * check and an operator, and for a plain check the type attribute chooses the class. Operators
 * call LoadInstalledCheckElement again for their children, so one call on an outer element builds
 * the whole nested tree.
 */
#include "checks/installed_check.h"

#include <tinyxml.h>

#include "base/values.h"
#include "checks/check_operator.h"
#include "checks/directory_check.h"
#include "checks/file_check.h"
#include "checks/product_check.h"
#include "checks/registry_check.h"
#include "tamlib/error.h"

namespace Brantlow {

InstalledCheckPtr CreateInstalledCheck(const TiXmlElement* element) {
  const std::wstring type = GetAttribute(element, "type");
  if (type == L"check_registry_value") return std::make_shared<InstalledCheckRegistry>();
  if (type == L"check_file") return std::make_shared<InstalledCheckFile>();
  if (type == L"check_directory") return std::make_shared<InstalledCheckDirectory>();
  if (type == L"check_product") return std::make_shared<InstalledCheckProduct>();
  throw Tamlib::Error(L"Invalid installed check type '" + type + L"'");
}

InstalledCheckPtr LoadInstalledCheckElement(const TiXmlElement* element) {
  InstalledCheckPtr check;
  const std::string name = element->Value();
  if (name == "installedcheck")
    check = CreateInstalledCheck(element);
  else if (name == "installedcheckoperator")
    check = std::make_shared<InstalledCheckOperator>();
  else
    return nullptr;
  // Both kinds load through the virtual method; if it throws, the shared pointer releases the
  // half-loaded check.
  check->Load(element);
  return check;
}

}  // namespace Brantlow
