/*
 * Decides whether one registry value meets a configured condition. Load only copies the
 * attributes; IsInstalled then picks the view and root key, answers false when the value is
 * absent, and otherwise reads it as the configured type and passes it to the comparison for that
 * type. DWORD and string comparisons share the version relation helpers, while multi-string ones
 * work on whole lists. A bad option, type or comparison name therefore shows up as an exception
 * during evaluation.
 */
#include "checks/registry_check.h"

#include <algorithm>

#include "base/element_text.h"
#include "base/values.h"
#include "checks/version_comparison.h"
#include "tamlib/error.h"
#include "tamlib/log.h"
#include "tamlib/registry.h"
#include "tamlib/strings.h"
#include "tamlib/sysinfo.h"
#include "tamlib/version.h"

namespace Brantlow {

using Tamlib::Log;

void InstalledCheckRegistry::Load(const TiXmlElement* element) {
  fieldname = GetExpandedAttribute(element, "fieldname");
  fieldtype = GetAttribute(element, "fieldtype");
  fieldvalue = GetExpandedAttribute(element, "fieldvalue");
  path = GetExpandedAttribute(element, "path");
  comparison = GetAttribute(element, "comparison");
  rootkey = GetAttribute(element, "rootkey");
  wowoption = GetAttribute(element, "wowoption");
  Log().Write(L"Loaded 'registry' installed check '" + rootkey + L"\\" + path + L"\\" + fieldname + L"'");
}

namespace {

// Views exist from Windows XP on; older systems ignore the option unexamined.
uint32_t ChooseView(const std::wstring& wowoption) {
  if (wowoption.empty() || Tamlib::GetOperatingSystem() < Tamlib::winXP) return Tamlib::ViewDefault;
  if (Tamlib::EqualsIgnoreCase(wowoption, L"WOW64_64")) {
    Log().Write(L"Opening 64-bit registry view (KEY_WOW64_64KEY)");
    return Tamlib::View64;
  }
  if (Tamlib::EqualsIgnoreCase(wowoption, L"WOW64_32")) {
    Log().Write(L"Opening 32-bit registry view (KEY_WOW64_32KEY)");
    return Tamlib::View32;
  }
  if (Tamlib::EqualsIgnoreCase(wowoption, L"NONE")) return Tamlib::ViewDefault;
  throw Tamlib::Error(L"Invalid WOW option '" + wowoption + L"'");
}

std::wstring Unsigned(uint32_t value) { return std::to_wstring(value); }

}  // namespace

bool InstalledCheckRegistry::IsInstalled() {
  const std::wstring display_path = path + L"\\" + fieldname;
  Log().Write(L"Reading Registry: " + display_path);
  const uint32_t view = ChooseView(wowoption);
  const Tamlib::RootKey root = Tamlib::RootKeyFromName(rootkey);
  // Absence is an ordinary "not installed" and is settled before fieldtype and comparison are
  // looked at, so a wrong name in either goes unnoticed on machines that lack the value.
  if (!Tamlib::KeyOrValueExists(root, path, fieldname, view)) {
    Log().Write(L"*** No registry key found: " + display_path);
    return false;
  }
  Log().Write(L"Registry key found: " + display_path);

  // Type names are compared exactly, unlike wowoption: "reg_dword" ends in the exception below.
  if (fieldtype == L"REG_DWORD") {
    const uint32_t stored = Tamlib::ReadDwordNumber(root, path, fieldname, view);
    Log().Write(L"Registry value: " + Unsigned(stored));
    return CompareDword(stored);
  }
  if (fieldtype == L"REG_SZ") {
    const std::wstring stored = Tamlib::ReadStringValue(root, path, fieldname, view);
    Log().Write(L"Registry value: " + stored);
    return CompareString(stored);
  }
  if (fieldtype == L"REG_MULTI_SZ") {
    const std::vector<std::wstring> stored = Tamlib::ReadMultiStringValue(root, path, fieldname, view);
    Log().Write(L"Registry value: " + std::to_wstring(stored.size()) + L" string(s)");
    return CompareMultiString(stored);
  }
  throw Tamlib::Error(L"Unsupported registry type: " + fieldtype);
}

// The configured value stands on the left of every relation, so the bare
// "version" means "stored is at least configured". The configured number is
// parsed even for "exists", so a missing one fails.
bool InstalledCheckRegistry::CompareDword(uint32_t stored) const {
  // Both sides are unsigned 32-bit numbers, so a stored value above 2147483647 orders as large,
  // not as negative.
  const uint32_t configured = static_cast<uint32_t>(ParseNumber(fieldvalue));
  Log().Write(L"Check value: " + Unsigned(configured));
  if (comparison == L"match") return configured == stored;
  if (comparison == L"exists") return true;
  const std::wstring relation = comparison == L"version" ? L"version_le" : comparison;
  // With 5 configured and 7 stored, Order gives -1: "version" and "version_lt" hold, "version_ge"
  // does not.
  if (IsVersionRelation(relation)) return VersionRelationHolds(relation, Order(configured, stored));
  throw Tamlib::Error(L"Invalid comparison type: " + comparison);
}

bool InstalledCheckRegistry::CompareString(const std::wstring& stored) const {
  if (comparison == L"match") return fieldvalue == stored;
  if (comparison == L"exists") return true;
  // The search is case-sensitive, and an empty fieldvalue is found in every string.
  if (comparison == L"contains") return stored.find(fieldvalue) != std::wstring::npos;
  const std::wstring relation = comparison == L"version" ? L"version_le" : comparison;
  if (IsVersionRelation(relation))
    return VersionRelationHolds(relation, Tamlib::CompareVersions(fieldvalue, stored));
  throw Tamlib::Error(L"Invalid comparison type: " + comparison);
}

bool InstalledCheckRegistry::CompareMultiString(const std::vector<std::wstring>& stored) const {
  std::vector<std::wstring> configured = Tamlib::Split(fieldvalue, L",");
  // Keeps the list from being empty, since all_of over nothing is true and "contains" would then
  // accept any stored list. With the one empty string, the stored list must hold an empty string.
  if (configured.empty()) configured.emplace_back();
  // Count, order and case must agree: "a,b" matches the stored list a, b but not b, a. "contains"
  // below accepts b, c, a.
  if (comparison == L"match") return configured == stored;
  if (comparison == L"exists") return true;
  if (comparison == L"contains")
    return std::all_of(configured.begin(), configured.end(), [&](const std::wstring& s) {
      return std::find(stored.begin(), stored.end(), s) != stored.end();
    });
  // Lists have no version order, so "version" and its relations end here too.
  throw Tamlib::Error(L"Invalid comparison type: " + comparison);
}

}  // namespace Brantlow
