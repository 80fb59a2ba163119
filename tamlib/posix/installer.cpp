// The Windows Installer calls on Linux: the product table is the registry
// store's Windows Installer keys (native view), so a registry export of a real
// machine is also its product table. Result codes are msi.dll's.
#include <algorithm>
#include <cstring>
#include <mutex>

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
// in decimal, packed codes in the text form; other types are empty.
std::wstring ValueText(const RegistryValue& value, const ProductPropertyPlace& place) {
  const Bytes& d = value.data;
  if (value.type == RegDword && d.size() == 4) return std::to_wstring(ReadU32(d, 0));
  if (value.type != RegSz) return std::wstring();
  std::u16string units;
  for (size_t i = 0; i + 1 < d.size(); i += 2) {
    char16_t c = static_cast<char16_t>(d[i] | d[i + 1] << 8);
    if (c == 0) break;
    units.push_back(c);
  }
  std::wstring text = FromUtf16(units);
  Guid code;
  if (std::wcscmp(place.value_name, L"PackageCode") == 0 && UnpackGuid(text, code)) text = GuidToText(code);
  return text;
}

// The product keys of the store in one pass, kept while the store is the same.
uint32_t ProductList(std::vector<std::wstring>& packed) {
  static std::mutex mutex;
  static StorePtr listed;
  static std::vector<std::wstring> names;
  StorePtr store;
  if (uint32_t code = ReadRegistryStore(store)) return code;
  std::lock_guard<std::mutex> hold(mutex);
  if (store != listed) {
    names = store->SubkeyNames(Machine(kInstallerProductsKey));
    listed = store;
  }
  packed = names;
  return 0;
}

}  // namespace

uint32_t MsiEnumProducts(uint32_t index, wchar_t* product) {
  if (!product) return Win32Error::InvalidParameter;
  static thread_local std::vector<std::wstring> packed;
  if (index == 0 || index >= packed.size())
    if (uint32_t code = ProductList(packed)) return code;
  if (index >= packed.size()) return Win32Error::NoMoreItems;
  Guid guid;
  if (!UnpackGuid(packed[index], guid)) return Win32Error::BadConfiguration;
  WriteCode(guid, product);
  return 0;
}

uint32_t MsiEnumRelatedProducts(const wchar_t* upgrade_code, uint32_t reserved, uint32_t index, wchar_t* product) {
  Guid upgrade;
  if (!product || reserved != 0 || !ReadCode(upgrade_code, upgrade)) return Win32Error::InvalidParameter;
  StorePtr store;
  if (uint32_t code = ReadRegistryStore(store)) return code;
  // Windows Installer keeps the list in two places; an export may hold either.
  // As msi.dll, a listed product counts whether it is installed or not.
  std::vector<Guid> related;
  for (const wchar_t* place : {kInstallerUpgradeCodesKey, kInstallerClassesUpgradeCodesKey}) {
    for (const std::wstring& name : store->ValueNames(Machine(place) + L"\\" + PackGuid(upgrade))) {
      Guid code;
      if (UnpackGuid(name, code) && std::find(related.begin(), related.end(), code) == related.end())
        related.push_back(code);
    }
  }
  if (index >= related.size()) return Win32Error::NoMoreItems;
  WriteCode(related[index], product);
  return 0;
}

// In msi.dll's order: the property first (an unknown one is 1608 whatever the
// product), then the product (1605), then the key the property lives in.
uint32_t MsiGetProductInfo(const wchar_t* product, const wchar_t* property, wchar_t* buffer, uint32_t* size) {
  Guid guid;
  if (!ReadCode(product, guid) || !property || (buffer && !size)) return Win32Error::InvalidParameter;
  const ProductPropertyPlace* place = FindProductProperty(property);
  if (!place) return Win32Error::UnknownProperty;
  StorePtr store;
  if (uint32_t code = ReadRegistryStore(store)) return code;
  const std::wstring packed = PackGuid(guid);
  const std::wstring products_key = Machine(kInstallerProductsKey) + L"\\" + packed;
  if (!store->KeyExists(products_key)) return Win32Error::UnknownProduct;
  std::wstring key = products_key;
  if (place->key == ProductPropertyKey::InstallProperties) {
    key = Machine(kInstallerUserDataProductsKey) + L"\\" + packed + L"\\InstallProperties";
    if (!store->KeyExists(key)) return Win32Error::UnknownProperty;
  } else if (place->key == ProductPropertyKey::SourceList) {
    key = products_key + L"\\SourceList";
    if (!store->KeyExists(key)) return Win32Error::UnknownProduct;
  }
  RegistryValue value;
  const std::wstring text = store->FindValue(key, place->value_name, value) ? ValueText(value, *place) : L"";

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
