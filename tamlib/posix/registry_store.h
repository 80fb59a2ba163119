// The Linux registry: a store file in regedit's export format, named by
// BRANTLOW_REGISTRY. Reads take the file as it is; every change re-reads it
// under the writers' lock and replaces it atomically, so a crash or a second
// writer never leaves half a store. The write API also serves the msiexec and
// wusa stand-ins and the tests. Paths here are whole store paths
// ("HKEY_LOCAL_MACHINE\\SOFTWARE\\..."), in the native tree: the 32-bit view is
// applied by StorePath only.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tamlib/registry.h"
#include "tamlib/strings.h"

namespace Tamlib {

struct RegistryValue {
  std::wstring name;  // empty: the key's default value ("@")
  uint32_t type = RegNone;
  Bytes data;         // as Windows keeps it: strings are UTF-16LE with their zeros
};

struct RegistryStoreKey {
  std::wstring path;  // the spelling first seen; lookups ignore letter case
  std::vector<RegistryValue> values;
  const RegistryValue* Find(const std::wstring& name) const;
};

class RegistryStore {
 public:
  // Reads an export: UTF-16LE with its mark and "Windows Registry Editor
  // Version 5.00", or UTF-8 and "REGEDIT4". Deletions ("[-key]", "name"=-)
  // apply in order. False with a message naming the line when it is not an
  // export; an empty file is an empty store.
  static bool Parse(const Bytes& file, RegistryStore& store, std::wstring& error);
  // Always UTF-16LE, version 5.00, CRLF, keys parent first.
  Bytes Serialize() const;

  // A root, a listed key, or the parent of a listed one. Invalid paths do not exist.
  bool KeyExists(const std::wstring& path) const;
  const RegistryValue* FindValue(const std::wstring& path, const std::wstring& name) const;
  // Names of the direct subkeys and of the values, in store order.
  std::vector<std::wstring> SubkeyNames(const std::wstring& path) const;
  std::vector<std::wstring> ValueNames(const std::wstring& path) const;

  // Each is false (and changes nothing) for an invalid path or a value name
  // with a line break, or when there was nothing to create or delete.
  bool CreateKey(const std::wstring& path);
  bool SetValue(const std::wstring& path, RegistryValue value);
  bool DeleteValue(const std::wstring& path, const std::wstring& name);
  bool DeleteKey(const std::wstring& path);  // with its subkeys

  // The path with its root spelled in full ("HKLM" too is accepted) and no
  // empty pieces; empty when the root is unknown, a piece is empty or a line
  // break is in it.
  static std::wstring Canonical(const std::wstring& path);

 private:
  RegistryStoreKey* Find(const std::wstring& canonical);
  std::map<std::wstring, RegistryStoreKey> keys_;  // by upper-case path
};

// The store file's path; empty when BRANTLOW_REGISTRY is unset.
std::string RegistryStoreFile();

// The store path a key of a view reaches. On x64 and ia64 machines the default
// and 32-bit views of HKEY_LOCAL_MACHINE\SOFTWARE are its Wow6432Node subtree,
// as a 32-bit program sees them; elsewhere every view is the native tree.
// Empty when the key path is invalid (an empty piece).
std::wstring StorePath(RootKey root, const std::wstring& key, uint32_t view);

// Windows error codes: 0; 5 when the file cannot be read; 1009 when it is not
// a registry export. An unset variable or a missing file is an empty store.
uint32_t ReadRegistryStore(RegistryStore& store);

// Applies `change` to the current store under the writers' lock; when it
// reports a change, replaces the file atomically (temp file, fsync, rename).
// 5 (access denied) when BRANTLOW_REGISTRY is unset; a store that cannot be
// read is never overwritten.
uint32_t UpdateRegistryStore(const std::function<bool(RegistryStore&)>& change);

// The write API for stand-ins and tests: each throws the failed-system-call
// error naming the path when the store cannot be changed.
void StoreCreateKey(const std::wstring& path);
void StoreSetValue(const std::wstring& path, const std::wstring& name, uint32_t type, const Bytes& data);
void StoreSetString(const std::wstring& path, const std::wstring& name, const std::wstring& text,
                    uint32_t type = RegSz);  // with its terminating zero
void StoreSetDword(const std::wstring& path, const std::wstring& name, uint32_t value);
void StoreSetMultiString(const std::wstring& path, const std::wstring& name, const std::vector<std::wstring>& strings);
void StoreDeleteValue(const std::wstring& path, const std::wstring& name);  // a missing value is no error
void StoreDeleteKey(const std::wstring& path);                              // nor a missing key

}  // namespace Tamlib
