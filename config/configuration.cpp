/*
 * Turns one "configuration" element into fields, tests it against the machine's filters and
 * renders it for the listing. The base class reads filters and language; an install adds a table
 * of attributes and its components, while a reference reads its children first and the base
 * attributes last. Loading also writes to the shared session (GUID and cab_path), and later
 * expansions read those values, so the order of the reads affects the results. An exception from a
 * load leaves the object partly filled.
 */
#include "config/configuration.h"

#include <tinyxml.h>

#include "base/element_text.h"
#include "base/filters.h"
#include "base/session.h"
#include "tamlib/error.h"
#include "tamlib/log.h"
#include "tamlib/strings.h"
#include "tamlib/sysinfo.h"

namespace Brantlow {

namespace {

// The attributes of an install configuration in the order they are read; the
// order decides which invalid value a failing load reports. A missing bool keeps
// the field's initial value, which is its default.
struct InstallAttribute {
  // Says which one of the three member pointers below is set. The other two stay null, and
  // InstallConfiguration::Load follows just the one that matches the kind.
  enum Kind { Text, Bool, Position } kind;
  const char* name;
  // A member pointer names a field without an object, so one constant table serves every
  // InstallConfiguration; Load binds it with this->*.
  std::wstring InstallConfiguration::*text = nullptr;
  bool InstallConfiguration::*flag = nullptr;
  WindowPosition InstallConfiguration::*position = nullptr;
};

// The parameter type ties kind and field together: a bool field passed here does not compile.
InstallAttribute TextAttribute(const char* name, std::wstring InstallConfiguration::*field) {
  return {InstallAttribute::Text, name, field};
}
// The nullptr fills the text slot, since the braces assign members in declaration order.
InstallAttribute BoolAttribute(const char* name, bool InstallConfiguration::*field) {
  return {InstallAttribute::Bool, name, nullptr, field};
}
InstallAttribute PositionAttribute(const char* name, WindowPosition InstallConfiguration::*field) {
  return {InstallAttribute::Position, name, nullptr, nullptr, field};
}

// cab_path comes first and is handled on its own: the session must see it at once.
const InstallAttribute kInstallAttributes[] = {
    BoolAttribute("cab_path_autodelete", &InstallConfiguration::cab_path_autodelete),
    PositionAttribute("dialog_position", &InstallConfiguration::dialog_position),
    PositionAttribute("dialog_components_list_position", &InstallConfiguration::dialog_components_list_position),
    PositionAttribute("dialog_message_position", &InstallConfiguration::dialog_message_position),
    PositionAttribute("dialog_bitmap_position", &InstallConfiguration::dialog_bitmap_position),
    PositionAttribute("dialog_otherinfo_link_position", &InstallConfiguration::dialog_otherinfo_link_position),
    PositionAttribute("dialog_osinfo_position", &InstallConfiguration::dialog_osinfo_position),
    PositionAttribute("dialog_install_button_position", &InstallConfiguration::dialog_install_button_position),
    PositionAttribute("dialog_cancel_button_position", &InstallConfiguration::dialog_cancel_button_position),
    PositionAttribute("dialog_skip_button_position", &InstallConfiguration::dialog_skip_button_position),
    TextAttribute("cancel_caption", &InstallConfiguration::cancel_caption),
    TextAttribute("dialog_bitmap", &InstallConfiguration::dialog_bitmap),
    TextAttribute("dialog_caption", &InstallConfiguration::dialog_caption),
    TextAttribute("dialog_message", &InstallConfiguration::dialog_message),
    TextAttribute("skip_caption", &InstallConfiguration::skip_caption),
    TextAttribute("install_caption", &InstallConfiguration::install_caption),
    TextAttribute("status_installed", &InstallConfiguration::status_installed),
    TextAttribute("status_notinstalled", &InstallConfiguration::status_notinstalled),
    TextAttribute("failed_exec_command_continue", &InstallConfiguration::failed_exec_command_continue),
    TextAttribute("installation_completed", &InstallConfiguration::installation_completed),
    TextAttribute("installation_none", &InstallConfiguration::installation_none),
    TextAttribute("reboot_required", &InstallConfiguration::reboot_required),
    BoolAttribute("must_reboot_required", &InstallConfiguration::must_reboot_required),
    TextAttribute("installing_component_wait", &InstallConfiguration::installing_component_wait),
    TextAttribute("dialog_otherinfo_caption", &InstallConfiguration::dialog_otherinfo_caption),
    TextAttribute("dialog_otherinfo_link", &InstallConfiguration::dialog_otherinfo_link),
    TextAttribute("complete_command", &InstallConfiguration::complete_command),
    TextAttribute("complete_command_basic", &InstallConfiguration::complete_command_basic),
    TextAttribute("complete_command_silent", &InstallConfiguration::complete_command_silent),
    BoolAttribute("wait_for_complete_command", &InstallConfiguration::wait_for_complete_command),
    BoolAttribute("auto_close_if_installed", &InstallConfiguration::auto_close_if_installed),
    BoolAttribute("auto_close_on_error", &InstallConfiguration::auto_close_on_error),
    BoolAttribute("allow_continue_on_error", &InstallConfiguration::allow_continue_on_error),
    BoolAttribute("dialog_show_installed", &InstallConfiguration::dialog_show_installed),
    BoolAttribute("dialog_show_required", &InstallConfiguration::dialog_show_required),
    TextAttribute("cab_dialog_caption", &InstallConfiguration::cab_dialog_caption),
    TextAttribute("cab_dialog_message", &InstallConfiguration::cab_dialog_message),
    TextAttribute("cab_cancelled_message", &InstallConfiguration::cab_cancelled_message),
    BoolAttribute("auto_start", &InstallConfiguration::auto_start),
    BoolAttribute("auto_continue_on_reboot", &InstallConfiguration::auto_continue_on_reboot),
    TextAttribute("reboot_cmd", &InstallConfiguration::reboot_cmd),
};

}  // namespace

void Configuration::Load(const TiXmlElement* element) {
  // Each configuration gets its own #GUID, seen by its own attributes.
  Tamlib::Log().Write(L"CreateGUID");
  // Runs before the element check, so the GUID changes whatever that check finds. Both derived
  // loads make the same check before they get here.
  Session().NewGuid();
  ExpectElement(element, "configuration");
  // The filters are read without expansion, unlike language_id and language, which can use session
  // values such as the new GUID.
  lcid_filter = GetAttribute(element, "lcid_filter");
  language_id = GetExpandedAttribute(element, "language_id");
  language = GetExpandedAttribute(element, "language");
  os_filter_greater = GetAttribute(element, "os_filter_greater");
  os_filter_smaller = GetAttribute(element, "os_filter_smaller");
  processor_architecture_filter = GetAttribute(element, "processor_architecture_filter");
}

bool Configuration::IsSupported(uint32_t lcid) const {
  // All four filters are strings, so swapped arguments would compile unnoticed: processor comes
  // before the two system bounds, greater before smaller.
  return MatchMachineFilters(lcid_filter, lcid, processor_architecture_filter, os_filter_greater,
                             os_filter_smaller);
}

std::wstring Configuration::GetLanguage() const {
  // The first non-empty text wins. With language empty, language_id "1033" and lcid_filter
  // "1033,1031" the result is "1033"; without the language_id it would be the whole filter text.
  for (const std::wstring* text : {&language, &language_id, &lcid_filter})
    if (!text->empty()) return *text;
  return Tamlib::ToText(static_cast<int32_t>(Tamlib::GetLcid(Tamlib::LcidUser)));
}

// The indent is ignored: the derived classes write indentation and title first, which is why this
// text starts with a comma.
std::wstring Configuration::ToString(int) const {
  std::wstring text = L", lang=" + GetLanguage();
  if (!processor_architecture_filter.empty()) text += L", pa=" + processor_architecture_filter;
  // One bound is enough to print both sides: greater "5.1" with an empty smaller gives ",
  // os=5.1/".
  if (!os_filter_greater.empty() || !os_filter_smaller.empty())
    text += L", os=" + os_filter_greater + L"/" + os_filter_smaller;
  return text;
}

void InstallConfiguration::Load(const TiXmlElement* element) {
  ExpectElement(element, "configuration");
  // Must precede the reads below: it renews the GUID, which cab_path and the table's texts may
  // contain.
  Configuration::Load(element);
  cab_path = GetExpandedAttribute(element, "cab_path");
  // The session is shared, so each install loaded replaces the path of the one before. The
  // language attributes, already expanded in the base load, still saw the earlier path.
  Session().cab_path = cab_path;  // what #CABPATH reads from here on
  for (const InstallAttribute& attribute : kInstallAttributes) {
    switch (attribute.kind) {
      case InstallAttribute::Text:
        // Texts and positions are overwritten on every load; no earlier value is handed in as a
        // default.
        this->*attribute.text = GetExpandedAttribute(element, attribute.name);
        break;
      case InstallAttribute::Bool:
        // The field's current value serves as the default: wait_for_complete_command starts as
        // true and stays so when the attribute is missing. On a second load of the same object the
        // default would be the first load's result.
        this->*attribute.flag = ParseBool(GetAttribute(element, attribute.name), this->*attribute.flag);
        break;
      case InstallAttribute::Position:
        this->*attribute.position = ParsePosition(GetAttribute(element, attribute.name));
        break;
    }
  }
  // Gets the configuration element itself, not a child, and comes after cab_path is stored so that
  // components can refer to it.
  components.Load(element);
  Tamlib::Log().Write(L"Loaded " + std::to_wstring(components.size()) +
                      L" component(s) from configuration type=" + Tamlib::ToText(type) +
                      L" (lcid_filter=" + lcid_filter + L", os_filter_greater=" + os_filter_greater +
                      L", os_filter_smaller=" + os_filter_smaller +
                      L", processor_architecture_filter=" + processor_architecture_filter + L")");
}

std::wstring InstallConfiguration::ToString(int indent) const {
  // The parentheses matter: braces would make a two-character string out of indent and the space.
  // The indent must not be negative, as it converts to an unsigned length.
  return std::wstring(indent, L' ') + L"Install" + Configuration::ToString(indent) + L"\n" +
         components.ToString(indent + 1) + L"\n";
}

Components InstallConfiguration::GetSupportedComponents(uint32_t lcid) const {
  Components supported;
  for (const ComponentPtr& component : components) {
    // Evaluated once, so the list and the log line below cannot disagree.
    const bool fits = component->IsSupported(lcid);
    if (fits) supported.Add(component);
    Tamlib::Log().Write(L"-- " + component->description + L" (os_filter_lcid=" + component->os_filter_lcid +
                        L", os_filter_greater=" + component->os_filter_greater +
                        L", os_filter_smaller=" + component->os_filter_smaller +
                        L", processor_architecture_filter=" + component->processor_architecture_filter +
                        L"): " + (fits ? L"LOADED" : L"SKIPPED"));
  }
  Tamlib::Log().Write(L"--- Loaded " + std::to_wstring(supported.size()) + L" supported component(s)");
  // May be empty; that is logged as 0 and is not an error here.
  return supported;
}

// As the base load comes last, #GUID in the filename or the download dialog gives the GUID in
// force before this reference, while its language attributes get the new one.
void ReferenceConfiguration::Load(const TiXmlElement* element) {
  ExpectElement(element, "configuration");
  for (const TiXmlElement* child = element->FirstChildElement(); child;
       child = child->NextSiblingElement()) {
    // Held as std::string so that == compares characters, not pointers.
    std::string name = child->Value();
    if (name == "configfile") {
      // A repeated "configfile" replaces the earlier name; with none, filename stays as it was and
      // loading still succeeds.
      filename = GetExpandedAttribute(child, "filename");
    } else if (name == "downloaddialog") {
      auto dialog = std::make_shared<DownloadDialog>();
      dialog->Load(child);
      // Assigned after its load, so a dialog that fails to load never becomes visible here.
      download_dialog = dialog;
    } else {
      throw Tamlib::Error(L"Unexpected node '" + ElementName(child) + L"'");
    }
  }
  // The reference's own GUID step comes after its children were read.
  Configuration::Load(element);
  Tamlib::Log().Write(L"Loaded 'reference' configuration '" + filename + L"'");
}

std::wstring ReferenceConfiguration::ToString(int indent) const {
  // Passing 0 is harmless because the base ignores it; the indentation is written here.
  std::wstring text = std::wstring(indent, L' ') + L"Reference " + Configuration::ToString(0) + L"\n";
  if (download_dialog) {
    text += download_dialog->ToString(indent + 1);
    // Keep the next configuration of the listing on a line of its own.
    if (!text.empty() && text.back() != L'\n') text += L"\n";
  }
  return text;
}

}  // namespace Brantlow
