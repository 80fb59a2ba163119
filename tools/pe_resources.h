// The resource directory of a PE image, read and laid out again: the three
// levels (type, name, language) of directory tables, the name strings, the
// data entries and the data, as UpdateResourceW writes them. Names are kept
// upper-case and sorted, since FindResourceW upper-cases the name it looks up
// and searches the tables in order.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tamlib/strings.h"

namespace Brantlow::Pack {

// A type or name: a number, or a text (never empty).
struct ResourceId {
  uint16_t number = 0;
  std::u16string text;
  bool IsNumber() const { return text.empty(); }
  bool operator==(const ResourceId&) const = default;
};

// "#24" is the number 24, as FindResourceW reads it; any other text is a
// name, stored upper-case.
ResourceId ParseResourceId(const std::wstring& text);

// Where a resource's bytes are: in memory, or `size` bytes of a file at `offset`.
struct ResourceData {
  Tamlib::Bytes bytes;
  std::filesystem::path file;
  uint64_t offset = 0;
  uint64_t size = 0;
  static ResourceData Of(Tamlib::Bytes data) {
    ResourceData d;
    d.size = data.size();
    d.bytes = std::move(data);
    return d;
  }
  static ResourceData InFile(std::filesystem::path file, uint64_t offset, uint64_t size) {
    return {{}, std::move(file), offset, size};
  }
};

struct PeResource {
  ResourceId type, name;
  uint16_t language = 0;
  uint32_t code_page = 0;
  ResourceData data;
};

// Translates a resource data RVA to a file offset; false when it lies in no section.
struct RvaMap {
  struct Range {
    uint32_t rva, size, file_offset;
  };
  std::vector<Range> ranges;
  bool ToFile(uint32_t rva, uint32_t size, uint64_t& offset) const;
};

// The resources of the directory whose bytes (the resource section from the
// directory's start) are given; their data point into `file`. Throws on a
// tree that runs outside its bytes, loops, or points outside the image.
std::vector<PeResource> ReadResourceDirectory(const Tamlib::Bytes& directory, const RvaMap& map,
                                              const std::filesystem::path& file);

// `size` bytes of a file from `offset`; throws "Error reading '" + path + "'".
Tamlib::Bytes ReadFileRange(const std::filesystem::path& path, uint64_t offset, uint64_t size);

// The resource's bytes (read from its file when they are there).
Tamlib::Bytes LoadResourceData(const ResourceData& data);

// Adds or replaces (same type, name and language) a resource.
void PutResource(std::vector<PeResource>& resources, PeResource resource);

// The section's layout for virtual address `rva`: its tables (written first)
// and where each resource's data starts within the section, in the order of
// `resources`, which it sorts as the tables list them.
struct ResourceLayout {
  Tamlib::Bytes tables;
  std::vector<uint32_t> data_offsets;
  uint32_t size = 0;  // the whole section's data, tables included
};
ResourceLayout LayOutResources(std::vector<PeResource>& resources, uint32_t rva);

}  // namespace Brantlow::Pack
