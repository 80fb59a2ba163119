// Windows Installer queries: installed products, related products of an upgrade
// code, product properties.
#pragma once
#include <string>
#include <vector>

#include "tamlib/process.h"

namespace Tamlib {

std::vector<Guid> EnumProducts();
bool IsProductInstalled(const Guid& product);
std::vector<Guid> EnumRelatedProducts(const Guid& upgrade_code);
std::wstring GetProductInfo(const Guid& product, const std::wstring& property);
std::wstring GetProductName(const Guid& product);
std::wstring GetProductVersion(const Guid& product);

}  // namespace Tamlib
