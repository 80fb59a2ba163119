// The registry calls on Linux, served by the store file's shared parse;
// writes go through the store's locked update.
#include <cstring>
#include <memory>

#include "tamlib/error.h"
#include "tamlib/platform/registry_platform.h"
#include "tamlib/posix/registry_store.h"

namespace Tamlib::Platform {
namespace {

// An open key: the parse it was opened in (nothing is re-read while it is
// open) and the store paths it stands for, searched in order.
struct OpenKey {
  StorePtr store;
  std::vector<std::wstring> paths;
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

// The paths of `all` that exist; empty when none does.
RegistryHandle Open(const StorePtr& store, const std::vector<std::wstring>& all) {
  auto key = std::make_unique<OpenKey>();
  key->store = store;
  for (const std::wstring& path : all)
    if (store->KeyExists(path)) key->paths.push_back(path);
  if (key->paths.empty()) return 0;
  return reinterpret_cast<RegistryHandle>(key.release());
}

// The path a change goes to: the first that exists, else the machine's.
std::wstring WritePath(const OpenKey& key) { return key.paths.front(); }

}  // namespace

uint32_t OpenRegistryKey(RootKey root, const std::wstring& key, uint32_t access, RegistryHandle& handle) {
  if (!KnownRoot(root)) return Win32Error::InvalidHandle;
  const std::vector<std::wstring> paths = StorePaths(root, key, access & kViewFlags);
  if (paths.empty()) return kBadPathname;
  // Without a store file nothing may be written anywhere.
  const bool writes = (access & ~kKeyRead & ~kViewFlags) != 0;
  if (writes && RegistryStoreFile().empty()) return Win32Error::AccessDenied;
  StorePtr store;
  if (uint32_t code = ReadRegistryStore(store)) return code;
  handle = Open(store, paths);
  return handle ? 0 : Win32Error::FileNotFound;
}

uint32_t CreateRegistryKey(RootKey root, const std::wstring& key, uint32_t access, RegistryHandle& handle) {
  if (!KnownRoot(root)) return Win32Error::InvalidHandle;
  const std::vector<std::wstring> paths = StorePaths(root, key, access & kViewFlags);
  if (paths.empty()) return kBadPathname;
  // A new classes key is the machine's.
  const std::wstring create = root == RootKey::ClassesRoot ? paths[1] : paths[0];
  uint32_t code = UpdateRegistryStore([&](RegistryStore& store) {
    for (const std::wstring& path : paths)
      if (store.KeyExists(path)) return false;
    return store.CreateKey(create);
  });
  if (code != 0) return code;
  StorePtr store;
  if ((code = ReadRegistryStore(store))) return code;
  handle = Open(store, paths);
  return handle ? 0 : Win32Error::FileNotFound;
}

uint32_t QueryRegistryValue(RegistryHandle handle, const std::wstring& name, uint32_t& type, unsigned char* data,
                            uint32_t& size) {
  if (!handle) return Win32Error::InvalidHandle;
  const OpenKey& key = *Of(handle);
  RegistryValue value;
  for (const std::wstring& path : key.paths) {
    if (!key.store->FindValue(path, name, value)) continue;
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
  const std::wstring path = WritePath(*Of(handle));
  RegistryValue value{name, type, Bytes(data, data + size)};
  return UpdateRegistryStore([&](RegistryStore& store) { return store.SetValue(path, value); });
}

uint32_t DeleteRegistryValue(RegistryHandle handle, const std::wstring& name) {
  if (!handle) return Win32Error::InvalidHandle;
  const std::wstring path = WritePath(*Of(handle));
  bool found = false;
  uint32_t code = UpdateRegistryStore([&](RegistryStore& store) {
    found = store.DeleteValue(path, name);
    return found;
  });
  return code != 0 ? code : found ? 0 : Win32Error::FileNotFound;
}

void CloseRegistryKey(RegistryHandle handle) { delete Of(handle); }

}  // namespace Tamlib::Platform
