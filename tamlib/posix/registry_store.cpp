// The registry store in memory: regedit's export format read and written, key
// and value lookups that ignore letter case as Windows does. One pass over
// the file's UTF-16 text indexes keys and values; the text itself is kept and
// shared, values are decoded from it when asked for and written back from it
// unchanged, so a store round-trips byte for byte.
#include "tamlib/posix/registry_store.h"

#include <bit>
#include <cstring>

#include "tamlib/bytes.h"
#include "tamlib/posix/registry_fold.h"

namespace Tamlib {

namespace {

// Parses the export text once into an array of keys with a hash index, each key holding its
// values, then answers lookups and edits from that. Parse runs StoreParser, which passes sections
// and value lines to FindOrAddKey, PutValue and the delete methods. Names and data are kept as
// offsets into the shared text or into own_, so growth of own_ leaves them valid. Methods that
// take a wide path bring it to canonical form first, because FindKey and FindOrAddKey expect that.
// Serialize walks the keys in index order, copies values that have source text and formats the
// rest.
static_assert(std::endian::native == std::endian::little, "the store's UTF-16LE is read in place");

// Stands for a failed lookup, for the parent of a root and for the parser being outside any
// section.
constexpr uint32_t kNoKey = UINT32_MAX;
constexpr char16_t kHeader5[] = u"Windows Registry Editor Version 5.00";
constexpr char16_t kHeader4[] = u"REGEDIT4";

// Canonical paths use `name`; `short_name` is only accepted on input.
struct RootSpelling {
  const char16_t* name;
  const char16_t* short_name;
};
constexpr RootSpelling kRootSpellings[] = {
    {u"HKEY_LOCAL_MACHINE", u"HKLM"}, {u"HKEY_CURRENT_USER", u"HKCU"}, {u"HKEY_CLASSES_ROOT", u"HKCR"},
    {u"HKEY_USERS", u"HKU"},          {u"HKEY_CURRENT_CONFIG", u"HKCC"},
};

bool SameName(std::u16string_view a, std::u16string_view b) { return SameRegistryName(a, b); }

// Mixes in folded units, so spellings that SameName accepts get the same hash. With raw units
// FindKey would miss a key written in another case.
uint64_t Hash(std::u16string_view path) {
  uint64_t hash = 14695981039346656037ull;
  for (char16_t unit : path) hash = (hash ^ RegistryUpcase(unit)) * 1099511628211ull;
  return hash;
}

bool Blank(char16_t c) { return c == u' ' || c == u'\t'; }
bool LineBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

int HexDigit(char16_t c) {
  return c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
}

// The path with its root in full and without empty pieces; false for an
// unknown root or a line break. `same` tells whether that is the path as given.
bool CanonicalUnits(std::u16string_view path, std::u16string& out, bool& same) {
  out.clear();
  same = true;
  size_t at = 0;
  bool first = true;
  // The `<=` lets a trailing backslash yield a last empty piece, which clears `same`. For
  // "hklm\Software\" the result is "HKEY_LOCAL_MACHINE\Software".
  while (at <= path.size()) {
    size_t end = path.find(u'\\', at);
    if (end == std::u16string_view::npos) end = path.size();
    std::u16string_view piece = path.substr(at, end - at);
    at = end + 1;
    if (piece.empty()) {
      same = false;  // an empty piece is skipped, as Windows does
      continue;
    }
    for (char16_t c : piece)
      if (LineBreak(c)) return false;
    if (first) {
      const RootSpelling* root = nullptr;
      for (const RootSpelling& r : kRootSpellings)
        if (SameName(piece, r.name) || SameName(piece, r.short_name)) root = &r;
      if (!root) return false;
      // Only the exact long spelling may leave `same` set, because KeyLine then uses the file's
      // text in place of the copy.
      if (piece != root->name) same = false;
      out = root->name;
      first = false;
    } else {
      out += u'\\';
      out += piece;
    }
  }
  return !first;
}

// An empty result means an invalid path; a valid one has at least a root name.
std::u16string Canonical16(const std::wstring& path) {
  std::u16string out;
  bool same = false;
  return CanonicalUnits(ToUtf16(path), out, same) ? out : std::u16string();
}

// Writes the escapes that Unquote reads back. A raw quote would end the text early, and a raw line
// break would split the value's line.
void AppendQuoted(std::u16string& out, std::u16string_view text) {
  out += u'"';
  for (char16_t c : text) {
    switch (c) {
      case u'\\': out += u"\\\\"; break;
      case u'"': out += u"\\\""; break;
      case u'\n': out += u"\\n"; break;
      case u'\r': out += u"\\r"; break;
      case u'\0': out += u"\\0"; break;
      default: out += c;
    }
  }
  out += u'"';
}

// A quoted text at `at` (the opening quote) on the line ending at `end`, with
// regedit's escapes; unknown escapes stay as written. The position after the
// closing quote, or npos when it is missing.
size_t Unquote(std::u16string_view text, size_t at, size_t end, std::u16string* out, bool* escaped = nullptr) {
  for (++at; at < end; ++at) {
    char16_t c = text[at];
    if (c == u'"') return at + 1;
    // A backslash that is the last unit before `end` has nothing to escape and is taken as it
    // stands.
    if (c == u'\\' && at + 1 < end) {
      if (escaped) *escaped = true;
      const char16_t next = text[++at];
      c = next == u'n' ? u'\n' : next == u'r' ? u'\r' : next == u'0' ? u'\0' : next;
      if (c == next && next != u'\\' && next != u'"' && out) *out += u'\\';
    }
    if (out) *out += c;
  }
  return std::u16string_view::npos;
}

// Hex bytes from `at` to the end of the data, which goes on over lines that
// end with a backslash. The end of the data's last line, or npos when the
// data is not hex; `lines` counts the lines it went on over.
size_t HexData(std::u16string_view text, size_t at, Bytes* out, size_t& lines) {
  // `digits` counts the hex digits of the current byte. `expect_byte` turns false when a blank or
  // a continuation follows digits, so "0 1" is refused instead of being read as 01. In "1,2f" the
  // comma stores 0x01 and the end of the data stores 0x2F.
  int digits = 0, byte = 0;
  bool expect_byte = true, any = false;
  while (at < text.size() && !LineBreak(text[at])) {
    const char16_t c = text[at];
    const int digit = HexDigit(c);
    if (digit >= 0) {
      if (!expect_byte || digits == 2) return std::u16string_view::npos;
      byte = byte << 4 | digit;
      ++digits;
      any = true;
      ++at;
    } else if (Blank(c)) {
      if (digits) expect_byte = false;
      ++at;
    } else if (c == u',') {
      if (!digits) return std::u16string_view::npos;
      if (out) out->push_back(static_cast<unsigned char>(byte));
      digits = byte = 0;
      expect_byte = true;
      ++at;
    } else if (c == u'\\') {
      size_t next = at + 1;
      while (next < text.size() && Blank(text[next])) ++next;
      if (next < text.size() && !LineBreak(text[next])) return std::u16string_view::npos;
      if (next < text.size() && text[next] == u'\r') ++next;
      if (next < text.size() && text[next] == u'\n') ++next;
      ++lines;
      at = next;
      while (at < text.size() && Blank(text[at])) ++at;
      if (digits) expect_byte = false;
    } else {
      return std::u16string_view::npos;
    }
  }
  // Data without any digit is valid and has zero bytes, as in a bare "hex:".
  if (digits) {
    if (out) out->push_back(static_cast<unsigned char>(byte));
  } else if (any) {
    return std::u16string_view::npos;  // a trailing comma
  }
  return at;
}

// Reads one to eight hex digits with optional blanks after them; a ninth would shift bits out of
// the 32. "1f" gives 1, then 1 << 4 | 15 = 31. ValueLine also reads the type in hex(...) with it.
bool DwordData(std::u16string_view text, size_t at, size_t end, uint32_t& number) {
  while (end > at && Blank(text[end - 1])) --end;
  if (end == at || end - at > 8) return false;
  number = 0;
  for (; at < end; ++at) {
    const int digit = HexDigit(text[at]);
    if (digit < 0) return false;
    number = number << 4 | static_cast<uint32_t>(digit);
  }
  return true;
}

Bytes DwordBytes(uint32_t number) {
  Bytes data;
  AppendU32(data, number);
  return data;
}

// A REG_SZ can be written as a quoted text when its data is UTF-16 ending in
// one terminating zero.
bool QuotableString(uint32_t type, const Bytes& d, std::u16string& text) {
  if (type != RegSz || d.size() < 2 || d.size() % 2 != 0 || d[d.size() - 1] != 0 || d[d.size() - 2] != 0)
    return false;
  // Leaves out the terminating zero: 6 bytes give 6 / 2 - 1 = 2 units. Zeros before it stay in the
  // text, and AppendQuoted writes them as \0.
  text.assign(d.size() / 2 - 1, u'\0');
  std::memcpy(text.data(), d.data(), text.size() * 2);
  return true;
}

// Writes one value without its closing line break; an empty name is the default value, written as
// @. Data that doesn't fit the quoted or dword form, such as a RegSz without terminator or a
// RegDword that isn't four bytes long, becomes hex with its type.
void AppendFormatted(std::u16string& out, std::u16string_view name, uint32_t type, const Bytes& d) {
  const size_t line_start = out.size();
  if (name.empty())
    out += u'@';
  else
    AppendQuoted(out, name);
  out += u'=';
  std::u16string text;
  if (QuotableString(type, d, text)) {
    AppendQuoted(out, text);
    return;
  }
  if (type == RegDword && d.size() == 4) {
    out += ToUtf16(FormatString(L"dword:%08x", ReadU32(d, 0)));
    return;
  }
  out += ToUtf16(type == RegBinary ? std::wstring(L"hex:") : FormatString(L"hex(%x):", type));
  // Wrapped as regedit wraps long data, continuing after a backslash.
  size_t column = out.size() - line_start;
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  for (size_t i = 0; i < d.size(); ++i) {
    out += kDigits[d[i] >> 4];
    out += kDigits[d[i] & 15];
    if (i + 1 < d.size()) out += u',';
    column += 3;
    if (column > 76 && i + 1 < d.size()) {
      out += u"\\\r\n  ";
      column = 2;
    }
  }
}

}  // namespace

// --- reading the export format ---

class StoreParser {
 public:
  StoreParser(RegistryStore& store, std::wstring& error) : store_(store), error_(error) {}

  // Works line by line from `start`, while offsets still count from the front of the text. The
  // first line that is neither blank nor a comment must be a header. A text without such a line is
  // accepted and leaves just the roots.
  bool Run(size_t start) {
    const std::u16string_view text = *store_.file_;
    size_t pos = start;
    bool header = false;
    while (pos < text.size()) {
      const size_t begin = pos;
      size_t end = text.find(u'\n', pos);
      // Already points past this line when it is handled; ValueLine moves it on when hex data
      // continues over more lines.
      pos = end == std::u16string_view::npos ? text.size() : end + 1;
      if (end == std::u16string_view::npos) end = text.size();
      if (end > begin && text[end - 1] == u'\r') --end;
      ++line_number_;
      size_t at = begin;
      while (at < end && Blank(text[at])) ++at;
      if (at == end || text[at] == u';') continue;  // a comment ends at its line's end
      if (!header) {
        size_t last = end;
        while (last > at && Blank(text[last - 1])) --last;
        const std::u16string_view line = text.substr(at, last - at);
        if (line == kHeader5) {
          header = true;
        } else if (line == kHeader4) {
          header = true;
          version4_ = true;
        } else {
          return Fail(L"not a registry export");
        }
        continue;
      }
      if (!(text[at] == u'[' ? KeyLine(text, at, end) : ValueLine(text, begin, at, end, pos))) return false;
    }
    return true;
  }

 private:
  bool Fail(const std::wstring& what) {
    error_ = L"line " + std::to_wstring(line_number_) + L": " + what;
    return false;
  }

  bool KeyLine(std::u16string_view text, size_t at, size_t end) {
    // The last bracket closes the key, because a key name may contain one: [HKLM\a]b] names the
    // key a]b.
    size_t close = text.substr(0, end).rfind(u']');
    if (close == std::u16string_view::npos || close < at) return Fail(L"unterminated key");
    for (size_t i = close + 1; i < end; ++i)
      if (!Blank(text[i])) return Fail(L"unterminated key");
    std::u16string_view path = text.substr(at + 1, close - at - 1);
    const bool remove = !path.empty() && path[0] == u'-';
    if (remove) path.remove_prefix(1);
    std::u16string canonical;
    bool same = false;
    if (!CanonicalUnits(path, canonical, same))
      return Fail(L"invalid key '" + FromUtf16(std::u16string(path)) + L"'");
    if (remove) {
      // The result is ignored, so deleting an absent key is no error. No section is current
      // afterwards, and a value line before the next key fails.
      store_.DeleteKey(FromUtf16(canonical));
      key_ = kNoKey;
    } else {
      // With `same` the view lies in the file's text, and FindOrAddKey keeps its offset instead of
      // a copy.
      key_ = store_.FindOrAddKey(same ? path : std::u16string_view(canonical), true);
    }
    return true;
  }

  // Checks the whole line but, for version 5, keeps only offsets; DecodeAt reads the data later
  // and relies on these checks. `begin` is the line's start with its indentation, `at` its first
  // non-blank unit, `end` its end without the break.
  bool ValueLine(std::u16string_view text, size_t begin, size_t at, size_t end, size_t& pos) {
    if (key_ == kNoKey) return Fail(L"value outside a key");
    RegistryStore::Value value;
    std::u16string name;
    bool escaped = false;
    // The name's range in the file, without quotes. For @ both stay equal, which gives the empty
    // name.
    size_t name_at = at, name_end = at;
    if (text[at] == u'@') {
      ++at;
    } else if (text[at] != u'"' || (at = Unquote(text, at, end, &name, &escaped)) == std::u16string_view::npos) {
      return Fail(L"invalid value name");
    } else {
      ++name_at;
      name_end = at - 1;
    }
    while (at < end && Blank(text[at])) ++at;
    if (at == end || text[at] != u'=') return Fail(L"missing '='");
    ++at;
    while (at < end && Blank(text[at])) ++at;
    size_t last = end;
    while (last > at && Blank(text[last - 1])) --last;
    const std::u16string_view data = text.substr(at, last - at);
    // A lone minus removes a value set earlier in this key; an absent one is no error.
    if (data == u"-") {
      store_.DeleteValueOf(key_, name);
      return true;
    }
    value.data_at = static_cast<uint32_t>(at);
    size_t data_end = end;
    if (!data.empty() && data[0] == u'"') {
      const size_t after = Unquote(text, at, end, nullptr);
      // Only blanks may follow the closing quote.
      if (after == std::u16string_view::npos || after != last) return Fail(L"invalid string");
      value.type = RegSz;
    } else if (data.substr(0, 6) == u"dword:") {
      uint32_t number = 0;
      if (!DwordData(text, at + 6, last, number)) return Fail(L"invalid dword");
      value.type = RegDword;
    } else if (data.substr(0, 4) == u"hex:" || data.substr(0, 4) == u"hex(") {
      value.type = RegBinary;
      size_t colon = at + 3;
      if (data[3] == u'(') {
        // In "hex(7):" the closing bracket is at 5 and the colon at 6; the type between the
        // brackets is read as hex digits.
        const size_t close = data.find(u')');
        uint32_t type = 0;
        if (close == std::u16string_view::npos || close + 1 >= data.size() || data[close + 1] != u':' ||
            !DwordData(text, at + 4, at + close, type))
          return Fail(L"invalid value type");
        value.type = type;
        colon = at + close + 1;
      }
      size_t lines = 0;
      scratch_.clear();
      // Bytes are collected only for REGEDIT4; otherwise this call just checks the data and finds
      // its end.
      data_end = HexData(text, colon + 1, version4_ ? &scratch_ : nullptr, lines);
      if (data_end == std::u16string_view::npos) return Fail(L"invalid hex data");
      line_number_ += lines;
      if (lines) {
        // Run had stepped past the first line only. Without this, the continued lines would be
        // parsed as values of their own.
        pos = text.find(u'\n', data_end);
        pos = pos == std::u16string_view::npos ? text.size() : pos + 1;
      }
      // REGEDIT4 keeps the string types' hex data as 8-bit text.
      if (version4_ && (value.type == RegSz || value.type == RegExpandSz || value.type == RegMultiSz))
        value.bytes = std::make_shared<Bytes>(
            Utf16Bytes(ToWide(std::string(scratch_.begin(), scratch_.end()), CodePage::Utf8), false));
    } else {
      return Fail(L"invalid value data");
    }
    // Serialize writes the version 5 header, so REGEDIT4 text can't be copied into its output.
    // Such values are decoded now and get no source range.
    if (version4_) {
      if (!value.bytes) {
        auto bytes = std::make_shared<Bytes>();
        store_.DecodeAt(value.type, value.data_at, *bytes);
        value.bytes = std::move(bytes);
      }
    } else {
      value.source = {static_cast<uint32_t>(begin), static_cast<uint32_t>(data_end - begin), 0};
    }
    // An escaped name differs from its spelling in the file, so the decoded form goes into own_;
    // otherwise a range of the file's text is enough.
    if (escaped || version4_)
      value.name = store_.AddOwnText(name);
    else
      value.name = {static_cast<uint32_t>(name_at), static_cast<uint32_t>(name_end - name_at), 0};
    store_.PutValue(key_, std::move(value));
    return true;
  }

  RegistryStore& store_;
  std::wstring& error_;
  uint32_t key_ = kNoKey;  // the current section; none after a deletion
  size_t line_number_ = 0;
  bool version4_ = false;
  Bytes scratch_;
};

// --- the model ---

RegistryStore::RegistryStore() : file_(std::make_shared<std::u16string>()) {
  // A slot holds a key's index plus one, or 0 when empty. The count must be a power of two,
  // because probes use count - 1 as a mask.
  slots_.assign(64, 0);
  for (const RootSpelling& root : kRootSpellings) FindOrAddKey(root.name, false);
}

// A view into own_ is valid only until the next AddOwnText, which can move the string.
std::u16string_view RegistryStore::View(const Text& text) const {
  const std::u16string& base = text.own ? own_ : *file_;
  return std::u16string_view(base).substr(text.offset, text.length);
}

RegistryStore::Text RegistryStore::AddOwnText(std::u16string_view text) {
  Text added{static_cast<uint32_t>(own_.size()), static_cast<uint32_t>(text.size()), 1};
  own_ += text;
  return added;
}

// Probes from the hash's slot up to the first empty one. Deleted keys stay in the index and are
// found too, so callers must check `deleted`.
uint32_t RegistryStore::FindKey(std::u16string_view canonical) const {
  const uint64_t hash = Hash(canonical);
  const size_t mask = slots_.size() - 1;
  for (size_t slot = hash & mask; slots_[slot]; slot = (slot + 1) & mask) {
    const Key& key = keys_[slots_[slot] - 1];
    if (key.hash == hash && SameName(View(key.path), canonical)) return slots_[slot] - 1;
  }
  return kNoKey;
}

// Places the keys anew, because the wider mask sends hashes to other slots.
void RegistryStore::Grow() {
  slots_.assign(slots_.size() * 2, 0);
  const size_t mask = slots_.size() - 1;
  for (uint32_t i = 0; i < keys_.size(); ++i) {
    size_t slot = keys_[i].hash & mask;
    while (slots_[slot]) slot = (slot + 1) & mask;
    slots_[slot] = i + 1;
  }
}

// Adds missing parents by recursion up to the root, unlisted; `listed` marks a key that gets a
// section of its own. A deleted key asked for again comes back without values, since DeleteKey
// cleared them.
uint32_t RegistryStore::FindOrAddKey(std::u16string_view canonical, bool listed) {
  uint32_t found = FindKey(canonical);
  if (found == kNoKey) {
    Key key;
    key.hash = Hash(canonical);
    const std::u16string_view file = *file_;
    if (canonical.data() >= file.data() && canonical.data() + canonical.size() <= file.data() + file.size())
      key.path = {static_cast<uint32_t>(canonical.data() - file.data()), static_cast<uint32_t>(canonical.size()), 0};
    else
      key.path = AddOwnText(std::u16string(canonical));  // a copy: `canonical` may be in own_
    const size_t slash = canonical.rfind(u'\\');
    key.parent = slash == std::u16string_view::npos ? kNoKey : FindOrAddKey(canonical.substr(0, slash), false);
    // Taken only now, because adding the parents appends to keys_.
    found = static_cast<uint32_t>(keys_.size());
    keys_.push_back(std::move(key));
    if (keys_[found].parent != kNoKey) keys_[keys_[found].parent].children.push_back(found);
    // Leaves enough empty slots for a probe to end. The 33rd key finds 33 * 2 > 64 and doubles the
    // slots to 128.
    if (keys_.size() * 2 > slots_.size()) Grow();
    const size_t mask = slots_.size() - 1;
    size_t slot = keys_[found].hash & mask;
    while (slots_[slot]) slot = (slot + 1) & mask;
    slots_[slot] = found + 1;
  }
  // Revives deleted ancestors up to the first live one. Those above it are live as well, because
  // DeleteKey marks whole subtrees.
  for (uint32_t up = found; up != kNoKey && keys_[up].deleted; up = keys_[up].parent) keys_[up].deleted = false;
  if (listed) keys_[found].listed = true;
  return found;
}

const RegistryStore::Value* RegistryStore::FindValueOf(uint32_t key, std::u16string_view name) const {
  for (const Value& value : keys_[key].values)
    if (SameName(View(value.name), name)) return &value;
  return nullptr;
}

// A value of the same name is replaced in place and keeps its position; a new one goes last.
void RegistryStore::PutValue(uint32_t key, Value value) {
  for (Value& existing : keys_[key].values) {
    if (SameName(View(existing.name), View(value.name))) {
      value.name = existing.name;  // the first spelling stays
      existing = std::move(value);
      return;
    }
  }
  keys_[key].values.push_back(std::move(value));
}

bool RegistryStore::DeleteValueOf(uint32_t key, std::u16string_view name) {
  std::vector<Value>& values = keys_[key].values;
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (SameName(View(it->name), name)) {
      values.erase(it);
      return true;
    }
  }
  return false;
}

// Expects text that ValueLine has accepted, so the helpers' failures aren't looked at. `at` is the
// first unit of the data, not of the line.
void RegistryStore::DecodeAt(uint32_t type, uint32_t at, Bytes& out) const {
  const std::u16string_view text = *file_;
  out.clear();
  if (text[at] == u'"') {
    std::u16string units;
    Unquote(text, at, text.size(), &units);
    // The two extra bytes are the terminating zero, which the quoted form leaves out: "ab" gives 6
    // bytes.
    out.resize(units.size() * 2 + 2, 0);
    std::memcpy(out.data(), units.data(), units.size() * 2);
  } else if (type == RegDword && text.substr(at, 6) == u"dword:") {
    size_t end = at + 6;
    while (end < text.size() && !LineBreak(text[end])) ++end;
    uint32_t number = 0;
    DwordData(text, at + 6, end, number);
    out = DwordBytes(number);
  } else {
    // A RegDword written as hex(4): also ends up here, which is why the branch above checks the
    // spelling besides the type.
    size_t lines = 0;
    HexData(text, text.find(u':', at) + 1, &out, lines);
  }
}

bool RegistryStore::Decode(const Value& value, RegistryValue& out) const {
  out.name = FromUtf16(std::u16string(View(value.name)));
  out.type = value.type;
  // Data from SetValue or a REGEDIT4 file is held in `bytes`; other data is still only in the
  // file's text.
  if (value.bytes)
    out.data = *value.bytes;
  else
    DecodeAt(value.type, value.data_at, out.data);
  return true;
}

bool RegistryStore::KeyExists(const std::wstring& path) const {
  const std::u16string canonical = Canonical16(path);
  if (canonical.empty()) return false;
  const uint32_t key = FindKey(canonical);
  // A root, the one path without a backslash, exists whatever the file holds.
  return canonical.find(u'\\') == std::u16string::npos || (key != kNoKey && !keys_[key].deleted);
}

// An empty name asks for the default value. `value` is written only when the name is found.
bool RegistryStore::FindValue(const std::wstring& path, const std::wstring& name, RegistryValue& value) const {
  const std::u16string canonical = Canonical16(path);
  const uint32_t key = canonical.empty() ? kNoKey : FindKey(canonical);
  if (key == kNoKey || keys_[key].deleted) return false;
  const Value* found = FindValueOf(key, ToUtf16(name));
  return found && Decode(*found, value);
}

// Lists direct subkeys in the order they were added, unsorted. Deleted ones remain in `children`
// and are passed over.
std::vector<std::wstring> RegistryStore::SubkeyNames(const std::wstring& path) const {
  std::vector<std::wstring> names;
  const std::u16string canonical = Canonical16(path);
  const uint32_t key = canonical.empty() ? kNoKey : FindKey(canonical);
  if (key == kNoKey || keys_[key].deleted) return names;
  for (uint32_t child : keys_[key].children) {
    if (keys_[child].deleted) continue;
    const std::u16string_view child_path = View(keys_[child].path);
    names.push_back(FromUtf16(std::u16string(child_path.substr(child_path.rfind(u'\\') + 1))));
  }
  return names;
}

std::vector<std::wstring> RegistryStore::ValueNames(const std::wstring& path) const {
  std::vector<std::wstring> names;
  const std::u16string canonical = Canonical16(path);
  const uint32_t key = canonical.empty() ? kNoKey : FindKey(canonical);
  if (key == kNoKey || keys_[key].deleted) return names;
  for (const Value& value : keys_[key].values) names.push_back(FromUtf16(std::u16string(View(value.name))));
  return names;
}

// Returns true only when the key was absent or deleted; missing parents are created with it.
bool RegistryStore::CreateKey(const std::wstring& path) {
  const std::u16string canonical = Canonical16(path);
  if (canonical.find(u'\\') == std::u16string::npos) return false;  // invalid, or a root
  const uint32_t key = FindKey(canonical);
  if (key != kNoKey && !keys_[key].deleted) return false;
  FindOrAddKey(canonical, true);
  return true;
}

// Creates the key when needed. The stored value gets no source range, so Serialize formats it,
// while untouched version 5 values keep their text.
bool RegistryStore::SetValue(const std::wstring& path, RegistryValue value) {
  const std::u16string canonical = Canonical16(path);
  if (canonical.find(u'\\') == std::u16string::npos || value.name.find_first_of(L"\r\n") != std::wstring::npos)
    return false;
  const uint32_t key = FindOrAddKey(canonical, true);
  Value stored;
  stored.name = AddOwnText(ToUtf16(value.name));
  stored.type = value.type;
  stored.bytes = std::make_shared<Bytes>(std::move(value.data));
  PutValue(key, std::move(stored));
  return true;
}

bool RegistryStore::DeleteValue(const std::wstring& path, const std::wstring& name) {
  const std::u16string canonical = Canonical16(path);
  const uint32_t key = canonical.empty() ? kNoKey : FindKey(canonical);
  return key != kNoKey && !keys_[key].deleted && DeleteValueOf(key, ToUtf16(name));
}

// Marks the key and everything below it instead of erasing, because slots, parents and children
// refer to keys by index. The child lists stay, so a key brought back by FindOrAddKey is still
// linked to its parent.
bool RegistryStore::DeleteKey(const std::wstring& path) {
  const std::u16string canonical = Canonical16(path);
  if (canonical.find(u'\\') == std::u16string::npos) return false;
  const uint32_t key = FindKey(canonical);
  if (key == kNoKey || keys_[key].deleted) return false;
  std::vector<uint32_t> pending = {key};
  while (!pending.empty()) {
    Key& gone = keys_[pending.back()];
    pending.pop_back();
    gone.deleted = true;
    gone.listed = false;
    gone.values.clear();
    pending.insert(pending.end(), gone.children.begin(), gone.children.end());
  }
  return true;
}

std::wstring RegistryStore::Canonical(const std::wstring& path) { return FromUtf16(Canonical16(path)); }

// Reads UTF-16LE when the file starts with that byte order mark, and UTF-8 otherwise.
bool RegistryStore::Parse(const Bytes& file, RegistryStore& store, std::wstring& error) {
  auto text = std::make_shared<std::u16string>();
  if (file.size() >= 2 && file[0] == 0xFF && file[1] == 0xFE) {
    if (file.size() % 2 != 0) {
      store = RegistryStore();
      error = L"odd length of UTF-16 text";
      return false;
    }
    // One unit less for the mark: 10 bytes give 4 units.
    text->resize(file.size() / 2 - 1);
    std::memcpy(text->data(), file.data() + 2, file.size() - 2);
  } else {
    // The mark is skipped, or the header line wouldn't compare equal in Run.
    size_t skip = file.size() >= 3 && file[0] == 0xEF && file[1] == 0xBB && file[2] == 0xBF ? 3 : 0;
    *text = ToUtf16(ToWide(std::string(file.begin() + static_cast<std::ptrdiff_t>(skip), file.end()), CodePage::Utf8));
  }
  return Parse(std::move(text), 0, store, error);
}

bool RegistryStore::Parse(std::shared_ptr<const std::u16string> text, size_t start, RegistryStore& store,
                          std::wstring& error) {
  store = RegistryStore();
  // Must be set before the parser takes offsets into it. The constructor's root names lie in own_,
  // so they survive the exchange.
  store.file_ = std::move(text);
  if (StoreParser(store, error).Run(start)) return true;
  // Drops the sections read before the bad line, leaving just the roots.
  store = RegistryStore();
  return false;
}

Bytes RegistryStore::Serialize() const {
  std::u16string out = kHeader5;
  out += u"\r\n";
  for (const Key& key : keys_) {
    if (key.deleted) continue;
    // If a file holds only [HKLM\A\B], A is unlisted and isn't written while B lives. Once B is
    // deleted A is written, or the next read would lose it. Unlisted keys have no values, so
    // skipping them drops none.
    bool leaf = key.parent != kNoKey;  // a key whose subkeys went keeps its section
    for (uint32_t child : key.children) leaf = leaf && keys_[child].deleted;
    if (!key.listed && !leaf) continue;
    out += u"\r\n[";
    out += View(key.path);
    out += u"]\r\n";
    for (const Value& value : key.values) {
      // The source range includes continued lines but not the last line break, which is added
      // below.
      if (value.source.length) {
        out += View(value.source);
      } else {
        RegistryValue decoded;
        Decode(value, decoded);
        AppendFormatted(out, View(value.name), value.type, decoded.data);
      }
      out += u"\r\n";
    }
  }
  out += u"\r\n";
  Bytes bytes(2 + out.size() * 2);
  bytes[0] = 0xFF;
  bytes[1] = 0xFE;
  std::memcpy(bytes.data() + 2, out.data(), out.size() * 2);
  return bytes;
}

}  // namespace Tamlib
