/*
 * Decides from the installer's product data whether a product counts as installed. FindProducts
 * turns the configured id into product codes, ReadProperties fetches one property from each, and
 * CompareProperties judges the values. IsInstalled runs them in that order and stops early when
 * details are unreadable, when only existence is asked or when nothing was found. Load just stores
 * the texts, so a wrong id_type or comparison is reported at evaluation, and a wrong comparison
 * only once a product has been found.
 */
#include "checks/product_check.h"

#include "base/element_text.h"
#include "base/values.h"
#include "checks/version_comparison.h"
#include "tamlib/error.h"
#include "tamlib/guid.h"
#include "tamlib/installer.h"
#include "tamlib/log.h"
#include "tamlib/version.h"

namespace Brantlow {

using Tamlib::Log;

void InstalledCheckProduct::Load(const TiXmlElement* element) {
  id_type = GetAttribute(element, "id_type");
  id = GetExpandedAttribute(element, "id");
  propertyname = GetExpandedAttribute(element, "propertyname");
  comparison = GetAttribute(element, "comparison");
  propertyvalue = GetExpandedAttribute(element, "propertyvalue");
  defaultvalue = GetExpandedAttribute(element, "defaultvalue");
  Log().Write(L"Loaded 'product' installed check '" + id + L"'");
}

namespace {

// Logs the product found; false (after a warning) when its name or version
// cannot be read. upgrade_code is empty for a lookup by product code.
bool LogProduct(const Tamlib::Guid& product, const std::wstring& product_text,
                const std::wstring& upgrade_code) {
  // Failures become a false result here, so one unreadable product does not end the caller's loop
  // over related products.
  try {
    const std::wstring name = Tamlib::GetProductName(product);
    const std::wstring version = Tamlib::GetProductVersion(product);
    if (upgrade_code.empty())
      Log().Write(L"Product '" + name + L"', id=" + product_text + L", version=" + version + L" is installed");
    else
      Log().Write(L"Product '" + name + L"', id=" + product_text + L", upgradecode=" + upgrade_code +
                  L", version=" + version + L" found");
    return true;
  } catch (const std::exception& e) {
    Log().Write(L"Warning: product id=" + Tamlib::GuidToText(product) + L"GetProductName/Version - " +
                Tamlib::MessageOf(e));
    return false;
  }
}

}  // namespace

// The list and the return value are independent: an unreadable product is still added to found.
// With three related products and the second unreadable, found holds three entries, yet the result
// is false and IsInstalled answers with defaultvalue, even for "exists".
bool InstalledCheckProduct::FindProducts(std::vector<Tamlib::Guid>& found) const {
  const Tamlib::Guid guid = Tamlib::TextToGuid(id);
  bool readable = true;
  if (id_type == L"productcode") {
    // Asking this first keeps a product that is absent, which is no failure, apart from one whose
    // details cannot be read.
    if (Tamlib::IsProductInstalled(guid)) {
      readable = LogProduct(guid, id, L"");
      found.push_back(guid);
    } else {
      Log().Write(L"Product id=" + id + L" is not installed.");
    }
  } else if (id_type == L"upgradecode") {
    for (const Tamlib::Guid& product : Tamlib::EnumRelatedProducts(guid)) {
      if (!LogProduct(product, Tamlib::GuidToText(product), id)) readable = false;
      found.push_back(product);
    }
  } else {
    throw Tamlib::Error(L"Invalid id_type: " + id_type);
  }
  return readable;
}

// A product whose property cannot be read is left out of the comparison.
std::vector<std::wstring> InstalledCheckProduct::ReadProperties(const std::vector<Tamlib::Guid>& found) const {
  std::vector<std::wstring> values;
  for (const Tamlib::Guid& product : found) {
    try {
      std::wstring value = Tamlib::GetProductInfo(product, propertyname);
      // The name is needed only for the log, but it is read before the value is stored, so a
      // failure here drops the value too.
      const std::wstring name = Tamlib::GetProductName(product);
      Log().Write(L"Product '" + name + L"', " + propertyname + L"='" + value + L"'");
      values.push_back(std::move(value));
    } catch (const std::exception& e) {
      Log().Write(L"Warning: product id=" + Tamlib::GuidToText(product) + L"GetProperty(" + propertyname +
                  L") - " + Tamlib::MessageOf(e));
    }
  }
  return values;
}

bool InstalledCheckProduct::IsInstalled() {
  std::vector<Tamlib::Guid> found;
  // Details that cannot be read leave only the configured answer.
  if (!FindProducts(found)) return ParseBool(defaultvalue, false);
  // This stands before the empty test so that "exists" reports a missing product as false whatever
  // defaultvalue says.
  if (comparison == L"exists") return !found.empty();
  if (found.empty()) {
    const bool answer = ParseBool(defaultvalue, false);
    Log().Write(L"Product id=" + id + L" not found, returning default value: " + (answer ? L"True" : L"False"));
    return answer;
  }
  return CompareProperties(ReadProperties(found));
}

namespace {

// Middle parts of a log sentence. They begin and end with a quote because CompareProperties writes
// the outer ones, as in: Check value '2.0' matches '2.0'.
struct Phrases {
  const wchar_t* name;
  const wchar_t* success;
  const wchar_t* failure;
};

// Also the list of accepted comparisons: a name without a row is rejected before any value is
// looked at. "exists" has no row because IsInstalled answers it earlier.
const Phrases kPhrases[] = {
    {L"match", L"' matches '", L"' doesn't match '"},
    {L"contains", L"' found in '", L"' not found in '"},
    {L"version", L"' version matches '", L"' version doesn't match '"},
    {L"version_eq", L"' version is equal to '", L"' version is not equal to '"},
    {L"version_lt", L"' version lesser match with '", L"' version no lesser match to '"},
    {L"version_le", L"' version lesser or equal than '", L"' version no lesser or equal match to '"},
    {L"version_gt", L"' version greater match to '", L"' version no greater match to '"},
    {L"version_ge", L"' version greater or equal match to '", L"' version no greater or equal match to '"},
};

}  // namespace

// The installed product's value stands on the left of the version relations.
// "match" needs every value to agree; every other comparison needs one.
bool InstalledCheckProduct::CompareProperties(const std::vector<std::wstring>& values) const {
  const Phrases* phrases = nullptr;
  for (const Phrases& p : kPhrases)
    if (comparison == p.name) phrases = &p;
  if (!phrases) throw Tamlib::Error(L"Invalid comparison: " + comparison);

  const bool all = comparison == L"match";
  // Plain "version" is evaluated as "version_ge", so an installed 2.0 satisfies a configured 1.5.
  // The phrases were chosen by the original name, so the log keeps its wording.
  const std::wstring relation = comparison == L"version" ? L"version_ge" : comparison;
  for (const std::wstring& value : values) {
    const bool passed = IsVersionRelation(relation)
                            ? VersionRelationHolds(relation, Tamlib::CompareVersions(value, propertyvalue))
                            : value == propertyvalue;
    // The log names the configured value first, the reverse of the order in the comparison above.
    Log().Write(L"Check value '" + propertyvalue + (passed ? phrases->success : phrases->failure) + value + L"'");
    if (all && !passed) return false;
    if (!all && passed) return true;
  }
  // Reached when no value settled the answer: "match" saw no mismatch, the others saw no hit. An
  // empty list therefore gives true for "match" and false otherwise.
  return all;
}

}  // namespace Brantlow
