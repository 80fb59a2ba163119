/*
 * Reads the root "configurations" element and flattens references to further documents into one
 * list. Load takes the attributes, then walks the children in document order, creating an object
 * by type and letting its own Load fill it. GetSupportedConfigurations filters that list, and
 * ResolveReferences replaces each reference by the filtered list of its document, calling itself
 * for deeper ones. Errors are thrown and leave in place what was read before.
 */
#include "config/configurations.h"

#include <tinyxml.h>

#include "base/element_text.h"
#include "base/session.h"
#include "config/config_file.h"
#include "tamlib/error.h"
#include "tamlib/log.h"
#include "tamlib/strings.h"

namespace Brantlow {

namespace {

// The match is exact, so "Install" or an empty type is refused. The object comes back unloaded;
// the caller must call Load.
ConfigurationPtr CreateConfiguration(const TiXmlElement* element) {
  std::wstring type = GetAttribute(element, "type");
  if (type == L"reference") return std::make_shared<ReferenceConfiguration>();
  if (type == L"install") return std::make_shared<InstallConfiguration>();
  throw Tamlib::Error(L"Invalid configuration type '" + type + L"'");
}

}  // namespace

void Schema::Load(const TiXmlElement* element) {
  ExpectElement(element, "schema");
  // Overwrites the initial L"1", which therefore survives just in documents without a "schema"
  // element and is then what ResolveReferences compares.
  version = GetAttribute(element, "version");
  generator = GetAttribute(element, "generator");
  Tamlib::Log().Write(L"Loaded schema: version=" + version + L", generator=" + generator);
}

void FileAttribute::Load(const TiXmlElement* element) {
  ExpectElement(element, "fileattribute");
  name = GetExpandedAttribute(element, "name");
  value = GetExpandedAttribute(element, "value");
  Tamlib::Log().Write(L"Read file attribute: name=" + name + L", value=" + value);
}

void FileAttributes::Load(const TiXmlElement* element) {
  ExpectElement(element, "fileattributes");
  for (const TiXmlElement* child = element->FirstChildElement(); child;
       child = child->NextSiblingElement()) {
    if (std::string(child->Value()) != "fileattribute")
      throw Tamlib::Error(L"Unexpected node '" + ElementName(child) + L"'");
    auto attribute = std::make_shared<FileAttribute>();
    // Must come before the insertion, since the expanded name is the map key.
    attribute->Load(child);
    (*this)[attribute->name] = attribute;
  }
  // Counts distinct names: three elements, two of them sharing a name, give 2 in an empty map.
  Tamlib::Log().Write(L"Read " + std::to_wstring(size()) + L" file attribute(s)");
}

void Configurations::Load(const TiXmlElement* element) {
  ExpectElement(element, "configurations");
  // Attributes are read before the children, so an invalid one stops loading before a
  // configuration has touched the session.
  ui_level = ParseUiLevel(GetAttribute(element, "ui_level"));
  lcid_type = Tamlib::ParseLcidType(GetAttribute(element, "lcid_type"));
  fileversion = GetAttribute(element, "fileversion");
  productversion = GetAttribute(element, "productversion");
  log_enabled = ParseBool(GetAttribute(element, "log_enabled"), false);
  log_file = GetExpandedAttribute(element, "log_file");
  show_language_selector = ParseBool(GetAttribute(element, "show_language_selector"), false);
  language_selector_title = GetExpandedAttribute(element, "language_selector_title");
  language_selector_ok = GetExpandedAttribute(element, "language_selector_ok");
  language_selector_cancel = GetExpandedAttribute(element, "language_selector_cancel");
  configuration_no_match_message = GetAttribute(element, "configuration_no_match_message");
  Tamlib::Log().Write(L"Quorvel Roduvi Setup build: " + productversion);

  for (const TiXmlElement* child = element->FirstChildElement(); child;
       child = child->NextSiblingElement()) {
    std::string name = child->Value();
    if (name == "configuration") {
      ConfigurationPtr configuration = CreateConfiguration(child);
      configuration->Load(child);
      // Added after its load, so the list holds no half-read configuration. Loading the same
      // object again appends to the list.
      configurations.push_back(configuration);
    } else if (name == "schema") {
      schema.Load(child);
    } else if (name == "fileattributes") {
      file_attributes.Load(child);
    } else {
      throw Tamlib::Error(L"Unexpected node '" + ElementName(child) + L"'");
    }
  }
  Tamlib::Log().Write(L"--- Read " + std::to_wstring(configurations.size()) + L" configuration(s)");
}

std::wstring Configurations::ToString() const {
  std::wstring text;
  for (const ConfigurationPtr& configuration : configurations) text += configuration->ToString(0);
  return text;
}

ConfigurationList Configurations::GetSupportedConfigurations(uint32_t lcid) const {
  // Replaced once, before the loop, so that all configurations are judged by the same language.
  if (lcid == 0) lcid = Tamlib::GetLcid(lcid_type);
  ConfigurationList supported;
  for (const ConfigurationPtr& configuration : configurations)
    if (configuration->IsSupported(lcid)) supported.push_back(configuration);
  return supported;
}

// Constructor and destructor stand here because unique_ptr needs the complete ConfigFile, which
// the header only declares.
ConfigFiles::ConfigFiles() : main_config_file_(std::make_unique<ConfigFile>()) {}
ConfigFiles::~ConfigFiles() = default;

// Order is kept: with install A and a reference whose document yields B and C, the result is A, B,
// C.
ConfigurationList ConfigFiles::ResolveReferences(uint32_t lcid, const ConfigurationList& list, int level) {
  // Checked on entry, before the list is looked at, so a circular chain ends here and level 10
  // throws even for an empty list.
  if (level >= kMaxReferenceLevel)
    throw Tamlib::Error(L"Maximum nested reference configuration level of " + Tamlib::ToText(kMaxReferenceLevel) +
                        L" reached. Do you have a circular reference?");
  ConfigurationList result;
  for (const ConfigurationPtr& configuration : list) {
    if (configuration->type != ConfigurationReference) {
      result.push_back(configuration);
      continue;
    }
    // The cast relies on type, which is const and set by the ReferenceConfiguration constructor.
    const auto& reference = static_cast<const ReferenceConfiguration&>(*configuration);
    Tamlib::Log().Write(L"Downloading reference configuration to '" + reference.filename + L"'");
    OnDownloadReference(reference);
    // The referenced document lives only while it is resolved; the configurations
    // it contributes are shared and outlive it.
    ConfigFile document;
    // This is a full load, so the document's configurations also renew the session's GUID and may
    // replace its cab_path.
    document.LoadFile(reference.filename);
    const std::wstring& version = document.schema.version;
    // The hook is asked just when the versions differ; if it returns false, the document is used
    // anyway.
    if (version != kBootstrapperVersion && OnVersionError(version, reference.filename))
      throw Tamlib::Error(L"Downloaded configuration " + reference.filename + L" version " + version +
                          L" does not match bootstrapper version " + kBootstrapperVersion);
    // Filtering comes first, so references that do not fit are not downloaded. An lcid of 0 lets
    // each document apply its own lcid_type.
    ConfigurationList resolved = ResolveReferences(lcid, document.GetSupportedConfigurations(lcid), level + 1);
    result.insert(result.end(), resolved.begin(), resolved.end());
  }
  return result;
}

}  // namespace Brantlow
