// A configuration document read from a file or from a resource of a module,
// together with its parsed XML and where it came from.
#pragma once
#include <memory>
#include <string>

#include "config/configurations.h"
#include "tamlib/files.h"

class TiXmlDocument;

namespace Brantlow {

class ConfigFile : public Configurations {
 public:
  ConfigFile();
  ~ConfigFile() override;

  void LoadFile(const std::wstring& path);
  void LoadResource(const std::wstring& type, Tamlib::ModuleHandle module, const std::wstring& name);

  // The file path, or "Resource: " + the resource name.
  const std::wstring& Source() const { return source_; }

 private:
  std::wstring source_;
  std::unique_ptr<TiXmlDocument> document_;
};
using ConfigFilePtr = std::shared_ptr<ConfigFile>;

}  // namespace Brantlow
