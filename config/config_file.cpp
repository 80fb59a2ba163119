#include "config/config_file.h"

#include <tinyxml.h>

#include "tamlib/error.h"
#include "tamlib/log.h"
#include "tamlib/strings.h"

namespace Brantlow {

namespace {

// TinyXML wants a zero-terminated buffer and detects the encoding itself
// (a UTF-8 byte-order mark or declaration; otherwise bytes pass through).
bool Parse(TiXmlDocument& document, Tamlib::Bytes data) {
  data.push_back(0);
  document.Parse(reinterpret_cast<const char*>(data.data()), nullptr, TIXML_ENCODING_UNKNOWN);
  return !document.Error();
}

// " at row:col", both counted from 1 as the parser reports them.
std::wstring ParseErrorText(const TiXmlDocument& document) {
  return Tamlib::ToWide(document.ErrorDesc()) + L" at " + Tamlib::ToText(document.ErrorRow()) + L":" +
         Tamlib::ToText(document.ErrorCol());
}

}  // namespace

ConfigFile::ConfigFile() : document_(std::make_unique<TiXmlDocument>()) {}
ConfigFile::~ConfigFile() = default;

void ConfigFile::LoadFile(const std::wstring& path) {
  Tamlib::Log().Write(L"Loading configuration file: " + path);
  Tamlib::Bytes data = Tamlib::FileReadAll(path);
  Tamlib::Log().Write(L"Parsing: " + Tamlib::FormatBytes(static_cast<uint32_t>(data.size())));
  if (data.empty()) throw Tamlib::Error(L"Error loading file: " + path + L", file is empty");
  if (!Parse(*document_, std::move(data)))
    throw Tamlib::Error(L"Error loading configuration: " + ParseErrorText(*document_));
  Load(document_->FirstChildElement());
  source_ = path;
}

void ConfigFile::LoadResource(const std::wstring& type, Tamlib::ModuleHandle module, const std::wstring& name) {
  if (!Parse(*document_, Tamlib::ResourceLoadBytes(module, type, name)))
    throw Tamlib::Error(L"Error parsing '" + name + L" resource: " + ParseErrorText(*document_));
  Tamlib::Log().Write(L"Loaded configuration from embedded resource '" + name + L"'");
  Load(document_->FirstChildElement());
  source_ = L"Resource: " + name;
}

}  // namespace Brantlow
