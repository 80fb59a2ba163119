// Type "check_registry_value": one registry value compared with a configured value.
#pragma once
#include <string>

#include "checks/installed_check.h"

namespace Brantlow {

class InstalledCheckRegistry : public InstalledCheck {
 public:
  bool IsInstalled() override;
  void Load(const TiXmlElement* element) override;

  // Nothing is validated while loading; every value is judged when evaluated.
  std::wstring path;        // expanded
  std::wstring fieldname;   // expanded; empty is the key's default value
  std::wstring fieldvalue;  // expanded
  std::wstring fieldtype;   // "REG_DWORD", "REG_SZ" or "REG_MULTI_SZ"
  std::wstring comparison;
  std::wstring rootkey;
  std::wstring wowoption;   // "WOW64_64", "WOW64_32", "NONE" or empty, any case

 private:
  bool CompareDword(uint32_t stored) const;
  bool CompareString(const std::wstring& stored) const;
  bool CompareMultiString(const std::vector<std::wstring>& stored) const;
};

}  // namespace Brantlow
