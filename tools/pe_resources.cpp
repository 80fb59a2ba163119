/*
 * Reads a PE resource directory into a flat list and lays such a list out as a directory again.
 * TreeReader walks the three levels (type, name, language) and records where each resource's data
 * lies in the file, without loading it. LayOutResources sorts the list, assigns every offset first
 * and then fills in the tables, leaving the data itself to be placed at the offsets it returns.
 * PutResource edits the list in between, and LoadResourceData fetches the bytes when they are
 * needed.
 */
#include "tools/pe_resources.h"

#include <algorithm>
#include <fstream>
#include <map>

#include "tamlib/bytes.h"
#include "tamlib/error.h"
#include "tamlib/registry.h"
#include "tools/fs_path.h"

namespace Brantlow::Pack {

namespace {

// The top bit of an entry's fields: in the first it marks a string name, in the second a
// subdirectory. The other 31 bits are then an offset from the start of the directory.
constexpr uint32_t kSubdirectory = 0x80000000;
// Caps the result, since crossing offsets could make a small directory list the same tables over
// and over.
constexpr size_t kMostResources = 1 << 16;

[[noreturn]] void Malformed() { throw Tamlib::Error(L"Invalid resource directory in the bootstrapper"); }

// Strings before numbers, strings by their UTF-16 units, numbers ascending:
// the order of the directory tables.
bool Before(const ResourceId& a, const ResourceId& b) {
  if (a.IsNumber() != b.IsNumber()) return !a.IsNumber();
  return a.IsNumber() ? a.number < b.number : a.text < b.text;
}

// Code page and data are not part of a resource's identity.
bool SameKey(const PeResource& a, const PeResource& b) {
  return a.type == b.type && a.name == b.name && a.language == b.language;
}

class TreeReader {
 public:
  TreeReader(const Tamlib::Bytes& bytes, const RvaMap& map, const std::filesystem::path& file)
      : bytes_(bytes), map_(map), file_(file) {}

  // Reads the table at offset and everything below it. The shared at carries the type and name set
  // by the upper levels down to the language level, where a copy of it is stored.
  void Walk(uint32_t offset, int level, PeResource& at) {
    Need(offset, 16);
    // Named and numbered entries are counted separately but stored in one run. Two 16-bit counts
    // times 8 still fit in 32 bits.
    const uint32_t count = Tamlib::ReadU16(bytes_, offset + 12) + uint32_t{Tamlib::ReadU16(bytes_, offset + 14)};
    Need(offset + 16, count * 8);
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t entry = offset + 16 + i * 8;
      const ResourceId id = Id(Tamlib::ReadU32(bytes_, entry));
      const uint32_t target = Tamlib::ReadU32(bytes_, entry + 4);
      if (level == 0) at.type = id;
      if (level == 1) at.name = id;
      if (level == 2) at.language = id.number;
      const bool subdirectory = (target & kSubdirectory) != 0;
      // Levels 0 and 1 must lead to tables and level 2 to data. This also bounds the recursion at
      // three levels when an offset points back to an earlier table.
      if (subdirectory != (level < 2)) Malformed();
      if (subdirectory) {
        Walk(target & ~kSubdirectory, level + 1, at);
        continue;
      }
      Need(target, 16);
      const uint32_t rva = Tamlib::ReadU32(bytes_, target), size = Tamlib::ReadU32(bytes_, target + 4);
      uint64_t file_offset = 0;
      // The data's address is an RVA, unlike the offsets in the tables, so it goes through the map
      // and may lie outside the directory's own bytes.
      if (!map_.ToFile(rva, size, file_offset) || found.size() == kMostResources) Malformed();
      at.code_page = Tamlib::ReadU32(bytes_, target + 8);
      at.data = ResourceData::InFile(file_, file_offset, size);
      found.push_back(at);
    }
  }

  std::vector<PeResource> found;

 private:
  void Need(uint64_t offset, uint64_t size) const {
    // Both values are 64 bits wide, so the sum of two 32-bit fields cannot wrap around and pass.
    if (offset + size > bytes_.size()) Malformed();
  }

  ResourceId Id(uint32_t name) const {
    ResourceId id;
    if (!(name & kSubdirectory)) {
      if (name > 0xFFFF) Malformed();
      id.number = static_cast<uint16_t>(name);
      return id;
    }
    const uint32_t at = name & ~kSubdirectory;
    Need(at, 2);
    // The length counts UTF-16 units, and no terminator follows.
    const uint32_t length = Tamlib::ReadU16(bytes_, at);
    Need(at + 2, length * 2);
    if (length == 0) Malformed();
    for (uint32_t i = 0; i < length; ++i) id.text.push_back(static_cast<char16_t>(Tamlib::ReadU16(bytes_, at + 2 + i * 2)));
    return id;
  }

  const Tamlib::Bytes& bytes_;
  const RvaMap& map_;
  const std::filesystem::path& file_;
};

// Rounds up to a multiple of alignment: 13 with 8 gives 16. The limit keeps the top bit clear,
// because offsets are combined with kSubdirectory.
uint32_t Align(uint64_t value, uint32_t alignment) {
  const uint64_t aligned = (value + alignment - 1) / alignment * alignment;
  if (aligned > 0x7FFFFFFF) throw Tamlib::Error(L"The resources are too large for a Windows program");
  return static_cast<uint32_t>(aligned);
}

void PutU32(Tamlib::Bytes& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

// Reads "#" and up to five digits as a number, so "#10" is 10. "#70000" exceeds 16 bits and
// becomes a string name, as does a lone "#". Strings are upper-cased in ASCII, so spellings
// differing only in such case give the same id.
ResourceId ParseResourceId(const std::wstring& text) {
  ResourceId id;
  if (text.size() > 1 && text.size() <= 6 && text[0] == L'#' &&
      std::all_of(text.begin() + 1, text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; })) {
    const unsigned long number = std::stoul(text.substr(1));
    if (number <= 0xFFFF) {
      id.number = static_cast<uint16_t>(number);
      return id;
    }
  }
  if (text.empty()) throw Tamlib::Error(L"Empty resource name");
  const Tamlib::Bytes units = Tamlib::Utf16Bytes(Tamlib::AsciiUpper(text), false);
  for (size_t i = 0; i + 1 < units.size(); i += 2) id.text.push_back(static_cast<char16_t>(Tamlib::ReadU16(units, i)));
  return id;
}

// The whole span must lie in one range. With a range at RVA 0x1000, size 0x200 and file offset
// 0x400, RVA 0x1010 maps to 0x410, while 0x11F0 with size 0x20 is refused.
bool RvaMap::ToFile(uint32_t rva, uint32_t size, uint64_t& offset) const {
  for (const Range& range : ranges) {
    if (rva >= range.rva && uint64_t{rva} + size <= uint64_t{range.rva} + range.size) {
      offset = uint64_t{range.file_offset} + (rva - range.rva);
      return true;
    }
  }
  return false;
}

std::vector<PeResource> ReadResourceDirectory(const Tamlib::Bytes& directory, const RvaMap& map,
                                              const std::filesystem::path& file) {
  TreeReader reader(directory, map, file);
  PeResource at;
  reader.Walk(0, 0, at);
  // found is a member, so without the move it would be copied.
  return std::move(reader.found);
}

Tamlib::Bytes ReadFileRange(const std::filesystem::path& path, uint64_t offset, uint64_t size) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  Tamlib::Bytes bytes(static_cast<size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A short read fails as well, so the caller gets all the bytes it asked for or an exception.
  if (!in) throw Tamlib::Error(L"Error reading '" + WideOf(path) + L"'");
  return bytes;
}

Tamlib::Bytes LoadResourceData(const ResourceData& data) {
  return data.file.empty() ? data.bytes : ReadFileRange(data.file, data.offset, data.size);
}

// A resource with the same type, name and language is replaced in its place; otherwise the new one
// goes to the end.
void PutResource(std::vector<PeResource>& resources, PeResource resource) {
  auto same = std::find_if(resources.begin(), resources.end(),
                           [&](const PeResource& existing) { return SameKey(existing, resource); });
  if (same != resources.end())
    *same = std::move(resource);
  else
    resources.push_back(std::move(resource));
}

// Sorts the caller's vector and leaves it sorted: data_offsets[i] belongs to resources[i] in the
// new order. rva is the address at which the directory will be loaded.
ResourceLayout LayOutResources(std::vector<PeResource>& resources, uint32_t rva) {
  // Sorting puts equal types, and equal names within them, side by side, which the grouping and
  // the duplicate check below depend on.
  std::stable_sort(resources.begin(), resources.end(), [](const PeResource& a, const PeResource& b) {
    if (!(a.type == b.type)) return Before(a.type, b.type);
    if (!(a.name == b.name)) return Before(a.name, b.name);
    return a.language < b.language;
  });
  // Groups: types, then per type its names; the languages are the resources.
  struct NameGroup {
    ResourceId name;
    // The group's languages are resources[first] up to resources[first + count - 1].
    size_t first = 0, count = 0;
    uint32_t table = 0;
  };
  struct TypeGroup {
    ResourceId type;
    std::vector<NameGroup> names;
    uint32_t table = 0;
  };
  std::vector<TypeGroup> types;
  for (size_t i = 0; i < resources.size(); ++i) {
    if (i > 0 && SameKey(resources[i - 1], resources[i])) throw Tamlib::Error(L"Duplicate resource");
    if (types.empty() || !(types.back().type == resources[i].type)) types.push_back({resources[i].type, {}, 0});
    std::vector<NameGroup>& names = types.back().names;
    if (names.empty() || !(names.back().name == resources[i].name)) names.push_back({resources[i].name, i, 0, 0});
    names.back().count++;
  }

  // Tables first (breadth first), then strings, data entries and data.
  uint64_t at = 16 + 8 * types.size();
  // A table takes 16 bytes plus 8 per entry. For a single resource of numbered type named "AB",
  // the tables start at 0, 24 and 48, the string takes 6 bytes from 72, the data entry starts at
  // 80 and the data at 96.
  for (TypeGroup& type : types) {
    type.table = static_cast<uint32_t>(at);
    at += 16 + 8 * type.names.size();
  }
  for (TypeGroup& type : types)
    for (NameGroup& name : type.names) {
      name.table = static_cast<uint32_t>(at);
      at += 16 + 8 * name.count;
    }
  // Maps each distinct string to its offset, so a text used by several types or names is stored
  // once.
  std::map<std::u16string, uint32_t> strings;
  for (const TypeGroup& type : types) {
    std::vector<const ResourceId*> ids = {&type.type};
    for (const NameGroup& name : type.names) ids.push_back(&name.name);
    for (const ResourceId* id : ids)
      if (!id->IsNumber() && strings.emplace(id->text, static_cast<uint32_t>(at)).second) at += 2 + 2 * id->text.size();
  }
  const uint32_t entries = Align(at, 4);
  uint64_t data_at = uint64_t{entries} + 16 * resources.size();

  ResourceLayout layout;
  for (const PeResource& resource : resources) {
    if (resource.data.size > 0xFFFFFFFF) throw Tamlib::Error(L"A resource is too large for a Windows program");
    // Each resource's data starts on a multiple of 8; the gaps count towards the total size.
    data_at = Align(data_at, 8);
    layout.data_offsets.push_back(static_cast<uint32_t>(data_at));
    data_at += resource.data.size;
  }
  // An alignment of 1 rounds nothing and serves only as the size check.
  layout.size = Align(data_at, 1);

  Tamlib::Bytes& out = layout.tables;
  // Covers tables, strings and data entries but not the data. Fields not written below, and the
  // padding before the data entries, stay zero.
  out.assign(entries + 16 * resources.size(), 0);
  auto id_field = [&](const ResourceId& id) { return id.IsNumber() ? uint32_t{id.number} : kSubdirectory | strings.at(id.text); };
  // A directory table: no characteristics, time stamp or version; named entries first.
  auto table = [&](uint32_t offset, size_t named, size_t numbered) {
    out[offset + 12] = static_cast<unsigned char>(named);
    out[offset + 13] = static_cast<unsigned char>(named >> 8);
    out[offset + 14] = static_cast<unsigned char>(numbered);
    out[offset + 15] = static_cast<unsigned char>(numbered >> 8);
  };
  auto count_named = [](const auto& items, auto id_of) {
    return static_cast<size_t>(std::count_if(items.begin(), items.end(), [&](const auto& item) { return !id_of(item).IsNumber(); }));
  };
  const size_t named_types = count_named(types, [](const TypeGroup& t) -> const ResourceId& { return t.type; });
  table(0, named_types, types.size() - named_types);
  for (size_t t = 0; t < types.size(); ++t) {
    const TypeGroup& type = types[t];
    PutU32(out, 16 + 8 * t, id_field(type.type));
    PutU32(out, 16 + 8 * t + 4, kSubdirectory | type.table);
    const size_t named = count_named(type.names, [](const NameGroup& n) -> const ResourceId& { return n.name; });
    table(type.table, named, type.names.size() - named);
    for (size_t n = 0; n < type.names.size(); ++n) {
      const NameGroup& name = type.names[n];
      PutU32(out, type.table + 16 + 8 * n, id_field(name.name));
      PutU32(out, type.table + 16 + 8 * n + 4, kSubdirectory | name.table);
      // Languages are always numbers, so this table has no named entries.
      table(name.table, 0, name.count);
      for (size_t l = 0; l < name.count; ++l) {
        const size_t index = name.first + l;
        // Data entries follow the order of the sorted resources, which makes the index enough to
        // find one.
        const uint32_t entry = entries + 16 * static_cast<uint32_t>(index);
        PutU32(out, name.table + 16 + 8 * l, resources[index].language);
        PutU32(out, name.table + 16 + 8 * l + 4, entry);
        // The one field that needs an RVA: with the directory at 0x5000 and data at offset 0x60,
        // it holds 0x5060.
        PutU32(out, entry, rva + layout.data_offsets[index]);
        PutU32(out, entry + 4, static_cast<uint32_t>(resources[index].data.size));
        PutU32(out, entry + 8, resources[index].code_page);
      }
    }
  }
  // Written as a 16-bit length and the units, the form in which TreeReader::Id reads them.
  for (const auto& [text, offset] : strings) {
    out[offset] = static_cast<unsigned char>(text.size());
    out[offset + 1] = static_cast<unsigned char>(text.size() >> 8);
    for (size_t i = 0; i < text.size(); ++i) {
      out[offset + 2 + 2 * i] = static_cast<unsigned char>(text[i]);
      out[offset + 3 + 2 * i] = static_cast<unsigned char>(text[i] >> 8);
    }
  }
  return layout;
}

}  // namespace Brantlow::Pack
