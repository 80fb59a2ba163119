// Windows Installer queries over the platform's msi-like calls, the packed
// GUID form, and where each product property lives in the registry.
#include "tamlib/installer.h"

#include <algorithm>

#include "tamlib/error.h"
#include "tamlib/guid.h"
#include "tamlib/platform/installer_platform.h"
#include "tamlib/strings.h"

namespace Tamlib {
namespace {

// The enumeration ends only at 259 and skips indexes that fail otherwise; a
// service that never stops failing must not hang the setup, so a long run of
// failures ends it too.
constexpr int kMaxFailedIndexes = 256;

// The properties MsiGetProductInfo knows for an installed product, and the
// registry values Windows Installer keeps them in.
constexpr ProductPropertyPlace kProperties[] = {
    {L"ProductName", ProductPropertyKey::Products, L"ProductName"},
    {L"PackageCode", ProductPropertyKey::Products, L"PackageCode"},
    {L"Transforms", ProductPropertyKey::Products, L"Transforms"},
    {L"Language", ProductPropertyKey::Products, L"Language"},
    {L"AssignmentType", ProductPropertyKey::Products, L"Assignment"},
    {L"ProductIcon", ProductPropertyKey::Products, L"ProductIcon"},
    {L"InstanceType", ProductPropertyKey::Products, L"InstanceType"},
    {L"Version", ProductPropertyKey::Products, L"Version"},
    {L"AuthorizedLUAApp", ProductPropertyKey::Products, L"AuthorizedLUAApp"},
    {L"PackageName", ProductPropertyKey::SourceList, L"PackageName"},
    {L"InstalledProductName", ProductPropertyKey::InstallProperties, L"DisplayName"},
    {L"VersionString", ProductPropertyKey::InstallProperties, L"DisplayVersion"},
    {L"VersionMajor", ProductPropertyKey::InstallProperties, L"VersionMajor"},
    {L"VersionMinor", ProductPropertyKey::InstallProperties, L"VersionMinor"},
    {L"InstallLocation", ProductPropertyKey::InstallProperties, L"InstallLocation"},
    {L"InstallSource", ProductPropertyKey::InstallProperties, L"InstallSource"},
    {L"InstallDate", ProductPropertyKey::InstallProperties, L"InstallDate"},
    {L"Publisher", ProductPropertyKey::InstallProperties, L"Publisher"},
    {L"LocalPackage", ProductPropertyKey::InstallProperties, L"LocalPackage"},
    {L"HelpLink", ProductPropertyKey::InstallProperties, L"HelpLink"},
    {L"HelpTelephone", ProductPropertyKey::InstallProperties, L"HelpTelephone"},
    {L"URLInfoAbout", ProductPropertyKey::InstallProperties, L"URLInfoAbout"},
    {L"URLUpdateInfo", ProductPropertyKey::InstallProperties, L"URLUpdateInfo"},
    {L"ProductID", ProductPropertyKey::InstallProperties, L"ProductID"},
    {L"RegCompany", ProductPropertyKey::InstallProperties, L"RegCompany"},
    {L"RegOwner", ProductPropertyKey::InstallProperties, L"RegOwner"},
};

// Positions of the 32 digits of the text form, in packed order.
constexpr int kPackedOrder[32] = {
    8,  7,  6,  5,  4,  3,  2,  1,  13, 12, 11, 10, 18, 17, 16, 15,
    21, 20, 23, 22, 26, 25, 28, 27, 30, 29, 32, 31, 34, 33, 36, 35,
};

// Reads up to the first null or, if there is none, stops before the last slot, so an unterminated
// buffer is not overrun. The text is tested first because TextToGuid throws on a bad one; on
// false, guid keeps its value.
bool ReadProductCode(const wchar_t* buffer, Guid& guid) {
  const std::wstring text(buffer, std::find(buffer, buffer + Platform::kProductCodeBuffer - 1, L'\0'));
  if (!IsGuidText(text)) return false;
  guid = TextToGuid(text);
  return true;
}

}  // namespace

// Picks the 32 digits out of the text form, leaving out braces and dashes. The first three groups
// are reversed whole, the rest digit pair by digit pair: {12345678-9ABC-DEF0-1234-56789ABCDEF0}
// becomes 87654321CBA90FED21436587A9CBED0F.
std::wstring PackGuid(const Guid& guid) {
  const std::wstring text = GuidToText(guid);
  std::wstring packed;
  for (int at : kPackedOrder) packed += text[static_cast<size_t>(at)];
  return packed;
}

// Runs PackGuid's table backwards: packed digit i returns to text position kPackedOrder[i], so
// packed[0] lands at position 8. The length test must come first, since the loop reads exactly 32
// characters.
bool UnpackGuid(const std::wstring& packed, Guid& guid) {
  if (packed.size() != 32) return false;
  std::wstring text = L"{00000000-0000-0000-0000-000000000000}";
  for (size_t i = 0; i < 32; ++i) text[static_cast<size_t>(kPackedOrder[i])] = packed[i];
  // The template supplies braces and dashes, so only a character that is not a hexadecimal digit
  // can fail here.
  if (!IsGuidText(text)) return false;
  guid = TextToGuid(text);
  return true;
}

// The match is exact, case included. The result points into the constant table, so it stays valid
// and is not the caller's to free; an unknown name gives nullptr.
const ProductPropertyPlace* FindProductProperty(const std::wstring& property) {
  for (const ProductPropertyPlace& place : kProperties)
    if (property == place.property) return &place;
  return nullptr;
}

std::vector<Guid> EnumProducts() {
  std::vector<Guid> products;
  int failed = 0;
  for (uint32_t index = 0;; ++index) {
    wchar_t buffer[Platform::kProductCodeBuffer] = {};
    uint32_t result = Platform::MsiEnumProducts(index, buffer);
    if (result == Win32Error::NoMoreItems) break;
    Guid product;
    // A call that succeeds but delivers an unreadable code counts as a failed index too.
    if (result != 0 || !ReadProductCode(buffer, product)) {
      // The 256th failure in a row ends the loop, and the products found so far are still
      // returned.
      if (++failed >= kMaxFailedIndexes) break;
      continue;
    }
    // Only an unbroken run counts: 255 failures followed by one good product start again from
    // zero.
    failed = 0;
    products.push_back(product);
  }
  return products;
}

// Compares GUID values, so the case of their text plays no part. Each call enumerates anew; to
// test several products, call EnumProducts once and search its result.
bool IsProductInstalled(const Guid& product) {
  const std::vector<Guid> products = EnumProducts();
  return std::find(products.begin(), products.end(), product) != products.end();
}

// Stricter than EnumProducts: the first index that fails throws and the products gathered so far
// are lost. An upgrade code with no products gives an empty list.
std::vector<Guid> EnumRelatedProducts(const Guid& upgrade_code) {
  const std::wstring text = GuidToText(upgrade_code);
  std::vector<Guid> products;
  for (uint32_t index = 0;; ++index) {
    wchar_t buffer[Platform::kProductCodeBuffer] = {};
    uint32_t result = Platform::MsiEnumRelatedProducts(text.c_str(), 0, index, buffer);
    if (result == Win32Error::NoMoreItems) break;
    Guid product;
    // An unreadable code becomes an error here, so it reaches the throw below instead of being
    // skipped.
    if (result == 0 && !ReadProductCode(buffer, product)) result = Win32Error::BadConfiguration;
    if (result != 0) throw SystemError(static_cast<int32_t>(result), L"MsiEnumRelatedProducts (" + text + L")");
    products.push_back(product);
  }
  return products;
}

std::wstring GetProductInfo(const Guid& product, const std::wstring& property) {
  const std::wstring text = GuidToText(product);
  const std::wstring context = L"MsiGetProductInfo (" + text + L", " + property + L")";
  uint32_t size = 0;
  // The first call passes no buffer and only asks for the length, so MoreData is as good an answer
  // as success.
  uint32_t result = Platform::MsiGetProductInfo(text.c_str(), property.c_str(), nullptr, &size);
  if (result != 0 && result != Win32Error::MoreData) throw SystemError(static_cast<int32_t>(result), context);
  if (size == 0) return std::wstring();
  // The size leaves out the terminator: a value of 5 characters needs a buffer of 6, and length
  // goes in as 6 and should come back as 5.
  std::vector<wchar_t> buffer(size + 1, L'\0');
  uint32_t length = size + 1;
  result = Platform::MsiGetProductInfo(text.c_str(), property.c_str(), buffer.data(), &length);
  // MoreData is no longer accepted, so a value that grew between the two calls throws rather than
  // being cut short.
  if (result != 0) throw SystemError(static_cast<int32_t>(result), context);
  // A value that shrank meanwhile gives its new, shorter length; the cap at size keeps the spare
  // terminator slot out of the string.
  return std::wstring(buffer.data(), std::min<size_t>(length, size));
}

std::wstring GetProductName(const Guid& product) { return GetProductInfo(product, L"ProductName"); }
// Asks for VersionString, which the table above places in DisplayVersion, and not for the separate
// property called Version.
std::wstring GetProductVersion(const Guid& product) { return GetProductInfo(product, L"VersionString"); }

}  // namespace Tamlib
