// The Windows Installer calls on Windows: msi.dll, loaded at run time from the
// system directory. A system without Windows Installer has no products, so its
// absence answers as an empty product database.
#include <windows.h>

#include "tamlib/platform/installer_platform.h"
#include "tamlib/win32/system_library.h"

namespace Tamlib::Platform {
namespace {

using EnumProductsFunction = UINT(WINAPI*)(DWORD, LPWSTR);
using EnumRelatedFunction = UINT(WINAPI*)(LPCWSTR, DWORD, DWORD, LPWSTR);
using ProductInfoFunction = UINT(WINAPI*)(LPCWSTR, LPCWSTR, LPWSTR, LPDWORD);

struct MsiDll {
  EnumProductsFunction enum_products = nullptr;
  EnumRelatedFunction enum_related = nullptr;
  ProductInfoFunction product_info = nullptr;
};

// The library is loaded on the first call and the table kept for the life of the process. The
// module is not freed, because the stored pointers lead into it. An export that is not found
// leaves its own pointer null, so each wrapper tests the one it uses.
const MsiDll& Dll() {
  static const MsiDll dll = [] {
    MsiDll d;
    if (HMODULE module = LoadSystemLibrary(L"msi.dll")) {
      d.enum_products = reinterpret_cast<EnumProductsFunction>(
          reinterpret_cast<void*>(GetProcAddress(module, "MsiEnumProductsW")));
      d.enum_related = reinterpret_cast<EnumRelatedFunction>(
          reinterpret_cast<void*>(GetProcAddress(module, "MsiEnumRelatedProductsW")));
      d.product_info = reinterpret_cast<ProductInfoFunction>(
          reinterpret_cast<void*>(GetProcAddress(module, "MsiGetProductInfoW")));
    }
    return d;
  }();
  return dll;
}

}  // namespace

uint32_t MsiEnumProducts(uint32_t index, wchar_t* product) {
  // Callers count `index` up from 0 until this code appears, so without the library their loop
  // ends at once.
  if (!Dll().enum_products) return ERROR_NO_MORE_ITEMS;
  return Dll().enum_products(index, product);
}

uint32_t MsiEnumRelatedProducts(const wchar_t* upgrade_code, uint32_t reserved, uint32_t index, wchar_t* product) {
  if (!Dll().enum_related) return ERROR_NO_MORE_ITEMS;
  return Dll().enum_related(upgrade_code, reserved, index, product);
}

uint32_t MsiGetProductInfo(const wchar_t* product, const wchar_t* property, wchar_t* buffer, uint32_t* size) {
  if (!Dll().product_info) return ERROR_UNKNOWN_PRODUCT;
  // DWORD and uint32_t are different types on Windows, so the size travels through a local copy
  // instead of a pointer cast.
  DWORD length = size ? *size : 0;
  UINT result = Dll().product_info(product, property, buffer, size ? &length : nullptr);
  // Copied back on failure too: when the buffer is too small, the call reports the length it needs
  // here. That length leaves out the terminator, while the size passed in counts it.
  if (size) *size = length;
  return result;
}

}  // namespace Tamlib::Platform
