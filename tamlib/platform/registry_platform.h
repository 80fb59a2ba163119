// The platform's registry calls, shaped like advapi32's so the portable layer
// keeps the byte-count rules and messages once. Internal to tamlib: declared
// once here, implemented in posix/registry.cpp and win32/registry.cpp.
#pragma once
#include <cstdint>
#include <string>

#include "tamlib/registry.h"

namespace Tamlib {

// Access masks as Windows defines them; the view flags of RegistryView are added.
inline constexpr uint32_t kKeyRead = 0x20019;     // KEY_READ
inline constexpr uint32_t kKeySetValue = 0x0002;  // KEY_SET_VALUE
inline constexpr uint32_t kKeyWrite = 0x20006;    // KEY_WRITE

namespace Platform {

using RegistryHandle = uintptr_t;

// Each returns a Windows error code (0 on success), as the advapi32 call it
// stands for: RegOpenKeyExW, RegCreateKeyExW (no class, non-volatile),
// RegQueryValueExW (no data pointer: type and size only; too small a buffer:
// 234 with the size needed), RegSetValueExW, RegDeleteValueW, RegCloseKey.
uint32_t OpenRegistryKey(RootKey root, const std::wstring& key, uint32_t access, RegistryHandle& handle);
uint32_t CreateRegistryKey(RootKey root, const std::wstring& key, uint32_t access, RegistryHandle& handle);
uint32_t QueryRegistryValue(RegistryHandle handle, const std::wstring& name, uint32_t& type, unsigned char* data,
                            uint32_t& size);
uint32_t SetRegistryValue(RegistryHandle handle, const std::wstring& name, uint32_t type,
                          const unsigned char* data, uint32_t size);
uint32_t DeleteRegistryValue(RegistryHandle handle, const std::wstring& name);
void CloseRegistryKey(RegistryHandle handle);

}  // namespace Platform
}  // namespace Tamlib
