// The registry: root key names, existence tests, reading the three value types,
// and the one string value the reboot continuation writes and removes.
// Every operation opens its key, works and closes it again; nothing is cached.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace Tamlib {

enum class RootKey : uint32_t {
  ClassesRoot = 0x80000000,
  CurrentUser = 0x80000001,
  LocalMachine = 0x80000002,
  Users = 0x80000003,
  CurrentConfig = 0x80000005,
};

// Access-mask additions choosing the registry view.
enum RegistryView : uint32_t {
  ViewDefault = 0,
  View64 = 0x100,  // KEY_WOW64_64KEY
  View32 = 0x200,  // KEY_WOW64_32KEY
};

enum RegistryType : uint32_t {
  RegNone = 0, RegSz = 1, RegExpandSz = 2, RegBinary = 3, RegDword = 4, RegMultiSz = 7, RegQword = 11,
};

RootKey RootKeyFromName(const std::wstring& name);  // exact; "Unknown HKEY: " + name
std::wstring RootKeyName(RootKey root);

bool KeyOrValueExists(RootKey root, const std::wstring& key, const std::wstring& value, uint32_t view);
uint32_t GetValueType(RootKey root, const std::wstring& key, const std::wstring& value, uint32_t view);
std::wstring ReadStringValue(RootKey root, const std::wstring& key, const std::wstring& value, uint32_t view);
uint32_t ReadDwordNumber(RootKey root, const std::wstring& key, const std::wstring& value, uint32_t view);
std::vector<std::wstring> ReadMultiStringValue(RootKey root, const std::wstring& key,
                                               const std::wstring& value, uint32_t view);
// Always under HKEY_LOCAL_MACHINE, default view.
void SetStringValue(const std::wstring& key, const std::wstring& value, const std::wstring& text);
void DeleteValue(const std::wstring& key, const std::wstring& value);

// A text as the registry keeps string data: UTF-16LE bytes, optionally with
// the terminating zero.
std::vector<unsigned char> Utf16Bytes(const std::wstring& text, bool terminated = true);

}  // namespace Tamlib
