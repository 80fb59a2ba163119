// The platform's Windows Installer calls, shaped like msi.dll's. Internal to
// tamlib: declared once here, implemented in posix/installer.cpp (the product
// table of the registry store) and win32/installer.cpp (msi.dll).
#pragma once
#include <cstdint>

namespace Tamlib::Platform {

inline constexpr uint32_t kProductCodeBuffer = 39;  // 38 characters and the zero

// Each returns the Windows Installer result code: 0, 234 (more data), 259 (no
// more items), 1605 (unknown product), 1608 (unknown property), 87 (bad
// argument), ... as MsiEnumProductsW, MsiEnumRelatedProductsW and
// MsiGetProductInfoW do. `size` counts characters without the zero: on the
// way in the buffer's room including it, on the way out the value's length.
uint32_t MsiEnumProducts(uint32_t index, wchar_t* product);
uint32_t MsiEnumRelatedProducts(const wchar_t* upgrade_code, uint32_t reserved, uint32_t index, wchar_t* product);
uint32_t MsiGetProductInfo(const wchar_t* product, const wchar_t* property, wchar_t* buffer, uint32_t* size);

}  // namespace Tamlib::Platform
