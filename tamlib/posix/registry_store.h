// The Linux registry: a store file in regedit's export format, named by
// BRANTLOW_REGISTRY. The file is parsed once and the parse is shared while the
// file stays the same; every change re-reads it under the writers' lock and
// replaces it atomically, so a crash or a second writer never leaves half a
// store. The write API also serves the msiexec and wusa stand-ins and the
// tests. Paths here are whole store paths ("HKEY_LOCAL_MACHINE\\SOFTWARE\\..."),
// in the native tree: the 32-bit view and the merged classes root are applied
// by StorePaths only.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tamlib/registry.h"
#include "tamlib/strings.h"

namespace Tamlib {

struct RegistryValue {
  std::wstring name;  // empty: the key's default value ("@")
  uint32_t type = RegNone;
  Bytes data;         // as Windows keeps it: strings are UTF-16LE with their zeros
};

// Keys keep the file's order and spelling, and values the text they were
// read from, so that writing a store back changes only what was changed. Value
// data is decoded when asked for.
class RegistryStore {
 public:
  RegistryStore();

  // Reads an export: UTF-16LE with its mark and "Windows Registry Editor
  // Version 5.00", or UTF-8 and "REGEDIT4". Deletions ("[-key]", "name"=-)
  // apply in order. False with a message naming the line when it is not an
  // export; an empty file is an empty store.
  static bool Parse(const Bytes& file, RegistryStore& store, std::wstring& error);
  // The same over the file's text in UTF-16 units, from `start` (after a mark).
  static bool Parse(std::shared_ptr<const std::u16string> text, size_t start, RegistryStore& store,
                    std::wstring& error);
  // Always UTF-16LE, version 5.00, CRLF.
  Bytes Serialize() const;

  // A root, a listed key, or the parent of one. Invalid paths do not exist.
  bool KeyExists(const std::wstring& path) const;
  bool FindValue(const std::wstring& path, const std::wstring& name, RegistryValue& value) const;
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
  // empty pieces; empty when the root is unknown or a line break is in it.
  static std::wstring Canonical(const std::wstring& path);

 private:
  friend class StoreParser;
  struct Text {  // a piece of the file's text or of the store's own
    uint32_t offset = 0;
    uint32_t length : 31 = 0;
    uint32_t own : 1 = 0;  // in own_
  };
  struct Value {
    Text name;
    uint32_t type = RegNone;
    Text source;           // the value's lines in a version 5 file; empty once changed
    uint32_t data_at = 0;  // where its data starts in the file's text
    std::shared_ptr<const Bytes> bytes;  // the data, when it is not decoded from the file
  };
  struct Key {
    Text path;
    uint64_t hash = 0;
    uint32_t parent = 0;
    bool listed = false;  // a section of its own: written back even without values
    bool deleted = false;
    std::vector<uint32_t> children;
    std::vector<Value> values;
  };

  std::u16string_view View(const Text& text) const;
  Text AddOwnText(std::u16string_view text);
  uint32_t FindKey(std::u16string_view canonical) const;  // UINT32_MAX when absent
  uint32_t FindOrAddKey(std::u16string_view canonical, bool listed);
  const Value* FindValueOf(uint32_t key, std::u16string_view name) const;
  void PutValue(uint32_t key, Value value);
  bool DeleteValueOf(uint32_t key, std::u16string_view name);
  void DecodeAt(uint32_t type, uint32_t at, Bytes& out) const;
  bool Decode(const Value& value, RegistryValue& out) const;
  void Grow();

  std::shared_ptr<const std::u16string> file_;  // shared by copies: it never changes
  std::u16string own_;                          // names and paths the program added
  std::vector<Key> keys_;                       // file order; new keys at the end
  std::vector<uint32_t> slots_;                 // hash table of key index + 1
};

// The store file's path; empty when BRANTLOW_REGISTRY is unset.
std::string RegistryStoreFile();

// The store paths a key of a view reaches, in the order they are searched. On
// x64 and ia64 machines the default and 32-bit views of
// HKEY_LOCAL_MACHINE\SOFTWARE are its Wow6432Node subtree, as a 32-bit program
// sees them; elsewhere every view is the native tree. HKEY_CLASSES_ROOT is the
// user's Software\Classes over the machine's SOFTWARE\Classes (and a
// HKEY_CLASSES_ROOT section of a hand-written store). Empty when the root is
// unknown or the path cannot be stored.
std::vector<std::wstring> StorePaths(RootKey root, const std::wstring& key, uint32_t view);
// The first of them: where a key of any root but HKEY_CLASSES_ROOT lives.
std::wstring StorePath(RootKey root, const std::wstring& key, uint32_t view);

using StorePtr = std::shared_ptr<const RegistryStore>;

// Windows error codes: 0; 5 when the file cannot be read; 1009 when it is not
// a registry export. An unset variable or a missing file is an empty store.
// While the file keeps its identity (device, inode, size, modification time)
// the same parse is handed out.
uint32_t ReadRegistryStore(StorePtr& store);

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
