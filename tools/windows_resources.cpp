/*
 * Edits a list of Windows resources in memory: the execution level in the manifest, the name and
 * version in the version resource, and the icon group with its images. ApplyWindowsOptions checks
 * the options first and then runs the setter for each part that has a value; an empty option
 * leaves its part alone. The manifest is patched as text, while the version resource is parsed
 * into a tree of nodes, changed and serialized again, because its lengths and padding depend on
 * the texts inside.
 */
#include "tools/windows_resources.h"

#include <algorithm>
#include <set>

#include "tamlib/bytes.h"
#include "tamlib/error.h"
#include "tamlib/files.h"
#include "tamlib/registry.h"
#include "tools/fs_path.h"

namespace Brantlow::Pack {

namespace {

// These are the resource type numbers Windows defines, so they must not change.
constexpr uint16_t kIcon = 3, kGroupIcon = 14, kVersion = 16, kManifest = 24;
constexpr uint16_t kIconGroup = 128;

ResourceId Number(uint16_t n) { return {n, {}}; }

// Returns the first match, or null. The pointer goes into the vector, so adding or erasing
// resources can invalidate it.
PeResource* Find(std::vector<PeResource>& resources, uint16_t type, uint16_t name) {
  auto it = std::find_if(resources.begin(), resources.end(), [&](const PeResource& r) {
    return r.type == Number(type) && r.name == Number(name);
  });
  return it == resources.end() ? nullptr : &*it;
}

// The comparison is case-sensitive: "asinvoker" is refused.
void CheckExecutionLevel(const std::wstring& level) {
  static const std::wstring kLevels[] = {L"requireAdministrator", L"highestAvailable", L"asInvoker"};
  if (std::find(std::begin(kLevels), std::end(kLevels), level) == std::end(kLevels))
    throw Tamlib::Error(L"Unknown execution level '" + level +
                        L"' (requireAdministrator, highestAvailable or asInvoker)");
}

void SetExecutionLevel(std::vector<PeResource>& resources, const std::wstring& level) {
  PeResource* manifest = Find(resources, kManifest, 1);
  if (!manifest) throw Tamlib::Error(L"The bootstrapper has no manifest whose execution level could be set");
  Tamlib::Bytes bytes = LoadResourceData(manifest->data);
  std::string text(bytes.begin(), bytes.end());
  const std::string key = "requestedExecutionLevel level=\"";
  const size_t at = text.find(key);
  // Searches for the closing quote only if the key was found, so one check below covers a missing
  // attribute and an unclosed one.
  const size_t end = at == std::string::npos ? at : text.find('"', at + key.size());
  if (end == std::string::npos) throw Tamlib::Error(L"The bootstrapper's manifest names no execution level");
  // Replaces just the text between the quotes. With level="asInvoker" the span is 9 characters
  // long, and the new level may be longer or shorter.
  text.replace(at + key.size(), end - at - key.size(), Tamlib::ToUtf8(level));
  manifest->data = ResourceData::Of(Tamlib::Bytes(text.begin(), text.end()));
}

// A node of a version resource: key, value (text values as UTF-16 units), children.
struct VersionNode {
  std::u16string key;
  Tamlib::Bytes value;
  // Decides the unit of the stored value length: UTF-16 units if true, bytes if false.
  bool text = false;
  std::vector<VersionNode> children;
};

[[noreturn]] void BadVersion() { throw Tamlib::Error(L"The bootstrapper's version resource is damaged"); }

// Rounds up to a multiple of 4: 38 becomes 40, and 40 stays.
size_t Align4(size_t n) { return (n + 3) & ~size_t{3}; }

// Parses the node at offset at, which must end by limit. A node is three 16-bit fields (length,
// value length, type), a null-terminated key, the value and the children, with value and children
// aligned to 4 bytes. Children get their parent's end as limit, so a nested node cannot reach past
// the one that holds it.
VersionNode ReadNode(const Tamlib::Bytes& data, size_t at, size_t limit) {
  if (at + 6 > limit) BadVersion();
  const size_t length = Tamlib::ReadU16(data, at), value_length = Tamlib::ReadU16(data, at + 2);
  VersionNode node;
  node.text = Tamlib::ReadU16(data, at + 4) == 1;
  const size_t end = at + length;
  if (length < 6 || end > limit) BadVersion();
  size_t p = at + 6;
  for (; p + 1 < end && Tamlib::ReadU16(data, p); p += 2) node.key.push_back(static_cast<char16_t>(Tamlib::ReadU16(data, p)));
  // Skips the key's terminator, then the padding. For the key VS_VERSION_INFO at offset 0, p goes
  // from 36 to 38 and the value starts at 40.
  p = Align4(p + 2);
  const size_t value_bytes = node.text ? value_length * 2 : value_length;
  if (p + value_bytes > end) BadVersion();
  node.value.assign(data.begin() + static_cast<std::ptrdiff_t>(p), data.begin() + static_cast<std::ptrdiff_t>(p + value_bytes));
  for (p = Align4(p + value_bytes); p < end; ) {
    node.children.push_back(ReadNode(data, p, end));
    // Moves on by the child's own length field. ReadNode has just refused a length below 6, so p
    // grows and the loop ends.
    p = Align4(p + Tamlib::ReadU16(data, p));
  }
  return node;
}

Tamlib::Bytes WriteNode(const VersionNode& node) {
  // Reserves the three header fields, which are filled in at the end when the sizes are known.
  Tamlib::Bytes out(6, 0);
  for (char16_t c : node.key) Tamlib::AppendU16(out, c);
  Tamlib::AppendU16(out, 0);
  out.resize(Align4(out.size()), 0);
  out.insert(out.end(), node.value.begin(), node.value.end());
  for (const VersionNode& child : node.children) {
    // Pads before a child rather than after it, so a node's length leaves out the padding that
    // follows it. Offsets here count from the node's own start, which agrees with ReadNode because
    // children start on multiples of 4.
    out.resize(Align4(out.size()), 0);
    const Tamlib::Bytes written = WriteNode(child);
    out.insert(out.end(), written.begin(), written.end());
  }
  // The length field has 16 bits, so a larger node could not be stored. The check also keeps
  // value_length in range.
  if (out.size() > 0xFFFF) BadVersion();
  const size_t value_length = node.text ? node.value.size() / 2 : node.value.size();
  out[0] = static_cast<unsigned char>(out.size());
  out[1] = static_cast<unsigned char>(out.size() >> 8);
  out[2] = static_cast<unsigned char>(value_length);
  out[3] = static_cast<unsigned char>(value_length >> 8);
  out[4] = node.text ? 1 : 0;
  return out;
}

// "1.2.3" -> {1, 2, 3, 0}; each part at most 65535.
std::vector<uint16_t> ParseVersion(const std::wstring& text) {
  std::vector<uint16_t> parts;
  size_t at = 0;
  while (true) {
    size_t dot = text.find(L'.', at);
    std::wstring part = text.substr(at, dot == std::wstring::npos ? std::wstring::npos : dot - at);
    // The limit of five digits comes before stoul, so the conversion cannot overflow. An empty
    // part refuses "", "1..2" and "1.", and the last test refuses a fifth number.
    if (part.empty() || part.size() > 5 || !std::all_of(part.begin(), part.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }) ||
        std::stoul(part) > 0xFFFF || parts.size() == 4)
      throw Tamlib::Error(L"Invalid product version '" + text + L"' (up to four numbers of at most 65535, such as 2.1.0.7)");
    parts.push_back(static_cast<uint16_t>(std::stoul(part)));
    if (dot == std::wstring::npos) break;
    at = dot + 1;
  }
  parts.resize(4, 0);
  return parts;
}

void SetText(VersionNode& table, const std::u16string& key, const std::wstring& value) {
  Tamlib::Bytes bytes = Tamlib::Utf16Bytes(value, true);
  auto it = std::find_if(table.children.begin(), table.children.end(), [&](const VersionNode& n) { return n.key == key; });
  // A missing key is added as a new text node; insert returns its iterator, as the old one is no
  // longer valid.
  if (it == table.children.end()) it = table.children.insert(table.children.end(), VersionNode{key, {}, true, {}});
  it->value = std::move(bytes);
}

void SetVersion(std::vector<PeResource>& resources, const WindowsOptions& options) {
  PeResource* resource = Find(resources, kVersion, 1);
  if (!resource) throw Tamlib::Error(L"The bootstrapper has no version resource to set");
  const Tamlib::Bytes data = LoadResourceData(resource->data);
  VersionNode root = ReadNode(data, 0, data.size());
  if (!options.product_version.empty()) {
    const std::vector<uint16_t> v = ParseVersion(options.product_version);
    // The root's value must be a VS_FIXEDFILEINFO, which is 52 bytes long and starts with this
    // signature; otherwise the fixed offsets below would hit other data.
    if (root.value.size() < 52 || Tamlib::ReadU32(root.value, 0) != 0xFEEF04BD) BadVersion();
    const uint32_t ms = uint32_t{v[0]} << 16 | v[1], ls = uint32_t{v[2]} << 16 | v[3];
    for (size_t field : {8, 16}) {  // file version, then product version
      for (int i = 0; i < 4; ++i) {
        // Stores the low byte first, so ms 0x00020001 becomes 01 00 02 00.
        root.value[field + i] = static_cast<unsigned char>(ms >> (8 * i));
        root.value[field + 4 + i] = static_cast<unsigned char>(ls >> (8 * i));
      }
    }
  }
  for (VersionNode& info : root.children) {
    // Other children, such as VarFileInfo, are written back as they were read.
    if (info.key != u"StringFileInfo") continue;
    for (VersionNode& table : info.children) {
      if (!options.product_name.empty()) {
        SetText(table, u"ProductName", options.product_name);
        SetText(table, u"FileDescription", options.product_name);
      }
      if (!options.product_version.empty()) {
        // The strings keep the version as given: "2.1" stays "2.1" here, while the binary fields
        // hold 2.1.0.0.
        SetText(table, u"ProductVersion", options.product_version);
        SetText(table, u"FileVersion", options.product_version);
      }
    }
  }
  resource->data = ResourceData::Of(WriteNode(root));
}

// An .ico file's images become RT_ICON resources, its directory the group
// (the same entries, with a resource number in place of the file offset).
void SetIcon(std::vector<PeResource>& resources, const std::wstring& path) {
  if (!Tamlib::FileExists(path)) throw Tamlib::Error(L"Missing '" + path + L"'");
  const Tamlib::Bytes file = Tamlib::FileReadAll(path);
  const auto bad = [&]() -> std::runtime_error { return Tamlib::Error(L"'" + path + L"' is not an icon file"); };
  if (file.size() < 6 || Tamlib::ReadU16(file, 0) != 0 || Tamlib::ReadU16(file, 2) != 1) throw bad();
  const size_t count = Tamlib::ReadU16(file, 4);
  // The directory has 6 bytes plus 16 for each image, so two images need at least 38 bytes.
  if (count == 0 || file.size() < 6 + 16 * count) throw bad();

  // The old group's images go with it.
  std::set<uint16_t> old;
  if (PeResource* group = Find(resources, kGroupIcon, kIconGroup)) {
    const Tamlib::Bytes dir = LoadResourceData(group->data);
    // An entry in a group resource has 14 bytes with the image's resource number at offset 12. The
    // size test ends the loop early if the group is shorter than its count claims.
    for (size_t i = 0; dir.size() >= 6 && i < Tamlib::ReadU16(dir, 4) && 6 + 14 * (i + 1) <= dir.size(); ++i)
      old.insert(Tamlib::ReadU16(dir, 6 + 14 * i + 12));
  }
  std::erase_if(resources, [&](const PeResource& r) {
    return (r.type == Number(kIcon) && r.name.IsNumber() && old.count(r.name.number)) ||
           (r.type == Number(kGroupIcon) && r.name == Number(kIconGroup));
  });
  // Collected after the erase, so the old group's numbers are free again while images that stay
  // keep theirs.
  std::set<uint16_t> used;
  for (const PeResource& r : resources)
    if (r.type == Number(kIcon) && r.name.IsNumber()) used.insert(r.name.number);

  // The 6-byte header, with its image count, is the same in the file and in the group.
  Tamlib::Bytes group(file.begin(), file.begin() + 6);
  uint16_t next = 1;
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = 6 + 16 * i;
    const uint32_t size = Tamlib::ReadU32(file, entry + 8), offset = Tamlib::ReadU32(file, entry + 12);
    // Adds in 64 bits, since offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 in 32 bits and
    // pass.
    if (uint64_t{offset} + size > file.size() || size == 0) throw bad();
    while (used.count(next)) ++next;
    used.insert(next);
    resources.push_back({Number(kIcon), Number(next), 0, 0,
                         ResourceData::Of(Tamlib::Bytes(file.begin() + offset, file.begin() + offset + size))});
    // Copies the first 12 of the entry's 16 bytes; the 2-byte number that follows replaces the
    // 4-byte file offset.
    group.insert(group.end(), file.begin() + static_cast<std::ptrdiff_t>(entry), file.begin() + static_cast<std::ptrdiff_t>(entry + 12));
    Tamlib::AppendU16(group, next);
  }
  resources.push_back({Number(kGroupIcon), Number(kIconGroup), 0, 0, ResourceData::Of(std::move(group))});
}

}  // namespace

// Needs no resources or files, so it can run before a stub is read. The icon is not looked at
// here.
void CheckWindowsOptions(const WindowsOptions& options) {
  if (!options.execution_level.empty()) CheckExecutionLevel(options.execution_level);
  if (!options.product_version.empty()) ParseVersion(options.product_version);
}

// A setter that throws leaves earlier changes in the list, so the caller must drop it then, as
// WriteWindows does with its local one.
void ApplyWindowsOptions(std::vector<PeResource>& resources, const WindowsOptions& options) {
  CheckWindowsOptions(options);
  if (!options.execution_level.empty()) SetExecutionLevel(resources, options.execution_level);
  // Name and version share one resource, so a single call parses and rewrites it for both.
  if (!options.product_name.empty() || !options.product_version.empty()) SetVersion(resources, options);
  if (!options.icon.empty()) SetIcon(resources, options.icon);
}

}  // namespace Brantlow::Pack
