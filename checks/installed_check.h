// The rules that decide whether a component is already installed: the common
// interface of checks and operators, and the factory that makes a check from
// its element.
#pragma once
#include <memory>
#include <string>
#include <vector>

class TiXmlElement;

namespace Brantlow {

class InstalledCheck {
 public:
  virtual ~InstalledCheck() = default;
  virtual bool IsInstalled() = 0;  // failures are thrown
  virtual void Load(const TiXmlElement* element) = 0;
};
using InstalledCheckPtr = std::shared_ptr<InstalledCheck>;
using InstalledChecks = std::vector<InstalledCheckPtr>;

// A new, not yet loaded check of the element's "type" (exact names);
// "Invalid installed check type '" + type + "'" otherwise.
InstalledCheckPtr CreateInstalledCheck(const TiXmlElement* element);

// An "installedcheck" or "installedcheckoperator" element, created and loaded;
// null for any other element name, which the caller judges.
InstalledCheckPtr LoadInstalledCheckElement(const TiXmlElement* element);

}  // namespace Brantlow
