#include "config/config_file.h"

#include <tinyxml.h>

#include <algorithm>

#include "config/nesting_depth.h"
#include "tamlib/error.h"
#include "tamlib/log.h"
#include "tamlib/strings.h"

namespace Brantlow {

namespace {

// A document saved as UTF-16 ("Unicode" in Notepad) becomes UTF-8 with its
// byte-order mark, which TinyXML reads; other bytes pass as they are.
Tamlib::Bytes AsUtf8(Tamlib::Bytes data) {
  const bool little = data.size() >= 2 && data[0] == 0xFF && data[1] == 0xFE;
  const bool big = data.size() >= 2 && data[0] == 0xFE && data[1] == 0xFF;
  if (!little && !big) return data;
  std::u16string units;
  for (size_t i = 2; i + 1 < data.size(); i += 2)
    units += static_cast<char16_t>(little ? data[i] | data[i + 1] << 8 : data[i] << 8 | data[i + 1]);
  const std::string text = "\xEF\xBB\xBF" + Tamlib::ToUtf8(Tamlib::FromUtf16(units));
  return Tamlib::Bytes(text.begin(), text.end());
}

}  // namespace

std::wstring ParseError::Text() const {
  return description + L" at " + Tamlib::ToText(row) + L":" + Tamlib::ToText(column);
}

// TinyXML wants a zero-terminated buffer and detects the encoding itself
// (a UTF-8 byte-order mark or declaration; otherwise bytes pass through). It
// may read a whole UTF-8 sequence past a lead byte that stands last, so the
// text ends with four zero bytes, not one.
bool ParseDocument(TiXmlDocument& document, Tamlib::Bytes data, ParseError& error) {
  data = AsUtf8(std::move(data));
  const TooDeep deep = FindTooDeepElement(reinterpret_cast<const char*>(data.data()), data.size());
  if (deep.found) {
    error = {L"Elements nested deeper than " + Tamlib::ToText(kMaxNestingDepth), deep.row, deep.column};
    return false;
  }
  data.insert(data.end(), 4, 0);
  document.Parse(reinterpret_cast<const char*>(data.data()), nullptr, TIXML_ENCODING_UNKNOWN);
  if (!document.Error()) return true;
  // An empty document has no location: it is at its start.
  error = {Tamlib::ToWide(document.ErrorDesc()), std::max(document.ErrorRow(), 1), std::max(document.ErrorCol(), 1)};
  return false;
}

ConfigFile::ConfigFile() : document_(std::make_unique<TiXmlDocument>()) {}
ConfigFile::~ConfigFile() = default;

const TiXmlElement* ConfigFile::Root() const { return document_->FirstChildElement(); }

void ConfigFile::LoadFile(const std::wstring& path) {
  Tamlib::Log().Write(L"Loading configuration file: " + path);
  Tamlib::Bytes data = Tamlib::FileReadAll(path);
  Tamlib::Log().Write(L"Parsing: " + Tamlib::FormatBytes(static_cast<uint32_t>(data.size())));
  if (data.empty()) throw Tamlib::Error(L"Error loading file: " + path + L", file is empty");
  ParseError error;
  if (!ParseDocument(*document_, std::move(data), error))
    throw Tamlib::Error(L"Error loading configuration: " + error.Text());
  Load(document_->FirstChildElement());
  source_ = path;
}

void ConfigFile::LoadResource(const std::wstring& type, Tamlib::ModuleHandle module, const std::wstring& name) {
  ParseError error;
  if (!ParseDocument(*document_, Tamlib::ResourceLoadBytes(module, type, name), error))
    throw Tamlib::Error(L"Error parsing '" + name + L" resource: " + error.Text());
  Tamlib::Log().Write(L"Loaded configuration from embedded resource '" + name + L"'");
  Load(document_->FirstChildElement());
  source_ = L"Resource: " + name;
}

}  // namespace Brantlow
