// The registry calls on Windows: advapi32, with the caller's view flags.
#include <windows.h>

#include "tamlib/platform/registry_platform.h"

namespace Tamlib::Platform {
namespace {

// The predefined handles are sign-extended in a 64-bit process.
HKEY Root(RootKey root) {
  // The step through int32_t makes the widening copy the top bit: 0x80000002 becomes
  // 0xFFFFFFFF80000002. Straight from uint32_t it would be filled with zeros and name no
  // predefined key.
  return reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<int32_t>(static_cast<uint32_t>(root))));
}
HKEY Of(RegistryHandle handle) { return reinterpret_cast<HKEY>(handle); }

}  // namespace

uint32_t OpenRegistryKey(RootKey root, const std::wstring& key, uint32_t access, RegistryHandle& handle) {
  HKEY opened = nullptr;
  LONG result = RegOpenKeyExW(Root(root), key.c_str(), 0, access, &opened);
  // On failure the caller's handle keeps its old value. An opened key has to go to
  // CloseRegistryKey.
  if (result == ERROR_SUCCESS) handle = reinterpret_cast<RegistryHandle>(opened);
  return static_cast<uint32_t>(result);
}

uint32_t CreateRegistryKey(RootKey root, const std::wstring& key, uint32_t access, RegistryHandle& handle) {
  HKEY created = nullptr;
  // Opens the key if it already exists and creates missing parent keys as well; which of these
  // happened is not asked for.
  LONG result = RegCreateKeyExW(Root(root), key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                                &created, nullptr);
  if (result == ERROR_SUCCESS) handle = reinterpret_cast<RegistryHandle>(created);
  return static_cast<uint32_t>(result);
}

uint32_t QueryRegistryValue(RegistryHandle handle, const std::wstring& name, uint32_t& type, unsigned char* data,
                            uint32_t& size) {
  // The size goes in as the room in data and comes out as the bytes stored or needed, so a call
  // with null data asks for the size alone.
  DWORD value_type = REG_NONE, value_size = size;
  LONG result = RegQueryValueExW(Of(handle), name.c_str(), nullptr, &value_type, data, &value_size);
  type = value_type;
  size = value_size;
  return static_cast<uint32_t>(result);
}

uint32_t SetRegistryValue(RegistryHandle handle, const std::wstring& name, uint32_t type, const unsigned char* data,
                          uint32_t size) {
  // The size is in bytes, and for string types it includes the terminating null.
  return static_cast<uint32_t>(RegSetValueExW(Of(handle), name.c_str(), 0, type, data, size));
}

uint32_t DeleteRegistryValue(RegistryHandle handle, const std::wstring& name) {
  return static_cast<uint32_t>(RegDeleteValueW(Of(handle), name.c_str()));
}

void CloseRegistryKey(RegistryHandle handle) { RegCloseKey(Of(handle)); }

}  // namespace Tamlib::Platform
