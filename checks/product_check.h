// Type "check_product": Windows Installer products found by product code or
// upgrade code, optionally with a property compared with a configured value.
#pragma once
#include <string>
#include <vector>

#include "checks/installed_check.h"
#include "tamlib/guid.h"
#include "tamlib/process.h"

namespace Brantlow {

class InstalledCheckProduct : public InstalledCheck {
 public:
  bool IsInstalled() override;
  void Load(const TiXmlElement* element) override;

  // Nothing is validated while loading.
  std::wstring id_type;        // "productcode" or "upgradecode"
  std::wstring id;             // expanded; GUID text
  std::wstring propertyname;   // expanded
  std::wstring comparison;
  std::wstring propertyvalue;  // expanded
  std::wstring defaultvalue;   // expanded; boolean, empty = false

 private:
  // Appends what it finds; returns false when a name or version could not be read.
  bool FindProducts(std::vector<Tamlib::Guid>& found) const;
  std::vector<std::wstring> ReadProperties(const std::vector<Tamlib::Guid>& found) const;
  bool CompareProperties(const std::vector<std::wstring>& values) const;
};

}  // namespace Brantlow
