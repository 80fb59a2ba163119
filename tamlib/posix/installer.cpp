// The Windows Installer calls on Linux: the product table is the registry
// store's Windows Installer keys (native view), so a registry export of a real
// machine is also its product table. Result codes are msi.dll's.
#include <cstring>

#include "tamlib/bytes.h"
#include "tamlib/error.h"
#include "tamlib/guid.h"
#include "tamlib/installer.h"
#include "tamlib/platform/installer_platform.h"
#include "tamlib/posix/registry_store.h"

namespace Tamlib::Platform {
namespace {

std::wstring Machine(const wchar_t* key) { return L"HKEY_LOCAL_MACHINE\\" + std::wstring(key); }

bool ReadCode(const wchar_t* text, Guid& guid) {
  if (!text || !IsGuidText(text)) return false;
  guid = TextToGuid(text);
  return true;
}

void WriteCode(const Guid& guid, wchar_t* buffer) {
  const std::wstring text = GuidToText(guid);
  std::wmemcpy(buffer, text.c_str(), text.size() + 1);
}

// A value's text as msi.dll gives it: strings up to their first zero, numbers
// in decimal, packed codes in the text form.
uint32_t ValueText(const RegistryValue* value, const ProductPropertyPlace& place, std::wstring& text) {
  text.clear();
  if (!value) return 0;  // a known property that was never recorded is empty
  const Bytes& d = value->data;
  if (value->type == RegDword && d.size() == 4) {
    text = std::to_wstring(ReadU32(d, 0));
    return 0;
  }
  if (value->type != RegSz && value->type != RegExpandSz) return Win32Error::BadConfiguration;
  std::u16string units;
  for (size_t i = 0; i + 1 < d.size(); i += 2) {
    char16_t c = static_cast<char16_t>(d[i] | d[i + 1] << 8);
    if (c == 0) break;
    units.push_back(c);
  }
  text = FromUtf16(units);
  Guid code;
  if (std::wcscmp(place.value_name, L"PackageCode") == 0 && UnpackGuid(text, code)) text = GuidToText(code);
  return 0;
}

}  // namespace

uint32_t MsiEnumProducts(uint32_t index, wchar_t* product) {
  if (!product) return Win32Error::InvalidParameter;
  RegistryStore store;
  if (uint32_t code = ReadRegistryStore(store)) return code;
  const std::vector<std::wstring> packed = store.SubkeyNames(Machine(kInstallerProductsKey));
  if (index >= packed.size()) return Win32Error::NoMoreItems;
  Guid guid;
  if (!UnpackGuid(packed[index], guid)) return Win32Error::BadConfiguration;
  WriteCode(guid, product);
  return 0;
}

uint32_t MsiEnumRelatedProducts(const wchar_t* upgrade_code, uint32_t reserved, uint32_t index, wchar_t* product) {
  Guid upgrade;
  if (!product || reserved != 0 || !ReadCode(upgrade_code, upgrade)) return Win32Error::InvalidParameter;
  RegistryStore store;
  if (uint32_t code = ReadRegistryStore(store)) return code;
  // Only products that are installed count, as msi.dll lists them.
  const std::wstring key = Machine(kInstallerUpgradeCodesKey) + L"\\" + PackGuid(upgrade);
  uint32_t position = 0;
  for (const std::wstring& name : store.ValueNames(key)) {
    Guid related;
    if (!UnpackGuid(name, related) ||
        !store.KeyExists(Machine(kInstallerProductsKey) + L"\\" + PackGuid(related)))
      continue;
    if (position++ == index) {
      WriteCode(related, product);
      return 0;
    }
  }
  return Win32Error::NoMoreItems;
}

uint32_t MsiGetProductInfo(const wchar_t* product, const wchar_t* property, wchar_t* buffer, uint32_t* size) {
  Guid guid;
  if (!ReadCode(product, guid) || !property || (buffer && !size)) return Win32Error::InvalidParameter;
  RegistryStore store;
  if (uint32_t code = ReadRegistryStore(store)) return code;
  const std::wstring packed = PackGuid(guid);
  const std::wstring products_key = Machine(kInstallerProductsKey) + L"\\" + packed;
  if (!store.KeyExists(products_key)) return Win32Error::UnknownProduct;
  const ProductPropertyPlace* place = FindProductProperty(property);
  if (!place) return Win32Error::UnknownProperty;
  std::wstring key = products_key;
  if (place->key == ProductPropertyKey::InstallProperties)
    key = Machine(kInstallerUserDataProductsKey) + L"\\" + packed + L"\\InstallProperties";
  else if (place->key == ProductPropertyKey::SourceList)
    key = products_key + L"\\SourceList";
  std::wstring text;
  if (uint32_t code = ValueText(store.FindValue(key, place->value_name), *place, text)) return code;

  const auto length = static_cast<uint32_t>(text.size());
  if (!buffer) {
    if (size) *size = length;
    return 0;
  }
  if (*size <= length) {
    if (*size > 0) {
      std::wmemcpy(buffer, text.c_str(), *size - 1);
      buffer[*size - 1] = L'\0';
    }
    *size = length;
    return Win32Error::MoreData;
  }
  std::wmemcpy(buffer, text.c_str(), length + 1);
  *size = length;
  return 0;
}

}  // namespace Tamlib::Platform
