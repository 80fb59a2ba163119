// What a configuration document may say: for each element the attributes the
// program's loader reads, how each value is read, and the names an enumerated
// value may take. The check walks a document against these tables; the
// reference (docs/document.md) and the schema (docs/brantlow.xsd) describe the
// same names, and a test keeps all of them in step with the loader.
#pragma once
#include <string>
#include <vector>

namespace Brantlow::Pack {

enum class Value {
  Text,         // any text
  Placeholder,  // text whose first %s is filled in
  Bool,         // true/false in any case
  Number,       // 32-bit signed decimal
  LcidList,     // comma-separated LCIDs, each may start with "!"
  Processors,   // comma-separated processor names, each may start with "!"
  Position,     // x,y,width,height
  UiLevel,      // full, basic, silent
  LcidType,     // User, System, UserExe
  Choice,       // one of the names the element's rule lists
  Guid,         // {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}
  Sha256,       // 64 hexadecimal digits
};

struct AttributeRule {
  const char* name;
  Value value;
  bool expanded;  // variables are expanded before the value is used
};

using AttributeRules = std::vector<AttributeRule>;

const AttributeRules& RootAttributes();              // "configurations"
const AttributeRules& SchemaAttributes();            // "schema"
const AttributeRules& FileAttributeAttributes();     // "fileattribute"
const AttributeRules& ConfigurationAttributes();     // every "configuration"
const AttributeRules& InstallAttributes();           // type="install" adds these
const AttributeRules& ConfigFileAttributes();        // "configfile"
const AttributeRules& ComponentAttributes();         // every "component"
// The attributes a component kind adds; empty for an unknown kind.
const AttributeRules& ComponentKindAttributes(const std::wstring& type);
// The attributes of an "installedcheck" of that type (with "type" itself).
const AttributeRules& InstalledCheckAttributes(const std::wstring& type);
const AttributeRules& OperatorAttributes();          // "installedcheckoperator"
const AttributeRules& EmbedFileAttributes();         // "embedfile"
const AttributeRules& DownloadDialogAttributes();    // "downloaddialog"
const AttributeRules& DownloadAttributes();          // "download"

// Names of the enumerated values, exactly as the program compares them.
const std::vector<std::wstring>& ConfigurationTypes();
const std::vector<std::wstring>& ComponentTypes();
const std::vector<std::wstring>& InstalledCheckTypes();
const std::vector<std::wstring>& OperatorTypes();
const std::vector<std::wstring>& ProductIdTypes();
const std::vector<std::wstring>& RegistryFieldTypes();
const std::vector<std::wstring>& RootKeyNames();
const std::vector<std::wstring>& WowOptions();  // compared without regard to case
const std::vector<std::wstring>& UiLevelNames();
const std::vector<std::wstring>& LcidTypeNames();
const std::vector<std::wstring>& ProcessorNames();
const std::vector<std::wstring>& VariableNames();  // the #variables
// The comparisons a check accepts: per check type and, for the registry, per
// field type (empty when that type is unknown).
const std::vector<std::wstring>& Comparisons(const std::wstring& check_type, const std::wstring& field_type);

}  // namespace Brantlow::Pack
