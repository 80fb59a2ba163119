// A loaded configuration document: the root element "configurations" with its
// attributes, its "schema" and "fileattributes" children and its configurations;
// and ConfigFiles, which follows references into further documents.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/values.h"
#include "config/configuration.h"
#include "tamlib/sysinfo.h"

class TiXmlElement;

namespace Brantlow {

// The version a document must carry in its "schema" element.
inline constexpr const wchar_t* kBootstrapperVersion = L"1.7.29433.0";

// References may nest this deep (levels 0 to 9).
inline constexpr int kMaxReferenceLevel = 10;

struct Schema {
  virtual ~Schema() = default;
  virtual void Load(const TiXmlElement* element);

  std::wstring version = L"1";
  std::wstring generator = L"Brantlow Brantedit";
};

struct FileAttribute {
  virtual ~FileAttribute() = default;
  virtual void Load(const TiXmlElement* element);

  std::wstring name;
  std::wstring value;
};
using FileAttributePtr = std::shared_ptr<FileAttribute>;

class FileAttributes : public std::map<std::wstring, FileAttributePtr> {
 public:
  virtual ~FileAttributes() = default;
  virtual void Load(const TiXmlElement* element);  // a later name replaces an earlier one
};

using ConfigurationList = std::vector<ConfigurationPtr>;

class Configurations {
 public:
  virtual ~Configurations() = default;
  // Reads the root element; the first invalid value ends loading with its message.
  virtual void Load(const TiXmlElement* element);
  // Every configuration's ToString(0), in list order, without separators.
  virtual std::wstring ToString() const;

  // Document order; an lcid of 0 means GetLcid(lcid_type).
  ConfigurationList GetSupportedConfigurations(uint32_t lcid) const;

  ConfigurationList configurations;
  Tamlib::LcidType lcid_type = Tamlib::LcidUserExe;  // a loaded document defaults to User
  std::wstring fileversion;
  std::wstring productversion;
  UiLevel ui_level = UiLevelNotSet;
  Schema schema;
  FileAttributes file_attributes;
  bool log_enabled = false;
  std::wstring log_file;
  bool show_language_selector = false;
  std::wstring language_selector_title;
  std::wstring language_selector_ok;
  std::wstring language_selector_cancel;
  std::wstring configuration_no_match_message;
};

class ConfigFile;

// The configurations of the main document and of every document it references,
// merged into one list. Where documents come from, how questions are asked and
// how a configuration is run are left to the concrete manager.
class ConfigFiles : public Configurations {
 public:
  ConfigFiles();
  ~ConfigFiles() override;

  // Loads the document named on the command line or embedded in the program;
  // false when there is neither.
  virtual bool LoadMainConfigFile() = 0;
  // A document's version differs from the bootstrapper's: true stops loading.
  virtual bool OnVersionError(const std::wstring& version, const std::wstring& source) = 0;
  // Fetches the files of a reference before its document is loaded.
  virtual void OnDownloadReference(const ReferenceConfiguration& reference) = 0;
  // Runs one install configuration; true lets the next one run.
  virtual bool OnRunConfiguration(const InstallConfigurationPtr& configuration) = 0;
  // True when the user chose a language (the session's lcid holds it).
  virtual bool OnSelectLanguage() = 0;
  // Replaces each reference of the list, in place, by what its document
  // contributes for this lcid; level counts the nesting.
  virtual ConfigurationList ResolveReferences(uint32_t lcid, const ConfigurationList& list, int level);

  ConfigFile& MainConfigFile() { return *main_config_file_; }
  const ConfigFile& MainConfigFile() const { return *main_config_file_; }

 protected:
  std::unique_ptr<ConfigFile> main_config_file_;
};

}  // namespace Brantlow
