// Windows Installer queries: installed products, related products of an upgrade
// code, product properties.
#pragma once
#include <string>
#include <vector>

#include "tamlib/guid.h"

namespace Tamlib {

std::vector<Guid> EnumProducts();
bool IsProductInstalled(const Guid& product);
std::vector<Guid> EnumRelatedProducts(const Guid& upgrade_code);
std::wstring GetProductInfo(const Guid& product, const std::wstring& property);
std::wstring GetProductName(const Guid& product);
std::wstring GetProductVersion(const Guid& product);

// Where Windows Installer records per-machine products, under
// HKEY_LOCAL_MACHINE in the native view: the Linux product table reads these
// keys and its msiexec stand-in writes them.
//   Products\<packed product>                 ProductName and the advertised properties
//   UserData\S-1-5-18\Products\<packed>\InstallProperties   the install properties
//   UpgradeCodes\<packed upgrade code>        one value named after each related product
//     (kept both under Classes\Installer and under CurrentVersion\Installer)
inline constexpr wchar_t kInstallerProductsKey[] = L"SOFTWARE\\Classes\\Installer\\Products";
inline constexpr wchar_t kInstallerClassesUpgradeCodesKey[] = L"SOFTWARE\\Classes\\Installer\\UpgradeCodes";
inline constexpr wchar_t kInstallerUpgradeCodesKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UpgradeCodes";
inline constexpr wchar_t kInstallerUserDataProductsKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18\\Products";

// The packed form those keys use: the 32 hex digits without braces and
// hyphens, the first 8, the next 4 and the next 4 reversed, then the two digits
// of each remaining pair swapped. Upper-case digits.
std::wstring PackGuid(const Guid& guid);
// False when `packed` is not 32 hex digits.
bool UnpackGuid(const std::wstring& packed, Guid& guid);

// Where a product property lives: which of the keys above, under which value
// name. Null for a property Windows Installer does not know.
enum class ProductPropertyKey { Products, InstallProperties, SourceList };
struct ProductPropertyPlace {
  const wchar_t* property;
  ProductPropertyKey key;
  const wchar_t* value_name;
};
const ProductPropertyPlace* FindProductProperty(const std::wstring& property);

}  // namespace Tamlib
