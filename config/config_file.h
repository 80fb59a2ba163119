// A configuration document read from a file or from a resource of a module,
// together with its parsed XML and where it came from.
#pragma once
#include <memory>
#include <string>

#include "config/configurations.h"
#include "tamlib/files.h"

class TiXmlDocument;
class TiXmlElement;

namespace Brantlow {

// What went wrong in parsing, and where; rows and columns count from 1.
struct ParseError {
  std::wstring description;
  int row = 1;
  int column = 1;
  std::wstring Text() const;
};

// Parses a document's bytes as the program reads them: UTF-16 with a
// byte-order mark as text, nesting bounded before TinyXML recurses into it.
// False with `error` set; the tools that read documents ask the same.
bool ParseDocument(TiXmlDocument& document, Tamlib::Bytes data, ParseError& error);

class ConfigFile : public Configurations {
 public:
  ConfigFile();
  ~ConfigFile() override;

  void LoadFile(const std::wstring& path);
  void LoadResource(const std::wstring& type, Tamlib::ModuleHandle module, const std::wstring& name);

  // The file path, or "Resource: " + the resource name.
  const std::wstring& Source() const { return source_; }
  // The root element as loaded, with the rows and columns of the text.
  const TiXmlElement* Root() const;

 private:
  std::wstring source_;
  std::unique_ptr<TiXmlDocument> document_;
};
using ConfigFilePtr = std::shared_ptr<ConfigFile>;

}  // namespace Brantlow
