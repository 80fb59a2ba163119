// The appended resource table: parsing with bounds checks, lookup, and writing.
#include "tamlib/resource_table.h"

#include <cstring>
#include <set>
#include <utility>

#include "tamlib/bytes.h"
#include "tamlib/error.h"
#include "tamlib/files.h"
#include "tamlib/platform/files_platform.h"
#include "tamlib/registry.h"

namespace Tamlib::ResourceTable {
namespace {

// A braced list adds no terminating zero, so sizeof kMagic is exactly the 8 bytes compared and
// written.
constexpr unsigned char kMagic[8] = {'B', 'R', 'L', 'R', 'S', 'R', 'C', '1'};
constexpr uint32_t kVersion = 1;

// The length prefix counts UTF-16 units, not bytes or wchar_t characters: "ab" is written as 2
// followed by four bytes, and a character outside the BMP counts as 2.
void PutText(Bytes& out, const std::wstring& text) {
  const Bytes units = Utf16Bytes(text, false);
  AppendU32(out, static_cast<uint32_t>(units.size() / 2));
  out.insert(out.end(), units.begin(), units.end());
}

// Reads the index front to back; every read is checked against the end.
class IndexReader {
 public:
  // Only a reference is kept, so the bytes must outlive the reader.
  explicit IndexReader(const Bytes& bytes) : bytes_(bytes) {}
  bool U32Value(uint32_t& value) {
    // position_ never passes the end, so this subtraction cannot wrap.
    if (bytes_.size() - position_ < 4) return false;
    value = ReadU32(bytes_.data() + position_);
    position_ += 4;
    return true;
  }
  bool U64Value(uint64_t& value) {
    if (bytes_.size() - position_ < 8) return false;
    value = ReadU64(bytes_.data() + position_);
    position_ += 8;
    return true;
  }
  bool Text(std::wstring& text) {
    uint32_t units = 0;
    // Halving what remains avoids doubling an untrusted count, which could overflow a 32-bit
    // size_t. Checking before the string is built also keeps a bogus length from causing a huge
    // allocation.
    if (!U32Value(units) || (bytes_.size() - position_) / 2 < units) return false;
    std::u16string value(units, u'\0');
    for (uint32_t i = 0; i < units; ++i, position_ += 2)
      value[i] = ReadU16(bytes_, position_);
    text = FromUtf16(value);
    return true;
  }
  bool AtEnd() const { return position_ == bytes_.size(); }

 private:
  const Bytes& bytes_;
  size_t position_ = 0;
};

}  // namespace

std::optional<Trailer> ParseTrailer(const unsigned char* last_bytes, uint64_t file_size) {
  // The size test comes first, so last_bytes is not touched when the file is too short to hold a
  // trailer.
  if (file_size < kTrailerSize || std::memcmp(last_bytes + 24, kMagic, sizeof kMagic) != 0) return std::nullopt;
  if (ReadU32(last_bytes + 20) != kVersion) return std::nullopt;
  Trailer trailer;
  trailer.table_offset = ReadU64(last_bytes);
  trailer.index_offset = ReadU64(last_bytes + 8);
  trailer.index_size = ReadU32(last_bytes + 16);
  const uint64_t index_end = file_size - kTrailerSize;
  // The first two tests order the offsets, so the subtraction cannot wrap. The index must fill the
  // gap up to the trailer exactly: in a 1000-byte file index_end is 968, so an index at 900 must
  // be 68 bytes long.
  if (trailer.table_offset > trailer.index_offset || trailer.index_offset > index_end ||
      index_end - trailer.index_offset != trailer.index_size)
    return std::nullopt;
  return trailer;
}

std::optional<std::vector<Entry>> ParseIndex(const Bytes& index, const Trailer& trailer) {
  if (index.size() != trailer.index_size) return std::nullopt;
  IndexReader reader(index);
  uint32_t count = 0;
  if (!reader.U32Value(count)) return std::nullopt;
  std::vector<Entry> entries;
  // The count is not used to reserve memory; one that is too large simply fails at the first read
  // past the end.
  for (uint32_t i = 0; i < count; ++i) {
    Entry entry;
    if (!reader.Text(entry.type) || !reader.Text(entry.name) || !reader.U64Value(entry.offset) ||
        !reader.U64Value(entry.size))
      return std::nullopt;
    // Data must lie between the table's start and the index. Subtracting avoids offset + size,
    // which could wrap: with the index at 900, an entry at 500 may hold at most 400 bytes. An
    // empty entry at 900 itself passes.
    if (entry.offset < trailer.table_offset || entry.offset > trailer.index_offset ||
        trailer.index_offset - entry.offset < entry.size)
      return std::nullopt;
    entries.push_back(std::move(entry));
  }
  // Bytes left over mean that the count and the contents disagree, so the whole index is rejected.
  if (!reader.AtEnd()) return std::nullopt;
  return entries;
}

// The result points into `entries` and lasts only as long as that vector is unchanged. The first
// match wins, and `error` is written only on failure.
const Entry* Find(const std::vector<Entry>& entries, const std::wstring& type, const std::wstring& name,
                  uint32_t& error) {
  bool type_found = false;
  for (const Entry& entry : entries) {
    if (!EqualsIgnoreCase(entry.type, type)) continue;
    type_found = true;
    if (EqualsIgnoreCase(entry.name, name)) return &entry;
  }
  error = type_found ? Win32Error::ResourceNameNotFound : Win32Error::ResourceTypeNotFound;
  return nullptr;
}

// Only the trailer is checked here, not the index, so Append can still replace a table whose index
// is malformed. Without a valid trailer the whole file counts as program.
uint64_t ProgramSize(const Bytes& file) {
  if (file.size() < kTrailerSize) return file.size();
  const std::optional<Trailer> trailer = ParseTrailer(file.data() + file.size() - kTrailerSize, file.size());
  return trailer ? trailer->table_offset : file.size();
}

std::vector<Resource> Read(const std::wstring& path) {
  const Bytes file = FileReadAll(path);
  if (file.size() < kTrailerSize) return {};
  const std::optional<Trailer> trailer = ParseTrailer(file.data() + file.size() - kTrailerSize, file.size());
  if (!trailer) return {};
  // ParseTrailer has already shown that this range ends exactly where the trailer begins.
  const Bytes index(file.begin() + static_cast<std::ptrdiff_t>(trailer->index_offset),
                    file.begin() + static_cast<std::ptrdiff_t>(trailer->index_offset + trailer->index_size));
  const std::optional<std::vector<Entry>> entries = ParseIndex(index, *trailer);
  // A valid trailer with a bad index is an error, unlike a missing trailer, which just means no
  // resources.
  if (!entries) throw Error(L"Invalid resource table in \"" + path + L"\"");
  std::vector<Resource> resources;
  for (const Entry& entry : *entries) {
    const auto begin = file.begin() + static_cast<std::ptrdiff_t>(entry.offset);
    resources.push_back({entry.type, entry.name, Bytes(begin, begin + static_cast<std::ptrdiff_t>(entry.size))});
  }
  return resources;
}

Bytes Append(const Bytes& program, const std::vector<Resource>& resources) {
  std::set<std::pair<std::wstring, std::wstring>> seen;
  // Find ignores case and stops at the first match, so a second entry differing only in ASCII case
  // could not be reached; the keys are folded to catch that before anything is built.
  for (const Resource& resource : resources)
    if (!seen.insert({AsciiUpper(resource.type), AsciiUpper(resource.name)}).second)
      throw Error(L"Duplicate resource " + resource.type + L"/" + resource.name);

  // Cutting at the program's end drops the old table entirely: its resources are not merged, so
  // callers must pass those they want to keep.
  const uint64_t table_offset = ProgramSize(program);
  Bytes out(program.begin(), program.begin() + static_cast<std::ptrdiff_t>(table_offset));
  std::vector<Entry> entries;
  for (const Resource& resource : resources) {
    // out.size() is read before the data is added, so it is the data's offset. After a 1000-byte
    // program, resources of 10 and 20 bytes get offsets 1000 and 1010, and the index starts at
    // 1030.
    entries.push_back({resource.type, resource.name, out.size(), resource.data.size()});
    out.insert(out.end(), resource.data.begin(), resource.data.end());
  }
  const Bytes tail = IndexAndTrailer(entries, table_offset, out.size());
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

Bytes IndexAndTrailer(const std::vector<Entry>& entries, uint64_t table_offset, uint64_t index_offset) {
  Bytes index;
  AppendU32(index, static_cast<uint32_t>(entries.size()));
  for (const Entry& entry : entries) {
    PutText(index, entry.type);
    PutText(index, entry.name);
    AppendU64(index, entry.offset);
    AppendU64(index, entry.size);
  }
  // The copy leaves index.size() as the index's length alone, which the trailer records. The
  // fields appended below must total kTrailerSize (8 + 8 + 4 + 4 + 8 = 32) and keep the order
  // ParseTrailer reads.
  Bytes out = index;
  AppendU64(out, table_offset);
  AppendU64(out, index_offset);
  AppendU32(out, static_cast<uint32_t>(index.size()));
  AppendU32(out, kVersion);
  out.insert(out.end(), std::begin(kMagic), std::end(kMagic));
  return out;
}

void Write(const std::wstring& executable, const std::vector<Resource>& resources, const std::wstring& output) {
  // The executable is read completely before anything is written, which lets output name the same
  // file.
  const Bytes file = Append(FileReadAll(executable), resources);
  std::wstring directory = PathGetDirectory(output);
  if (directory.empty()) directory = L".";
  std::wstring temporary;
  uint32_t error = 0;
  if (!Platform::CreateUniqueFile(directory, L"br", temporary, error))
    throw SystemError(static_cast<int32_t>(error), L"GetTempFileNameW");
  try {
    FileWriteAll(temporary, file);
    // Permissions are set before the rename, so the output never appears under its final name
    // without them. If copying them fails, the rename is skipped and the same message reports the
    // error.
    if (!Platform::CopyPermissions(executable, temporary, error) ||
        !Platform::ReplaceFileAtomically(temporary, output, error))
      throw SystemError(static_cast<int32_t>(error),
                        L"Error moving \"" + temporary + L"\" to \"" + output + L"\"");
  } catch (...) {
    // A separate variable keeps the cleanup's result apart from the failure being rethrown.
    uint32_t ignored = 0;
    Platform::RemoveFile(temporary, ignored);
    throw;
  }
}

}  // namespace Tamlib::ResourceTable
