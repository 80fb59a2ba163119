// Four-part version numbers, and the reading of a file's version resource on
// top of the platform's three version calls.
#include "tamlib/version.h"

#include <cstring>

#include "tamlib/bytes.h"
#include "tamlib/error.h"
#include "tamlib/platform/version_platform.h"
#include "tamlib/strings.h"

namespace Tamlib {

Version ParseVersion(const std::wstring& text) {
  Version version;
  if (text.empty()) return version;
  if (text.find_first_not_of(L"0123456789.") != std::wstring::npos)
    throw Error(L"Invalid version format: " + text);
  std::vector<std::wstring> pieces = Split(text, L".", 4);
  int32_t* parts[] = {&version.major, &version.minor, &version.build, &version.revision};
  for (size_t i = 0; i < pieces.size(); ++i) *parts[i] = ParseNumber(pieces[i]);
  return version;
}

int CompareVersions(const std::wstring& left, const std::wstring& right) {
  Version l = ParseVersion(left), r = ParseVersion(right);
  const int32_t a[] = {l.major, l.minor, l.build, l.revision};
  const int32_t b[] = {r.major, r.minor, r.build, r.revision};
  for (int i = 0; i < 4; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

namespace {

constexpr const wchar_t* kTranslation = L"\\VarFileInfo\\Translation";
constexpr uint32_t kFixedInfoWords = 13;

uint32_t Word(const unsigned char* value, size_t index) {
  uint32_t word;
  std::memcpy(&word, value + index * 4, 4);  // the resource is little-endian, as both hosts are
  return word;
}

}  // namespace

FileVersionInfo ReadFileVersionInfo(const std::wstring& path) {
  uint32_t error = 0;
  uint32_t size = Platform::FileVersionInfoSize(path, error);
  if (size == 0) throw SystemError(static_cast<int32_t>(error), L"GetFileVersionInfoSize(" + path + L")");
  Bytes block(size);
  if (!Platform::FileVersionInfoData(path, block, error))
    throw SystemError(static_cast<int32_t>(error), L"GetFileVersionInfo(" + path + L")");

  FileVersionInfo info{};
  const unsigned char* value = nullptr;
  uint32_t length = 0;
  if (!Platform::QueryVersionValue(block, L"\\", value, length, error))
    throw SystemError(static_cast<int32_t>(error), L"VerQueryValue(" + path + L")");
  // Reading 13 words out of a shorter value would run past the resource.
  if (length < kFixedInfoWords * 4) throw Error(L"VerQueryValue(" + path + L"): invalid size");
  for (uint32_t i = 0; i < kFixedInfoWords; ++i) info[i] = Word(value, i);

  std::wstring translation_context = L"VerQueryValue(" + path + L", \"" + kTranslation + L"\")";
  if (!Platform::QueryVersionValue(block, kTranslation, value, length, error))
    throw SystemError(static_cast<int32_t>(error), translation_context);
  // More than one entry is refused; less than one whole entry has no word to give.
  if (length != 4) throw Error(translation_context + L": invalid size");
  info[13] = Word(value, 0);
  return info;
}

std::wstring GetFileVersion(const std::wstring& path) {
  FileVersionInfo info = ReadFileVersionInfo(path);
  return FormatString(L"%u.%u.%u.%u", info[2] >> 16, info[2] & 0xFFFF, info[3] >> 16, info[3] & 0xFFFF);
}

namespace {

// One node of a VS_VERSIONINFO block: wLength, wValueLength, wType, the key
// (UTF-16, zero-terminated), padding to 32 bits, the value, padding, children.
// The 16-bit form of NE files has no wType and a narrow key.
struct VersionNode {
  size_t begin = 0, end = 0;  // the node's bytes within the block
  std::u16string key;
  size_t value = 0;
  uint32_t value_length = 0;  // in bytes
  size_t children = 0;
};

size_t Align4(size_t offset) { return (offset + 3) & ~size_t(3); }

// Where the 32-bit form has its wType (0 or 1), the 16-bit form starts its key.
bool IsSixteenBitBlock(const unsigned char* block, size_t size) { return size > 4 && block[4] >= ' '; }

bool ReadNode(const unsigned char* block, size_t limit, size_t offset, bool narrow, VersionNode& node) {
  size_t header = narrow ? 4 : 6;
  if (offset + header > limit) return false;
  uint16_t total = ReadU16(block + offset);
  uint16_t value_length = ReadU16(block + offset + 2);
  uint16_t type = narrow ? 0 : ReadU16(block + offset + 4);
  if (total < header || offset + total > limit) return false;
  node.begin = offset;
  node.end = offset + total;
  node.key.clear();
  size_t unit = narrow ? 1 : 2;
  size_t p = offset + header;
  for (;; p += unit) {
    if (p + unit > node.end) return false;
    char16_t c = narrow ? block[p] : ReadU16(block + p);
    if (c == 0) break;
    node.key.push_back(c);
  }
  node.value = Align4(p + unit);
  // Text values count UTF-16 characters, binary ones bytes.
  node.value_length = type == 1 ? value_length * 2u : value_length;
  if (node.value_length > 0 && node.value + node.value_length > node.end) return false;
  node.children = Align4(node.value + node.value_length);
  return true;
}

// Unit by unit: the key is UTF-16 as the block stores it.
bool KeyEquals(const std::u16string& key, const std::wstring& name) {
  if (key.size() != name.size()) return false;
  for (size_t i = 0; i < key.size(); ++i)
    if (AsciiUpper(static_cast<wchar_t>(key[i])) != AsciiUpper(name[i])) return false;
  return true;
}

}  // namespace

bool FindVersionValue(const unsigned char* block, size_t size, const std::wstring& sub_block,
                      const unsigned char*& value, uint32_t& length) {
  bool narrow = IsSixteenBitBlock(block, size);
  VersionNode node;
  if (!ReadNode(block, size, 0, narrow, node)) return false;
  std::vector<std::wstring> names;
  for (const std::wstring& piece : Split(sub_block.empty() ? std::wstring(L"\\") : sub_block, L"\\"))
    if (!piece.empty()) names.push_back(piece);
  for (const std::wstring& name : names) {
    VersionNode child;
    bool found = false;
    for (size_t offset = node.children; offset < node.end; offset = Align4(child.end)) {
      if (!ReadNode(block, node.end, offset, narrow, child)) return false;
      if (KeyEquals(child.key, name)) {
        found = true;
        break;
      }
    }
    if (!found) return false;
    node = child;
  }
  value = block + node.value;
  length = node.value_length;
  return true;
}

}  // namespace Tamlib
