/*
 * Creates components by type name and supplies the behaviour the kinds share. A component is made
 * empty by CreateComponent and filled by its Load, which in the derived kinds reads their own
 * attributes and then calls Component::Load for the common ones and the child elements. The checks
 * gathered there drive IsInstalled, and the filter texts are kept as read until IsSupported
 * evaluates them against the machine and the given language.
 */
#include "components/component.h"

#include <tinyxml.h>

#include <chrono>
#include <thread>

#include "base/element_text.h"
#include "base/filters.h"
#include "base/values.h"
#include "components/cmd_component.h"
#include "components/msi_component.h"
#include "components/msu_component.h"
#include "components/openfile_component.h"
#include "tamlib/error.h"

namespace Brantlow {

ComponentPtr CreateComponent(const TiXmlElement* element) {
  const std::wstring type = GetAttribute(element, "type");
  if (type == L"msi") return std::make_shared<MsiComponent>();
  if (type == L"msu") return std::make_shared<MsuComponent>();
  if (type == L"cmd") return std::make_shared<CmdComponent>();
  if (type == L"openfile") return std::make_shared<OpenFileComponent>();
  throw Tamlib::Error(L"Unsupported component type: " + type);
}

namespace {

// Booleans are expanded like every other attribute of a component before parsing.
bool ExpandedBool(const TiXmlElement* element, const char* name, bool default_value) {
  return ParseBool(GetExpandedAttribute(element, name), default_value);
}

}  // namespace

void Component::Load(const TiXmlElement* element) {
  description = GetExpandedAttribute(element, "description");
  status_installed = GetExpandedAttribute(element, "status_installed");
  os_filter_greater = GetExpandedAttribute(element, "os_filter_greater");
  os_filter_smaller = GetExpandedAttribute(element, "os_filter_smaller");
  os_filter_lcid = GetExpandedAttribute(element, "os_filter_lcid");
  installcompletemessage = GetExpandedAttribute(element, "installcompletemessage");
  mustreboot = ExpandedBool(element, "mustreboot", false);
  reboot_required = GetExpandedAttribute(element, "reboot_required");
  must_reboot_required = ExpandedBool(element, "must_reboot_required", false);
  allow_continue_on_error = ExpandedBool(element, "allow_continue_on_error", true);
  // The parsed flag cannot tell a default true from a written one, so presence is recorded
  // separately. An attribute that expands to empty text counts as not given.
  allow_continue_on_error_given = !GetExpandedAttribute(element, "allow_continue_on_error").empty();
  failed_exec_command_continue = GetExpandedAttribute(element, "failed_exec_command_continue");
  required = ExpandedBool(element, "required", true);
  processor_architecture_filter = GetExpandedAttribute(element, "processor_architecture_filter");
  show_progress_dialog = ExpandedBool(element, "show_progress_dialog", true);

  // TinyXML's element iteration skips comments and text, so only real elements can reach the
  // exception at the end of the chain.
  for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
    // A null result means the child is not an installed check, and its name is then tried against
    // the other kinds. Checks are kept in document order, which is also the order of evaluation.
    if (InstalledCheckPtr check = LoadInstalledCheckElement(child)) {
      installedchecks.push_back(check);
    } else if (std::string(child->Value()) == "embedfile") {
      auto file = std::make_shared<EmbedFile>();
      file->Load(child);
      embedfiles.push_back(file);
    } else if (std::string(child->Value()) == "downloaddialog") {
      auto dialog = std::make_shared<DownloadDialog>();
      dialog->Load(child);
      downloaddialog = dialog;  // a later one replaces an earlier one
    } else {
      throw Tamlib::Error(L"Unexpected node '" + ElementName(child) + L"'");
    }
  }
}

bool Component::IsInstalled() {
  // Without this test the loop would leave the flag true, and a component without checks would
  // count as installed.
  if (installedchecks.empty()) return false;
  bool installed = true;
  // All checks must hold: results true, false, true give false, with the third still evaluated. A
  // check that throws ends the evaluation, and the exception goes to the caller.
  for (const InstalledCheckPtr& check : installedchecks)
    if (!check->IsInstalled()) installed = false;
  return installed;
}

bool Component::IsSupported(uint32_t lcid) {
  return MatchMachineFilters(os_filter_lcid, lcid, processor_architecture_filter, os_filter_greater,
                             os_filter_smaller);
}

// Tests before sleeping, so a component that is not executing returns at once. The argument is the
// polling interval, not a time limit.
void Component::Wait(uint32_t milliseconds) {
  while (IsExecuting()) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::wstring Component::ToString(int indent) const {
  std::wstring text = std::wstring(indent, L' ') + description;
  if (!os_filter_lcid.empty()) text += L", lang=" + os_filter_lcid;
  if (!processor_architecture_filter.empty()) text += L", pa=" + processor_architecture_filter;
  // Either bound is enough to print the pair, and the slash shows which one is set: only a smaller
  // filter X gives ", os=/X".
  if (!os_filter_greater.empty() || !os_filter_smaller.empty())
    text += L", os=" + os_filter_greater + L"/" + os_filter_smaller;
  return text;
}

}  // namespace Brantlow
