// The registry operations: root names, the existence test, the three readers
// and the one writer, with their byte-count rules and messages. The platform
// part only opens keys and moves bytes (registry_platform.h).
#include "tamlib/registry.h"

#include <algorithm>
#include <vector>

#include "tamlib/bytes.h"
#include "tamlib/error.h"
#include "tamlib/platform/registry_platform.h"
#include "tamlib/strings.h"

namespace Tamlib {
namespace {

// Reads, checks, writes and deletes registry values through Platform calls, whose nonzero result
// codes Fail turns into exceptions naming the path. Each operation opens its own Key, which closes
// itself even when an exception leaves the function. The readers ask for type and size before
// fetching data; both string readers share ReadStringUnits and differ in the types they accept and
// in how they cut up the units. Reading takes any listed root and a view, while SetStringValue and
// DeleteValue work under HKEY_LOCAL_MACHINE only.
struct RootName {
  const wchar_t* name;
  RootKey root;
};

// Table order decides which name a handle gets.
constexpr RootName kRoots[] = {
    {L"HKEY_LOCAL_MACHINE", RootKey::LocalMachine}, {L"HKEY_CURRENT_USER", RootKey::CurrentUser},
    {L"HKEY_CURRENT_CONFIG", RootKey::CurrentConfig}, {L"HKEY_CLASSES_ROOT", RootKey::ClassesRoot},
    {L"HKEY_USERS", RootKey::Users},
};

// An open key, closed on every way out.
class Key {
 public:
  Key() = default;
  ~Key() {
    // Zero stands for no open key, so a Key that was never opened closes nothing.
    if (handle_) Platform::CloseRegistryKey(handle_);
  }
  // A copy would close the same handle a second time.
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;

  uint32_t Open(RootKey root, const std::wstring& key, uint32_t access) {
    return Platform::OpenRegistryKey(root, key, access, handle_);
  }
  uint32_t Create(RootKey root, const std::wstring& key, uint32_t access) {
    return Platform::CreateRegistryKey(root, key, access, handle_);
  }
  uint32_t QuerySize(const std::wstring& name, uint32_t& type, uint32_t& size) const {
    // With no buffer and a size of 0, the query asks only for the type and the byte count.
    size = 0;
    return Platform::QueryRegistryValue(handle_, name, type, nullptr, size);
  }
  // Reads into a buffer of `capacity` bytes; `data` keeps what was returned.
  uint32_t QueryData(const std::wstring& name, uint32_t capacity, Bytes& data) const {
    data.assign(capacity, 0);
    uint32_t type = RegNone, size = capacity;
    uint32_t result = Platform::QueryRegistryValue(handle_, name, type, data.data(), size);
    // The query replaces size with its own count, which can exceed capacity if the value grew
    // since QuerySize. The cap keeps resize from adding bytes that were never read. This happens
    // on failure too, so callers check the result before using data.
    data.resize(std::min(size, capacity));
    return result;
  }
  Platform::RegistryHandle Handle() const { return handle_; }

 private:
  Platform::RegistryHandle handle_ = 0;
};

std::wstring KeyPath(RootKey root, const std::wstring& key) { return RootKeyName(root) + L"\\" + key; }
std::wstring ValuePath(RootKey root, const std::wstring& key, const std::wstring& name) {
  return KeyPath(root, key) + L"\\" + name;
}

// Being noreturn lets KeyOrValueExists end on this call without a return value.
[[noreturn]] void Fail(uint32_t code, const std::wstring& context) {
  throw SystemError(static_cast<int32_t>(code), context);
}

// UTF-16 units of little-endian bytes; an odd last byte is left out.
std::u16string Units(const Bytes& data, size_t count) {
  std::u16string units;
  // The data can be shorter than the earlier size promised, so the count is cut to the whole units
  // present.
  count = std::min(count, data.size() / 2);
  units.reserve(count);
  for (size_t i = 0; i < count; ++i)
    units.push_back(static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8));
  return units;
}

// The buffer holds size/2 characters; an odd byte count gets room for its last
// byte too, so the read neither overflows nor fails on it.
uint32_t BufferBytes(uint32_t size) { return size + (size & 1); }

// The string readers' common part: open, check the type, read the data and
// keep its first (size - 1) / 2 characters.
std::u16string ReadStringUnits(RootKey root, const std::wstring& key, const std::wstring& value, uint32_t view,
                               bool multi) {
  Key handle;
  uint32_t result = handle.Open(root, key, kKeyRead | view);
  if (result != 0) Fail(result, L"Error opening " + KeyPath(root, key));
  const std::wstring path = ValuePath(root, key, value);
  uint32_t type = RegNone, size = 0;
  result = handle.QuerySize(value, type, size);
  if (result != 0) Fail(result, L"Error quering '" + path + L"' value size");
  // An expandable string is accepted as a plain one, and its variables are returned unexpanded.
  if (multi ? type != RegMultiSz : type != RegSz && type != RegExpandSz)
    throw Error(L"Error quering '" + path + L"' value, unexpected type " + std::to_wstring(type));
  // This must come before the subtraction below: size is unsigned, so 0 - 1 would wrap to a huge
  // count.
  if (size == 0) return std::u16string();
  Bytes data;
  result = handle.QueryData(value, BufferBytes(size), data);
  if (result != 0) Fail(result, L"Error quering '" + path + L"' value data");
  // "ab" with its terminator is 6 bytes, and (6 - 1) / 2 = 2 characters. An odd 5 bytes also give
  // 2. A list of "a" and "b" takes 10 bytes and gives 4 units, keeping the zero after each string
  // but not the closing one.
  return Units(data, (size - 1) / 2);
}

}  // namespace

RootKey RootKeyFromName(const std::wstring& name) {
  // The comparison is exact: short forms and other letter case end in the exception.
  for (const RootName& entry : kRoots)
    if (name == entry.name) return entry.root;
  throw Error(L"Unknown HKEY: " + name);
}

std::wstring RootKeyName(RootKey root) {
  for (const RootName& entry : kRoots)
    if (entry.root == root) return entry.name;
  throw Error(L"Unknown HKEY: " + std::to_wstring(static_cast<uint32_t>(root)));
}

bool KeyOrValueExists(RootKey root, const std::wstring& key, const std::wstring& value, uint32_t view) {
  Key handle;
  uint32_t result = handle.Open(root, key, kKeyRead | view);
  // Only a missing key counts as an answer; other failures, such as denied access, throw so that
  // they are not mistaken for absence.
  if (result == Win32Error::FileNotFound) return false;
  if (result != 0) Fail(result, L"Error checking whether '" + KeyPath(root, key) + L"' exists");
  // An empty value name asks about the key alone, so the default value cannot be tested here.
  if (value.empty()) return true;
  uint32_t type = RegNone, size = 0;
  result = handle.QuerySize(value, type, size);
  // A complaint about the buffer still proves that the value is there.
  if (result == 0 || result == Win32Error::InsufficientBuffer) return true;
  if (result == Win32Error::FileNotFound) return false;
  Fail(result, L"Error checking whether '" + ValuePath(root, key, value) + L"' exists");
}

uint32_t GetValueType(RootKey root, const std::wstring& key, const std::wstring& value, uint32_t view) {
  Key handle;
  uint32_t result = handle.Open(root, key, kKeyRead | view);
  if (result != 0) Fail(result, L"Error opening " + KeyPath(root, key));
  uint32_t type = RegNone, size = 0;
  result = handle.QuerySize(value, type, size);
  if (result != 0) Fail(result, L"Error quering '" + ValuePath(root, key, value) + L"'");
  return type;
}

std::wstring ReadStringValue(RootKey root, const std::wstring& key, const std::wstring& value, uint32_t view) {
  // The data is taken to end with one terminating zero, which is dropped.
  return FromUtf16(ReadStringUnits(root, key, value, view, false));
}

uint32_t ReadDwordNumber(RootKey root, const std::wstring& key, const std::wstring& value, uint32_t view) {
  Key handle;
  uint32_t result = handle.Open(root, key, kKeyRead | view);
  if (result != 0) Fail(result, L"Error opening '" + KeyPath(root, key) + L"'");
  const std::wstring path = ValuePath(root, key, value);
  uint32_t type = RegNone, size = 0;
  result = handle.QuerySize(value, type, size);
  if (result != 0) Fail(result, L"Error quering '" + path + L"' size");
  // Checking both type and size first lets the read below use a fixed 4 bytes.
  if (type != RegDword || size != 4) throw Error(L"Error quering '" + path + L"', unexpected type");
  Bytes data;
  result = handle.QueryData(value, 4, data);
  if (result != 0) Fail(result, L"Error quering '" + path + L"' value");
  // The value may have changed between the two queries; ReadU32 needs all four bytes.
  if (data.size() != 4) Fail(Win32Error::InvalidParameter, L"Error quering '" + path + L"' value");
  return ReadU32(data, 0);
}

std::vector<std::wstring> ReadMultiStringValue(RootKey root, const std::wstring& key, const std::wstring& value,
                                               uint32_t view) {
  // Every zero ends one string; what follows the last zero is dropped.
  const std::u16string units = ReadStringUnits(root, key, value, view, true);
  std::vector<std::wstring> strings;
  size_t start = 0;
  // The units a 0 b 0 give "a" and "b". Two zeros in a row give an empty string between them, and
  // no units give an empty list.
  for (size_t i = 0; i < units.size(); ++i) {
    if (units[i] != 0) continue;
    strings.push_back(FromUtf16(units.substr(start, i - start)));
    start = i + 1;
  }
  return strings;
}

void SetStringValue(const std::wstring& key, const std::wstring& value, const std::wstring& text) {
  const std::wstring root_name = RootKeyName(RootKey::LocalMachine);
  Key handle;
  uint32_t result = handle.Create(RootKey::LocalMachine, key, kKeySetValue);
  if (result != 0) Fail(result, L"Error creating '" + root_name + L"\\" + key + L"'");
  const Bytes data = Utf16Bytes(text);
  // The length is passed in bytes, not characters.
  result = Platform::SetRegistryValue(handle.Handle(), value, RegSz, data.data(), static_cast<uint32_t>(data.size()));
  if (result != 0) Fail(result, L"Error setting '" + root_name + L"\\" + key + L"'" + value + L"' value");
}

Bytes Utf16Bytes(const std::wstring& text, bool terminated) {
  // wchar_t can be wider than 16 bits, so the text becomes UTF-16 first; a character beyond U+FFFF
  // then takes two units, or four bytes. Writing the low byte first keeps the result independent
  // of the host's byte order: "A" becomes 41 00.
  std::u16string units = ToUtf16(text);
  if (terminated) units.push_back(0);
  Bytes bytes;
  bytes.reserve(units.size() * 2);
  for (char16_t c : units) {
    bytes.push_back(static_cast<unsigned char>(c & 0xFF));
    bytes.push_back(static_cast<unsigned char>(c >> 8));
  }
  return bytes;
}

void DeleteValue(const std::wstring& key, const std::wstring& value) {
  const std::wstring root_name = RootKeyName(RootKey::LocalMachine);
  Key handle;
  // The key is opened, not created, and no result is excused: a missing key or value throws
  // instead of counting as already deleted.
  uint32_t result = handle.Open(RootKey::LocalMachine, key, kKeyWrite);
  if (result != 0) Fail(result, L"Error opening '" + root_name + L"\\" + key + L"'");
  result = Platform::DeleteRegistryValue(handle.Handle(), value);
  if (result != 0) Fail(result, L"Error deleting '" + root_name + L"\\" + key + L"\\" + value + L"'");
}

}  // namespace Tamlib
