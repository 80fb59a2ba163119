// The registry calls on Linux, served by the store file. Opening a key takes
// a snapshot of its values (nothing is kept between operations); writes go
// through the store's locked update.
#include <cstring>

#include "tamlib/error.h"
#include "tamlib/platform/registry_platform.h"
#include "tamlib/posix/registry_store.h"

namespace Tamlib::Platform {
namespace {

struct OpenKey {
  std::wstring path;  // store path, view applied
  std::vector<RegistryValue> values;
};

OpenKey* Of(RegistryHandle handle) { return reinterpret_cast<OpenKey*>(handle); }

constexpr uint32_t kBadPathname = 161;  // ERROR_BAD_PATHNAME
constexpr uint32_t kViewFlags = View32 | View64;

bool KnownRoot(RootKey root) {
  switch (root) {
    case RootKey::ClassesRoot: case RootKey::CurrentUser: case RootKey::LocalMachine:
    case RootKey::Users: case RootKey::CurrentConfig:
      return true;
  }
  return false;
}

uint32_t Snapshot(const RegistryStore& store, const std::wstring& path, RegistryHandle& handle) {
  auto* key = new OpenKey{path, {}};
  for (const std::wstring& name : store.ValueNames(path)) key->values.push_back(*store.FindValue(path, name));
  handle = reinterpret_cast<RegistryHandle>(key);
  return 0;
}

}  // namespace

uint32_t OpenRegistryKey(RootKey root, const std::wstring& key, uint32_t access, RegistryHandle& handle) {
  if (!KnownRoot(root)) return Win32Error::InvalidHandle;
  const std::wstring path = StorePath(root, key, access & kViewFlags);
  if (path.empty()) return kBadPathname;
  // Without a store file nothing may be written anywhere.
  const bool writes = (access & ~kKeyRead & ~kViewFlags) != 0;
  if (writes && RegistryStoreFile().empty()) return Win32Error::AccessDenied;
  RegistryStore store;
  if (uint32_t code = ReadRegistryStore(store)) return code;
  if (!store.KeyExists(path)) return Win32Error::FileNotFound;
  return Snapshot(store, path, handle);
}

uint32_t CreateRegistryKey(RootKey root, const std::wstring& key, uint32_t access, RegistryHandle& handle) {
  if (!KnownRoot(root)) return Win32Error::InvalidHandle;
  const std::wstring path = StorePath(root, key, access & kViewFlags);
  if (path.empty()) return kBadPathname;
  RegistryStore created;
  uint32_t code = UpdateRegistryStore([&](RegistryStore& store) {
    bool changed = !store.KeyExists(path) && store.CreateKey(path);
    created = store;
    return changed;
  });
  if (code != 0) return code;
  return Snapshot(created, path, handle);
}

uint32_t QueryRegistryValue(RegistryHandle handle, const std::wstring& name, uint32_t& type, unsigned char* data,
                            uint32_t& size) {
  if (!handle) return Win32Error::InvalidHandle;
  for (const RegistryValue& value : Of(handle)->values) {
    if (!EqualsIgnoreCase(value.name, name)) continue;
    type = value.type;
    const auto needed = static_cast<uint32_t>(value.data.size());
    if (data && size < needed) {
      size = needed;
      return Win32Error::MoreData;
    }
    if (data && needed) std::memcpy(data, value.data.data(), needed);
    size = needed;
    return 0;
  }
  return Win32Error::FileNotFound;
}

uint32_t SetRegistryValue(RegistryHandle handle, const std::wstring& name, uint32_t type, const unsigned char* data,
                          uint32_t size) {
  if (!handle) return Win32Error::InvalidHandle;
  if (name.find_first_of(L"\r\n") != std::wstring::npos) return Win32Error::InvalidParameter;  // not storable
  OpenKey& key = *Of(handle);
  RegistryValue value{name, type, Bytes(data, data + size)};
  return UpdateRegistryStore([&](RegistryStore& store) { return store.SetValue(key.path, value); });
}

uint32_t DeleteRegistryValue(RegistryHandle handle, const std::wstring& name) {
  if (!handle) return Win32Error::InvalidHandle;
  bool found = false;
  uint32_t code = UpdateRegistryStore([&](RegistryStore& store) {
    found = store.DeleteValue(Of(handle)->path, name);
    return found;
  });
  return code != 0 ? code : found ? 0 : Win32Error::FileNotFound;
}

void CloseRegistryKey(RegistryHandle handle) { delete Of(handle); }

}  // namespace Tamlib::Platform
