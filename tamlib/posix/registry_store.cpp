// The registry store file: regedit's export format read and written, key
// lookups that ignore letter case as Windows does, the 32-bit view, and the
// locked, atomic replacement of the file.
#include "tamlib/posix/registry_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <set>

#include "tamlib/bytes.h"
#include "tamlib/error.h"
#include "tamlib/posix/errno_codes.h"
#include "tamlib/sysinfo.h"

namespace Tamlib {
namespace {

constexpr wchar_t kHeader5[] = L"Windows Registry Editor Version 5.00";
constexpr wchar_t kHeader4[] = L"REGEDIT4";
constexpr uint32_t kRegistryCorrupt = 1009;  // ERROR_BADDB

struct RootSpelling {
  const wchar_t* name;
  const wchar_t* short_name;
};
constexpr RootSpelling kRootSpellings[] = {
    {L"HKEY_LOCAL_MACHINE", L"HKLM"}, {L"HKEY_CURRENT_USER", L"HKCU"}, {L"HKEY_CLASSES_ROOT", L"HKCR"},
    {L"HKEY_USERS", L"HKU"},          {L"HKEY_CURRENT_CONFIG", L"HKCC"},
};

// Key and value names ignore letter case; keys are kept (and ordered) under
// their folded form.
std::wstring Fold(const std::wstring& text) { return AsciiUpper(text); }

bool SameName(const std::wstring& a, const std::wstring& b) { return EqualsIgnoreCase(a, b); }

// The export format is line based: a name with a line break cannot be kept.
bool Storable(const std::wstring& name) { return name.find_first_of(L"\r\n") == std::wstring::npos; }

// Pieces of a key path; trailing separators are dropped, an inner empty piece
// makes the path invalid (false).
bool SplitPath(const std::wstring& path, std::vector<std::wstring>& pieces) {
  if (!Storable(path)) return false;
  pieces = path.empty() ? std::vector<std::wstring>() : Split(path, L"\\");
  while (!pieces.empty() && pieces.back().empty()) pieces.pop_back();
  for (const std::wstring& piece : pieces)
    if (piece.empty()) return false;
  return true;
}

// --- reading the export format ---

class Parser {
 public:
  Parser(RegistryStore& store, std::wstring& error) : store_(store), error_(error) {}

  bool Run(const std::wstring& text) {
    std::vector<std::wstring> lines = Split(text, L"\n");
    bool header = false;
    for (size_t i = 0; i < lines.size(); ++i) {
      line_number_ = i + 1;
      std::wstring line = TrimRight(lines[i], L"\r");
      // Hex data goes on over lines that end with a backslash.
      while (!StartsWith(TrimLeft(line), L"[") && EndsWith(TrimRight(line), L"\\") && i + 1 < lines.size()) {
        line = TrimRight(line);
        line.pop_back();
        line += TrimLeft(TrimRight(lines[++i], L"\r"));
      }
      const std::wstring trimmed = Trim(line);
      if (trimmed.empty() || trimmed[0] == L';') continue;
      if (!header) {
        if (trimmed == kHeader5) {
          header = true;
        } else if (trimmed == kHeader4) {
          header = true;
          ansi_strings_ = true;
        } else {
          return Fail(L"not a registry export");
        }
        continue;
      }
      if (!(trimmed[0] == L'[' ? KeyLine(trimmed) : ValueLine(trimmed))) return false;
    }
    return true;
  }

 private:
  bool Fail(const std::wstring& what) {
    error_ = L"line " + std::to_wstring(line_number_) + L": " + what;
    return false;
  }

  bool KeyLine(const std::wstring& line) {
    const size_t close = line.rfind(L']');
    if (close == std::wstring::npos || !Trim(line.substr(close + 1)).empty()) return Fail(L"unterminated key");
    std::wstring path = line.substr(1, close - 1);
    const bool remove = StartsWith(path, L"-");
    if (remove) path.erase(0, 1);
    const std::wstring canonical = RegistryStore::Canonical(path);
    if (canonical.empty()) return Fail(L"invalid key '" + path + L"'");
    if (remove) {
      store_.DeleteKey(canonical);
      key_.clear();
    } else {
      store_.CreateKey(canonical);
      key_ = canonical;
    }
    return true;
  }

  // A quoted text from `pos` (at the opening quote); \\ and \" are escapes.
  static bool Quoted(const std::wstring& line, size_t& pos, std::wstring& text) {
    text.clear();
    for (++pos; pos < line.size(); ++pos) {
      if (line[pos] == L'"') {
        ++pos;
        return true;
      }
      if (line[pos] == L'\\' && pos + 1 < line.size()) ++pos;
      text += line[pos];
    }
    return false;
  }

  static bool HexDigits(const std::wstring& text, uint32_t& number) {
    if (text.empty() || text.size() > 8) return false;
    number = 0;
    for (wchar_t c : text) {
      int digit = c >= L'0' && c <= L'9' ? c - L'0' : c >= L'a' && c <= L'f' ? c - L'a' + 10
                                                    : c >= L'A' && c <= L'F' ? c - L'A' + 10 : -1;
      if (digit < 0) return false;
      number = number << 4 | static_cast<uint32_t>(digit);
    }
    return true;
  }

  static bool HexBytes(const std::wstring& text, Bytes& data) {
    data.clear();
    if (Trim(text).empty()) return true;
    for (const std::wstring& piece : Split(text, L",")) {
      uint32_t byte = 0;
      const std::wstring digits = Trim(piece);
      if (digits.size() > 2 || !HexDigits(digits, byte)) return false;
      data.push_back(static_cast<unsigned char>(byte));
    }
    return true;
  }

  bool ValueLine(const std::wstring& line) {
    if (key_.empty()) return Fail(L"value outside a key");
    RegistryValue value;
    size_t pos = 0;
    if (line[0] == L'@') {
      pos = 1;
    } else if (line[0] != L'"' || !Quoted(line, pos, value.name)) {
      return Fail(L"invalid value name");
    }
    const std::wstring rest = TrimLeft(line.substr(pos));
    if (!StartsWith(rest, L"=")) return Fail(L"missing '='");
    const std::wstring data = Trim(rest.substr(1));
    if (data == L"-") {
      store_.DeleteValue(key_, value.name);
      return true;
    }
    if (StartsWith(data, L"\"")) {
      std::wstring text;
      size_t at = 0;
      if (!Quoted(data, at, text) || !Trim(data.substr(at)).empty()) return Fail(L"invalid string");
      value.type = RegSz;
      value.data = Utf16Bytes(text);
    } else if (StartsWith(data, L"dword:")) {
      uint32_t number = 0;
      if (!HexDigits(data.substr(6), number)) return Fail(L"invalid dword");
      value.type = RegDword;
      value.data = {static_cast<unsigned char>(number), static_cast<unsigned char>(number >> 8),
                    static_cast<unsigned char>(number >> 16), static_cast<unsigned char>(number >> 24)};
    } else if (StartsWith(data, L"hex:") || StartsWith(data, L"hex(")) {
      size_t colon = data.find(L':');
      value.type = RegBinary;
      if (data[3] == L'(') {
        size_t close = data.find(L')');
        if (close == std::wstring::npos || close + 1 != colon || !HexDigits(data.substr(4, close - 4), value.type))
          return Fail(L"invalid value type");
      }
      if (!HexBytes(data.substr(colon + 1), value.data)) return Fail(L"invalid hex data");
      // REGEDIT4 keeps the string types' hex data as 8-bit text.
      if (ansi_strings_ && (value.type == RegSz || value.type == RegExpandSz || value.type == RegMultiSz))
        value.data = Utf16Bytes(ToWide(std::string(value.data.begin(), value.data.end()), CodePage::Utf8), false);
    } else {
      return Fail(L"invalid value data");
    }
    store_.SetValue(key_, std::move(value));
    return true;
  }

  RegistryStore& store_;
  std::wstring& error_;
  std::wstring key_;  // canonical path of the current key; empty after a deletion
  size_t line_number_ = 0;
  bool ansi_strings_ = false;
};

// --- writing the export format ---

std::wstring Quote(const std::wstring& text) {
  std::wstring out = L"\"";
  for (wchar_t c : text) {
    if (c == L'\\' || c == L'"') out += L'\\';
    out += c;
  }
  return out + L"\"";
}

// A REG_SZ can be written as a quoted line when its data is exactly a text
// without zeros or line breaks plus one terminating zero.
bool QuotableString(const RegistryValue& value, std::wstring& text) {
  const Bytes& d = value.data;
  if (value.type != RegSz || d.size() < 2 || d.size() % 2 != 0 || d[d.size() - 1] != 0 || d[d.size() - 2] != 0)
    return false;
  std::u16string units;
  for (size_t i = 0; i + 2 < d.size(); i += 2) {
    char16_t c = static_cast<char16_t>(d[i] | d[i + 1] << 8);
    if (c == 0 || c == u'\r' || c == u'\n') return false;
    units.push_back(c);
  }
  text = FromUtf16(units);
  return ToUtf16(text) == units;  // lone surrogates would not survive the text form
}

std::wstring ValueLineText(const RegistryValue& value) {
  std::wstring line = (value.name.empty() ? std::wstring(L"@") : Quote(value.name)) + L"=";
  std::wstring text;
  if (QuotableString(value, text)) return line + Quote(text);
  const Bytes& d = value.data;
  if (value.type == RegDword && d.size() == 4)
    return line + FormatString(L"dword:%08x", ReadU32(d, 0));
  line += value.type == RegBinary ? std::wstring(L"hex:") : FormatString(L"hex(%x):", value.type);
  // Wrapped as regedit wraps long data, continuing after a backslash.
  size_t column = line.size();
  for (size_t i = 0; i < d.size(); ++i) {
    line += FormatString(i + 1 < d.size() ? L"%02x," : L"%02x", d[i]);
    column += 3;
    if (column > 76 && i + 1 < d.size()) {
      line += L"\\\r\n  ";
      column = 2;
    }
  }
  return line;
}

// --- the file ---

bool ReadWholeFile(int fd, Bytes& bytes) {
  unsigned char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
}

bool WriteWholeFile(int fd, const Bytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

uint32_t ErrnoCode() {
  uint32_t code = Win32ErrorFromErrno(errno);
  return code ? code : Win32Error::AccessDenied;
}

// Writes the new store beside the old one and renames it over it, so readers
// see either the old or the new file whole.
uint32_t ReplaceFile(const std::string& file, const Bytes& bytes) {
  const std::string temp = file + ".tmp";
  struct stat old_file {};
  const bool existed = stat(file.c_str(), &old_file) == 0;
  if (existed && access(file.c_str(), W_OK) != 0) return ErrnoCode();  // a read-only store stays as it is
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return ErrnoCode();
  bool ok = (!existed || fchmod(fd, old_file.st_mode & 07777) == 0) && WriteWholeFile(fd, bytes) && fsync(fd) == 0;
  uint32_t code = ok ? 0 : ErrnoCode();
  if (close(fd) != 0 && ok) {
    ok = false;
    code = ErrnoCode();
  }
  if (ok && rename(temp.c_str(), file.c_str()) != 0) {
    ok = false;
    code = ErrnoCode();
  }
  if (!ok) {
    unlink(temp.c_str());
    return code;
  }
  // Make the rename itself durable.
  const size_t slash = file.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
  int dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return 0;
}

// Held while a writer reads, changes and replaces the store. A lock file of its
// own, because the store's inode changes with every rename.
class WriterLock {
 public:
  explicit WriterLock(const std::string& file) {
    fd_ = open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
      code_ = ErrnoCode();
      return;
    }
    while (flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      code_ = ErrnoCode();
      return;
    }
  }
  ~WriterLock() {
    if (fd_ >= 0) close(fd_);  // releases the lock
  }
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;
  uint32_t Code() const { return code_; }

 private:
  int fd_ = -1;
  uint32_t code_ = 0;
};

void Check(uint32_t code, const std::wstring& path) {
  if (code != 0) throw SystemError(static_cast<int32_t>(code), L"Error writing '" + path + L"' to the registry store");
}

}  // namespace

const RegistryValue* RegistryStoreKey::Find(const std::wstring& name) const {
  for (const RegistryValue& value : values)
    if (SameName(value.name, name)) return &value;
  return nullptr;
}

std::wstring RegistryStore::Canonical(const std::wstring& path) {
  std::vector<std::wstring> pieces;
  if (!SplitPath(path, pieces) || pieces.empty()) return std::wstring();
  for (const RootSpelling& root : kRootSpellings) {
    if (SameName(pieces[0], root.name) || SameName(pieces[0], root.short_name)) {
      pieces[0] = root.name;
      return Join(pieces, L"\\");
    }
  }
  return std::wstring();
}

RegistryStoreKey* RegistryStore::Find(const std::wstring& canonical) {
  auto found = keys_.find(Fold(canonical));
  return found == keys_.end() ? nullptr : &found->second;
}

bool RegistryStore::KeyExists(const std::wstring& path) const {
  const std::wstring canonical = Canonical(path);
  if (canonical.empty()) return false;
  if (canonical.find(L'\\') == std::wstring::npos) return true;
  const std::wstring folded = Fold(canonical);
  if (keys_.count(folded)) return true;
  auto next = keys_.lower_bound(folded + L"\\");
  return next != keys_.end() && StartsWith(next->first, folded + L"\\");
}

const RegistryValue* RegistryStore::FindValue(const std::wstring& path, const std::wstring& name) const {
  auto found = keys_.find(Fold(Canonical(path)));
  return found == keys_.end() ? nullptr : found->second.Find(name);
}

std::vector<std::wstring> RegistryStore::SubkeyNames(const std::wstring& path) const {
  std::vector<std::wstring> names;
  const std::wstring canonical = Canonical(path);
  if (canonical.empty()) return names;
  const std::wstring prefix = Fold(canonical) + L"\\";
  std::set<std::wstring> seen;
  for (auto it = keys_.lower_bound(prefix); it != keys_.end() && StartsWith(it->first, prefix); ++it) {
    std::wstring name = it->second.path.substr(prefix.size());
    name = name.substr(0, name.find(L'\\'));
    if (seen.insert(Fold(name)).second) names.push_back(name);
  }
  return names;
}

std::vector<std::wstring> RegistryStore::ValueNames(const std::wstring& path) const {
  std::vector<std::wstring> names;
  auto found = keys_.find(Fold(Canonical(path)));
  if (found != keys_.end())
    for (const RegistryValue& value : found->second.values) names.push_back(value.name);
  return names;
}

bool RegistryStore::CreateKey(const std::wstring& path) {
  const std::wstring canonical = Canonical(path);
  if (canonical.empty() || canonical.find(L'\\') == std::wstring::npos || Find(canonical)) return false;
  keys_.emplace(Fold(canonical), RegistryStoreKey{canonical, {}});
  return true;
}

bool RegistryStore::SetValue(const std::wstring& path, RegistryValue value) {
  const std::wstring canonical = Canonical(path);
  if (canonical.empty() || canonical.find(L'\\') == std::wstring::npos || !Storable(value.name)) return false;
  CreateKey(canonical);
  RegistryStoreKey& key = *Find(canonical);
  for (RegistryValue& existing : key.values) {
    if (SameName(existing.name, value.name)) {
      existing.type = value.type;
      existing.data = std::move(value.data);
      return true;
    }
  }
  key.values.push_back(std::move(value));
  return true;
}

bool RegistryStore::DeleteValue(const std::wstring& path, const std::wstring& name) {
  RegistryStoreKey* key = Find(Canonical(path));
  if (!key) return false;
  for (auto it = key->values.begin(); it != key->values.end(); ++it) {
    if (SameName(it->name, name)) {
      key->values.erase(it);
      return true;
    }
  }
  return false;
}

bool RegistryStore::DeleteKey(const std::wstring& path) {
  const std::wstring canonical = Canonical(path);
  if (canonical.empty() || canonical.find(L'\\') == std::wstring::npos) return false;
  const std::wstring folded = Fold(canonical);
  bool removed = keys_.erase(folded) > 0;
  const std::wstring prefix = folded + L"\\";
  for (auto it = keys_.lower_bound(prefix); it != keys_.end() && StartsWith(it->first, prefix);) {
    it = keys_.erase(it);
    removed = true;
  }
  return removed;
}

bool RegistryStore::Parse(const Bytes& file, RegistryStore& store, std::wstring& error) {
  store = RegistryStore();
  std::wstring text;
  if (file.size() >= 2 && file[0] == 0xFF && file[1] == 0xFE) {
    if (file.size() % 2 != 0) {
      error = L"odd length of UTF-16 text";
      return false;
    }
    std::u16string units;
    for (size_t i = 2; i < file.size(); i += 2) units.push_back(static_cast<char16_t>(file[i] | file[i + 1] << 8));
    text = FromUtf16(units);
  } else {
    size_t skip = file.size() >= 3 && file[0] == 0xEF && file[1] == 0xBB && file[2] == 0xBF ? 3 : 0;
    text = ToWide(std::string(file.begin() + static_cast<std::ptrdiff_t>(skip), file.end()), CodePage::Utf8);
  }
  return Parser(store, error).Run(text);
}

Bytes RegistryStore::Serialize() const {
  std::wstring text = std::wstring(kHeader5) + L"\r\n";
  for (const auto& entry : keys_) {
    const RegistryStoreKey& key = entry.second;
    text += L"\r\n[" + key.path + L"]\r\n";
    for (const RegistryValue& value : key.values) text += ValueLineText(value) + L"\r\n";
  }
  text += L"\r\n";
  Bytes bytes = {0xFF, 0xFE};
  Bytes body = Utf16Bytes(text, false);
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

std::string RegistryStoreFile() {
  const char* file = std::getenv("BRANTLOW_REGISTRY");
  return file ? std::string(file) : std::string();
}

std::wstring StorePath(RootKey root, const std::wstring& key, uint32_t view) {
  std::vector<std::wstring> pieces;
  if (!SplitPath(key, pieces)) return std::wstring();
  if (root == RootKey::LocalMachine && (view & View64) == 0 && !pieces.empty() && SameName(pieces[0], L"SOFTWARE") &&
      !(pieces.size() > 1 && SameName(pieces[1], L"Wow6432Node"))) {
    const ProcessorArchitecture machine = GetProcessorArchitecture();
    if (machine == ProcessorX64 || machine == ProcessorIa64) pieces.insert(pieces.begin() + 1, L"Wow6432Node");
  }
  pieces.insert(pieces.begin(), RootKeyName(root));
  return Join(pieces, L"\\");
}

uint32_t ReadRegistryStore(RegistryStore& store) {
  store = RegistryStore();
  const std::string file = RegistryStoreFile();
  if (file.empty()) return 0;
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? 0 : ErrnoCode();
  struct stat info {};
  Bytes bytes;
  uint32_t code = 0;
  if (fstat(fd, &info) != 0 || !ReadWholeFile(fd, bytes))
    code = ErrnoCode();
  else if (!S_ISREG(info.st_mode))
    code = Win32Error::AccessDenied;  // a folder or a device is no store
  close(fd);
  if (code != 0) return code;
  std::wstring error;
  return RegistryStore::Parse(bytes, store, error) ? 0 : kRegistryCorrupt;
}

uint32_t UpdateRegistryStore(const std::function<bool(RegistryStore&)>& change) {
  const std::string file = RegistryStoreFile();
  if (file.empty()) return Win32Error::AccessDenied;  // never a real location
  WriterLock lock(file);
  if (lock.Code() != 0) return lock.Code();
  RegistryStore store;
  uint32_t code = ReadRegistryStore(store);
  if (code != 0) return code;
  if (!change(store)) return 0;
  return ReplaceFile(file, store.Serialize());
}

void StoreCreateKey(const std::wstring& path) {
  if (RegistryStore::Canonical(path).empty()) throw Error(L"Invalid registry path '" + path + L"'");
  Check(UpdateRegistryStore([&](RegistryStore& store) { return store.CreateKey(path); }), path);
}

void StoreSetValue(const std::wstring& path, const std::wstring& name, uint32_t type, const Bytes& data) {
  if (RegistryStore::Canonical(path).find(L'\\') == std::wstring::npos)
    throw Error(L"Invalid registry path '" + path + L"'");
  Check(UpdateRegistryStore([&](RegistryStore& store) { return store.SetValue(path, {name, type, data}); }),
        path + L"\\" + name);
}

void StoreSetString(const std::wstring& path, const std::wstring& name, const std::wstring& text, uint32_t type) {
  StoreSetValue(path, name, type, Utf16Bytes(text));
}

void StoreSetDword(const std::wstring& path, const std::wstring& name, uint32_t value) {
  StoreSetValue(path, name, RegDword,
                {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                 static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)});
}

void StoreSetMultiString(const std::wstring& path, const std::wstring& name, const std::vector<std::wstring>& strings) {
  Bytes data;
  for (const std::wstring& text : strings) {
    Bytes piece = Utf16Bytes(text);
    data.insert(data.end(), piece.begin(), piece.end());
  }
  data.push_back(0);
  data.push_back(0);
  StoreSetValue(path, name, RegMultiSz, data);
}

void StoreDeleteValue(const std::wstring& path, const std::wstring& name) {
  Check(UpdateRegistryStore([&](RegistryStore& store) { return store.DeleteValue(path, name); }), path + L"\\" + name);
}

void StoreDeleteKey(const std::wstring& path) {
  Check(UpdateRegistryStore([&](RegistryStore& store) { return store.DeleteKey(path); }), path);
}

}  // namespace Tamlib
