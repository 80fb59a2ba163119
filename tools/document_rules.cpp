/*
 * Holds the fixed vocabulary of a configuration document as constant tables that callers look up
 * and never change. One group of functions answers which attributes an element may carry and how
 * each value is read; the other answers which names an enumerated value may take. A caller picks
 * the attribute table by element, and for components and installed checks also by the element's
 * type string, then goes to the name list that belongs to the value. Each table is a
 * function-local static, built on the first call and alive until the program ends, so the returned
 * references stay valid and calls may come in any order.
 */
#include "tools/document_rules.h"

namespace Brantlow::Pack {

namespace {

// Names for the last field of an AttributeRule, so that a row reads as words instead of a bare
// true or false. The choice matters for typed values: an expanded Number or Bool can only be
// judged once its variables are replaced, while one used as written must already be well formed in
// the document.
constexpr bool kExpanded = true;
constexpr bool kAsWritten = false;

using V = Value;

}  // namespace

// The no-match message is the one Placeholder in these tables that is used as written: a variable
// in it stays literal text, whereas the Placeholder rows of the install and component tables are
// expanded first.
const AttributeRules& RootAttributes() {
  static const AttributeRules rules = {
      {"ui_level", V::UiLevel, kAsWritten},
      {"lcid_type", V::LcidType, kAsWritten},
      {"fileversion", V::Text, kAsWritten},
      {"productversion", V::Text, kAsWritten},
      {"log_enabled", V::Bool, kAsWritten},
      {"log_file", V::Text, kExpanded},
      {"show_language_selector", V::Bool, kAsWritten},
      {"language_selector_title", V::Text, kExpanded},
      {"language_selector_ok", V::Text, kExpanded},
      {"language_selector_cancel", V::Text, kExpanded},
      {"configuration_no_match_message", V::Placeholder, kAsWritten},
  };
  return rules;
}

const AttributeRules& SchemaAttributes() {
  static const AttributeRules rules = {{"version", V::Text, kAsWritten}, {"generator", V::Text, kAsWritten}};
  return rules;
}

const AttributeRules& FileAttributeAttributes() {
  static const AttributeRules rules = {{"name", V::Text, kExpanded}, {"value", V::Text, kExpanded}};
  return rules;
}

// Attributes common to both configuration types. The two os_filter bounds are read as written here
// but expanded on a component, so the same value can be acceptable there and not here; keep the
// two tables apart even where names coincide.
const AttributeRules& ConfigurationAttributes() {
  static const AttributeRules rules = {
      {"type", V::Choice, kAsWritten},
      {"lcid_filter", V::LcidList, kAsWritten},
      {"language_id", V::Number, kExpanded},
      {"language", V::Text, kExpanded},
      {"os_filter_greater", V::Number, kAsWritten},
      {"os_filter_smaller", V::Number, kAsWritten},
      {"processor_architecture_filter", V::Processors, kAsWritten},
  };
  return rules;
}

// Used together with ConfigurationAttributes, not instead of it; the two share no name, so a
// lookup may try them in either order. Several names return in ComponentAttributes with a
// different rule: must_reboot_required and allow_continue_on_error are as written here and
// expanded there.
const AttributeRules& InstallAttributes() {
  static const AttributeRules rules = {
      {"cab_path", V::Text, kExpanded},
      {"cab_path_autodelete", V::Bool, kAsWritten},
      {"dialog_position", V::Position, kAsWritten},
      {"dialog_components_list_position", V::Position, kAsWritten},
      {"dialog_message_position", V::Position, kAsWritten},
      {"dialog_bitmap_position", V::Position, kAsWritten},
      {"dialog_otherinfo_link_position", V::Position, kAsWritten},
      {"dialog_osinfo_position", V::Position, kAsWritten},
      {"dialog_install_button_position", V::Position, kAsWritten},
      {"dialog_cancel_button_position", V::Position, kAsWritten},
      {"dialog_skip_button_position", V::Position, kAsWritten},
      {"cancel_caption", V::Text, kExpanded},
      {"dialog_bitmap", V::Text, kExpanded},
      {"dialog_caption", V::Text, kExpanded},
      {"dialog_message", V::Text, kExpanded},
      {"skip_caption", V::Text, kExpanded},
      {"install_caption", V::Text, kExpanded},
      {"status_installed", V::Text, kExpanded},
      {"status_notinstalled", V::Text, kExpanded},
      {"failed_exec_command_continue", V::Placeholder, kExpanded},
      {"installation_completed", V::Text, kExpanded},
      {"installation_none", V::Text, kExpanded},
      {"reboot_required", V::Text, kExpanded},
      {"must_reboot_required", V::Bool, kAsWritten},
      {"installing_component_wait", V::Placeholder, kExpanded},
      {"dialog_otherinfo_caption", V::Text, kExpanded},
      {"dialog_otherinfo_link", V::Text, kExpanded},
      {"complete_command", V::Text, kExpanded},
      {"complete_command_basic", V::Text, kExpanded},
      {"complete_command_silent", V::Text, kExpanded},
      {"wait_for_complete_command", V::Bool, kAsWritten},
      {"auto_close_if_installed", V::Bool, kAsWritten},
      {"auto_close_on_error", V::Bool, kAsWritten},
      {"allow_continue_on_error", V::Bool, kAsWritten},
      {"dialog_show_installed", V::Bool, kAsWritten},
      {"dialog_show_required", V::Bool, kAsWritten},
      {"cab_dialog_caption", V::Text, kExpanded},
      {"cab_dialog_message", V::Placeholder, kExpanded},
      {"cab_cancelled_message", V::Text, kExpanded},
      {"auto_start", V::Bool, kAsWritten},
      {"auto_continue_on_reboot", V::Bool, kAsWritten},
      {"reboot_cmd", V::Text, kExpanded},
  };
  return rules;
}

const AttributeRules& ConfigFileAttributes() {
  static const AttributeRules rules = {{"filename", V::Text, kExpanded}};
  return rules;
}

// Everything but type is expanded, the Bool and Number rows included. The type stays as written
// because its literal text selects the further table from ComponentKindAttributes.
const AttributeRules& ComponentAttributes() {
  static const AttributeRules rules = {
      {"type", V::Choice, kAsWritten},
      {"description", V::Text, kExpanded},
      {"status_installed", V::Text, kExpanded},
      {"os_filter_greater", V::Number, kExpanded},
      {"os_filter_smaller", V::Number, kExpanded},
      {"os_filter_lcid", V::LcidList, kExpanded},
      {"installcompletemessage", V::Text, kExpanded},
      {"mustreboot", V::Bool, kExpanded},
      {"reboot_required", V::Text, kExpanded},
      {"must_reboot_required", V::Bool, kExpanded},
      {"allow_continue_on_error", V::Bool, kExpanded},
      {"failed_exec_command_continue", V::Placeholder, kExpanded},
      {"required", V::Bool, kExpanded},
      {"processor_architecture_filter", V::Processors, kExpanded},
      {"show_progress_dialog", V::Bool, kExpanded},
  };
  return rules;
}

// Compares the type exactly, so "msi" and "msu" share the package table while "MSI" gets the empty
// one. The empty table is a static too, because the function returns a reference and a temporary
// would dangle. A new kind needs a branch here as well as a name in ComponentTypes.
const AttributeRules& ComponentKindAttributes(const std::wstring& type) {
  static const AttributeRules package = {
      {"package", V::Text, kExpanded},
      {"cmdparameters", V::Text, kExpanded},
      {"cmdparameters_silent", V::Text, kExpanded},
      {"cmdparameters_basic", V::Text, kExpanded},
  };
  static const AttributeRules cmd = {
      {"command", V::Text, kExpanded},
      {"command_silent", V::Text, kExpanded},
      {"command_basic", V::Text, kExpanded},
  };
  static const AttributeRules openfile = {{"file", V::Text, kExpanded}};
  static const AttributeRules none;
  if (type == L"msi" || type == L"msu") return package;
  if (type == L"cmd") return cmd;
  if (type == L"openfile") return openfile;
  return none;
}

// Unlike ComponentKindAttributes, each table here is complete and repeats the type row, so there
// is no common table to consult beside it.
const AttributeRules& InstalledCheckAttributes(const std::wstring& type) {
  static const AttributeRules registry = {
      {"type", V::Choice, kAsWritten},
      {"fieldname", V::Text, kExpanded},
      {"fieldtype", V::Choice, kAsWritten},
      {"fieldvalue", V::Text, kExpanded},
      {"path", V::Text, kExpanded},
      {"comparison", V::Choice, kAsWritten},
      {"rootkey", V::Choice, kAsWritten},
      {"wowoption", V::Choice, kAsWritten},
  };
  static const AttributeRules file = {
      {"type", V::Choice, kAsWritten},
      {"filename", V::Text, kExpanded},
      {"fileversion", V::Text, kExpanded},
      {"comparison", V::Choice, kAsWritten},
  };
  static const AttributeRules directory = {{"type", V::Choice, kAsWritten}, {"path", V::Text, kExpanded}};
  // The id must have the form of a GUID after expansion, not before it, so a variable may supply
  // it. Both id_type and comparison are literal choices, checked against ProductIdTypes and
  // Comparisons.
  static const AttributeRules product = {
      {"type", V::Choice, kAsWritten},
      {"id_type", V::Choice, kAsWritten},
      {"id", V::Guid, kExpanded},
      {"propertyname", V::Text, kExpanded},
      {"comparison", V::Choice, kAsWritten},
      {"propertyvalue", V::Text, kExpanded},
      {"defaultvalue", V::Bool, kExpanded},
  };
  // For a type that matches no branch, type itself is still a known attribute. With
  // type="check_files", for example, the lookup finds type but not filename, since that row
  // belongs to check_file alone.
  static const AttributeRules unknown = {{"type", V::Choice, kAsWritten}};
  if (type == L"check_registry_value") return registry;
  if (type == L"check_file") return file;
  if (type == L"check_directory") return directory;
  if (type == L"check_product") return product;
  return unknown;
}

const AttributeRules& OperatorAttributes() {
  static const AttributeRules rules = {{"type", V::Choice, kAsWritten}, {"description", V::Text, kExpanded}};
  return rules;
}

const AttributeRules& EmbedFileAttributes() {
  static const AttributeRules rules = {{"sourcefilepath", V::Text, kExpanded},
                                       {"targetfilepath", V::Text, kExpanded}};
  return rules;
}

const AttributeRules& DownloadDialogAttributes() {
  static const AttributeRules rules = {
      {"dialog_caption", V::Text, kExpanded},
      {"dialog_message", V::Text, kExpanded},
      {"dialog_message_downloading", V::Text, kExpanded},
      {"dialog_message_connecting", V::Text, kExpanded},
      {"dialog_message_sendingrequest", V::Text, kExpanded},
      {"buttonstart_caption", V::Text, kExpanded},
      {"buttoncancel_caption", V::Text, kExpanded},
      {"autostartdownload", V::Bool, kAsWritten},
  };
  return rules;
}

// The sha256 value is not expanded, so the 64 digits have to stand in the document itself; the
// paths, the URL and the component name may use variables.
const AttributeRules& DownloadAttributes() {
  static const AttributeRules rules = {
      {"componentname", V::Text, kExpanded},
      {"sourceurl", V::Text, kExpanded},
      {"sourcepath", V::Text, kExpanded},
      {"destinationpath", V::Text, kExpanded},
      {"destinationfilename", V::Text, kExpanded},
      {"alwaysdownload", V::Bool, kAsWritten},
      {"sha256", V::Sha256, kAsWritten},
  };
  return rules;
}

// These lists hold wide strings, while attribute names in the rule tables are narrow, so the two
// cannot be compared without a conversion.
const std::vector<std::wstring>& ConfigurationTypes() {
  static const std::vector<std::wstring> names = {L"install", L"reference"};
  return names;
}
// Each name here has a branch in ComponentKindAttributes. A name added only here would pass as a
// type, yet its own attributes would be missing from the empty table it gets.
const std::vector<std::wstring>& ComponentTypes() {
  static const std::vector<std::wstring> names = {L"msi", L"msu", L"cmd", L"openfile"};
  return names;
}
// Keep in step with the branches of InstalledCheckAttributes and, for checks that compare
// something, of Comparisons. The directory check has no comparison attribute and so no
// comparisons.
const std::vector<std::wstring>& InstalledCheckTypes() {
  static const std::vector<std::wstring> names = {L"check_registry_value", L"check_file", L"check_directory",
                                                  L"check_product"};
  return names;
}
// Case counts: "And" is in the list, "and" is not.
const std::vector<std::wstring>& OperatorTypes() {
  static const std::vector<std::wstring> names = {L"And", L"Or", L"Not"};
  return names;
}
const std::vector<std::wstring>& ProductIdTypes() {
  static const std::vector<std::wstring> names = {L"productcode", L"upgradecode"};
  return names;
}
// The same three names select the list in Comparisons, so a new field type must be added in both
// places.
const std::vector<std::wstring>& RegistryFieldTypes() {
  static const std::vector<std::wstring> names = {L"REG_DWORD", L"REG_SZ", L"REG_MULTI_SZ"};
  return names;
}
const std::vector<std::wstring>& RootKeyNames() {
  static const std::vector<std::wstring> names = {L"HKEY_LOCAL_MACHINE", L"HKEY_CURRENT_USER",
                                                  L"HKEY_CURRENT_CONFIG", L"HKEY_CLASSES_ROOT", L"HKEY_USERS"};
  return names;
}
// Holds one spelling of each option; whoever searches the list has to fold case, as a plain
// equality test would turn down "wow64_64".
const std::vector<std::wstring>& WowOptions() {
  static const std::vector<std::wstring> names = {L"WOW64_64", L"WOW64_32", L"NONE"};
  return names;
}
const std::vector<std::wstring>& UiLevelNames() {
  static const std::vector<std::wstring> names = {L"full", L"basic", L"silent"};
  return names;
}
const std::vector<std::wstring>& LcidTypeNames() {
  static const std::vector<std::wstring> names = {L"User", L"System", L"UserExe"};
  return names;
}
// The names stand without the "!" that a filter entry may carry, so it must be taken off before
// the lookup: "x86,!ia64" is looked up as x86 and ia64.
const std::vector<std::wstring>& ProcessorNames() {
  static const std::vector<std::wstring> names = {L"x86",  L"mips", L"alpha",   L"ppc",  L"shx",        L"arm",
                                                  L"ia64", L"alpha64", L"msil", L"x64", L"ia32onwin64"};
  return names;
}
// Stored without the leading "#", so #CABPATH in a document corresponds to CABPATH here.
const std::vector<std::wstring>& VariableNames() {
  static const std::vector<std::wstring> names = {L"CABPATH", L"APPPATH",  L"SYSTEMPATH", L"WINDOWSPATH",
                                                  L"SYSTEMWINDOWSPATH", L"TEMPPATH", L"GUID", L"PID"};
  return names;
}

// Chooses by check type first and looks at the field type only for a registry check. The text list
// is the dword list plus "contains", and the multi-string list has no version comparisons. For
// example, "contains" is accepted for REG_SZ and REG_MULTI_SZ but not for REG_DWORD, and
// "version_ge" for the first and last of these but not for REG_MULTI_SZ.
const std::vector<std::wstring>& Comparisons(const std::wstring& check_type, const std::wstring& field_type) {
  static const std::vector<std::wstring> dword = {L"match",      L"exists",     L"version",    L"version_eq",
                                                  L"version_lt", L"version_le", L"version_gt", L"version_ge"};
  static const std::vector<std::wstring> text = {L"match",      L"exists",     L"contains",   L"version",
                                                 L"version_eq", L"version_lt", L"version_le", L"version_gt",
                                                 L"version_ge"};
  static const std::vector<std::wstring> multi = {L"match", L"exists", L"contains"};
  static const std::vector<std::wstring> none;
  if (check_type == L"check_registry_value") {
    if (field_type == L"REG_DWORD") return dword;
    if (field_type == L"REG_SZ") return text;
    if (field_type == L"REG_MULTI_SZ") return multi;
    // An unknown field type gives an empty list, the same answer as a check without comparisons.
    // Empty therefore means that no names are known, and a caller that needs to tell the two cases
    // apart must look at the types itself.
    return none;
  }
  if (check_type == L"check_file") return dword;  // the same names: no "contains"
  // Product checks get the full text list whatever field type is passed.
  if (check_type == L"check_product") return text;
  return none;
}

}  // namespace Brantlow::Pack
