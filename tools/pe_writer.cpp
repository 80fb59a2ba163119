/*
 * Rewrites a PE image with its resources in one section at the end of the file. WritePe has
 * ReadHeaders load and check the headers, edits that copy in memory, settles where the section
 * goes, and only then opens the output and writes headers, the program's own body, resource tables
 * and resource data in file order. Headers keeps the raw bytes beside the offsets found in them,
 * so a later edit goes straight to its field. InputFile does the reading of the program here and
 * words the refusals. The section's virtual address must be fixed before the resources are laid
 * out, and the layout before sizes go into the headers.
 */
#include "tools/pe_writer.h"

#include <algorithm>
#include <fstream>

#include "tamlib/bytes.h"
#include "tamlib/error.h"
#include "tools/fs_path.h"
#include "tools/output_file.h"

namespace Brantlow::Pack {

namespace {

constexpr uint32_t kSectionHeader = 40;
constexpr uint32_t kResourceDirectory = 2, kCertificateDirectory = 4;
// Initialised data, readable, not writable: Windows then maps the section
// shared from the file and pages it in on demand.
constexpr uint32_t kResourceCharacteristics = 0x40000040;
constexpr uint32_t kPage = 4096;

struct Section {
  uint32_t header = 0;  // offset of its header in the file
  uint32_t virtual_size = 0, virtual_address = 0, raw_size = 0, raw_pointer = 0;
};

// Rounds up to a multiple of `alignment`, which must not be zero: 0x1201 at 0x200 gives 0x1400,
// and 0x1400 stays 0x1400. The sum is 64-bit, so a value near 4 GiB does not wrap before WritePe
// compares it with the 32-bit limit.
uint64_t AlignUp(uint64_t value, uint32_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// Low byte first, as PE fields are stored. It overwrites in place and never grows `out`, so `at`
// and the byte after it must already exist.
void PutU16(Tamlib::Bytes& out, size_t at, uint16_t value) {
  out[at] = static_cast<unsigned char>(value);
  out[at + 1] = static_cast<unsigned char>(value >> 8);
}
void PutU32(Tamlib::Bytes& out, size_t at, uint32_t value) {
  PutU16(out, at, static_cast<uint16_t>(value));
  PutU16(out, at + 2, static_cast<uint16_t>(value >> 16));
}

class InputFile {
 public:
  InputFile(const std::filesystem::path& path, const std::wstring& shown) : in_(path, std::ios::binary), shown_(shown) {
    std::error_code error;
    size_ = std::filesystem::file_size(path, error);
    if (!in_ || error) throw Tamlib::Error(L"Error reading '" + shown_ + L"'");
  }
  uint64_t Size() const { return size_; }
  Tamlib::Bytes Read(uint64_t offset, uint64_t size) {
    // Compares with what is left after `offset` instead of adding the two, which could wrap. With
    // a file of 100 bytes, offset 90 and size 20, 20 is more than the 10 left and the read is
    // refused.
    if (offset > size_ || size > size_ - offset) Refuse(L"is truncated");
    Tamlib::Bytes data(static_cast<size_t>(size));
    in_.seekg(static_cast<std::streamoff>(offset));
    in_.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(size));
    if (!in_) throw Tamlib::Error(L"Error reading '" + shown_ + L"'");
    return data;
  }
  [[noreturn]] void Refuse(const std::wstring& why) const {
    throw Tamlib::Error(L"The Windows program '" + shown_ + L"' " + why);
  }

 private:
  std::ifstream in_;
  std::wstring shown_;
  uint64_t size_ = 0;
};

// The headers of a PE image and where their fields are.
struct Headers {
  Tamlib::Bytes bytes;  // the first SizeOfHeaders bytes of the file
  uint32_t coff = 0, optional = 0, directories = 0, directory_count = 0, section_table = 0;
  uint32_t section_alignment = 0, file_alignment = 0;
  std::vector<Section> sections;

  // An entry is 8 bytes, the address and then the size, so index 2 starts 16 bytes into the
  // directories. ReadHeaders refuses an image with fewer than five entries, which keeps both
  // indexes used here in range.
  uint32_t DirectoryRva(uint32_t index) const { return Tamlib::ReadU32(bytes, directories + 8 * index); }
  uint32_t DirectorySize(uint32_t index) const { return Tamlib::ReadU32(bytes, directories + 8 * index + 4); }
  void SetDirectory(uint32_t index, uint32_t rva, uint32_t size) {
    PutU32(bytes, directories + 8 * index, rva);
    PutU32(bytes, directories + 8 * index + 4, size);
  }
  RvaMap Map() const {
    RvaMap map;
    // A range covers only bytes that are both in the file and in memory: raw size 0x600 with
    // virtual size 0x4A0 gives 0x4A0, leaving out the padding. A virtual size of zero counts as
    // the raw size, and a section without file data gets no range.
    for (const Section& s : sections)
      if (s.raw_pointer) map.ranges.push_back({s.virtual_address, std::min(s.raw_size, s.virtual_size ? s.virtual_size : s.raw_size), s.raw_pointer});
    return map;
  }
};

// Reads the headers twice: at most 4096 bytes to find SizeOfHeaders, then exactly that many. The
// fields it takes at 32, 36 and 60 of the optional header have the same place in 32- and 64-bit
// images; only the directory count moves.
Headers ReadHeaders(InputFile& file) {
  Headers h;
  h.bytes = file.Read(0, std::min<uint64_t>(file.Size(), 4096));
  const Tamlib::Bytes& b = h.bytes;
  if (b.size() < 0x40 || b[0] != 'M' || b[1] != 'Z') file.Refuse(L"is not a PE image");
  const uint32_t pe = Tamlib::ReadU32(b, 0x3C);
  if (uint64_t{pe} + 24 + 2 > b.size() || b[pe] != 'P' || b[pe + 1] != 'E' || b[pe + 2] || b[pe + 3])
    file.Refuse(L"is not a PE image");
  h.coff = pe + 4;
  h.optional = h.coff + 20;
  const uint16_t magic = Tamlib::ReadU16(b, h.optional);
  if (magic != 0x10B && magic != 0x20B) file.Refuse(L"is neither a 32-bit nor a 64-bit PE image");
  const uint32_t count_at = h.optional + (magic == 0x10B ? 92 : 108);
  // The count lies behind the other optional header fields read below, so this one check keeps
  // those reads inside the buffer as well.
  if (count_at + 4 > b.size()) file.Refuse(L"has damaged headers");
  h.directories = count_at + 4;
  h.directory_count = Tamlib::ReadU32(b, count_at);
  h.section_table = h.optional + Tamlib::ReadU16(b, h.coff + 16);
  h.section_alignment = Tamlib::ReadU32(b, h.optional + 32);
  h.file_alignment = Tamlib::ReadU32(b, h.optional + 36);
  const uint32_t size_of_headers = Tamlib::ReadU32(b, h.optional + 60);
  const uint16_t section_count = Tamlib::ReadU16(b, h.coff + 2);
  auto power_of_two = [](uint32_t v) { return v >= 16 && (v & (v - 1)) == 0; };
  if (h.directory_count <= kCertificateDirectory || !power_of_two(h.file_alignment) ||
      !power_of_two(h.section_alignment) || h.file_alignment > h.section_alignment || size_of_headers > (1u << 20) ||
      uint64_t{h.section_table} + kSectionHeader * section_count > size_of_headers ||
      h.directories + 8 * h.directory_count > h.section_table)
    file.Refuse(L"has damaged headers");
  // From here `bytes` is exactly SizeOfHeaders long. WritePe relies on that when it writes these
  // bytes and continues the copy of the program right after them.
  h.bytes = file.Read(0, size_of_headers);
  for (uint32_t i = 0; i < section_count; ++i) {
    const uint32_t at = h.section_table + kSectionHeader * i;
    h.sections.push_back({at, Tamlib::ReadU32(h.bytes, at + 8), Tamlib::ReadU32(h.bytes, at + 12),
                          Tamlib::ReadU32(h.bytes, at + 16), Tamlib::ReadU32(h.bytes, at + 20)});
    const Section& s = h.sections.back();
    if (s.raw_pointer && uint64_t{s.raw_pointer} + s.raw_size > file.Size()) file.Refuse(L"is truncated");
  }
  return h;
}

// Uses the larger of the two sizes, so an address in the file padding or in a zero-filled tail
// still finds its section. The pointer goes into `h.sections` and is good only while that vector
// is unchanged.
const Section* SectionAt(const Headers& h, uint32_t rva) {
  for (const Section& s : h.sections)
    if (rva >= s.virtual_address && rva - s.virtual_address < std::max(s.virtual_size, s.raw_size)) return &s;
  return nullptr;
}

std::vector<PeResource> ReadResources(InputFile& file, const Headers& h, const std::filesystem::path& path) {
  const uint32_t rva = h.DirectoryRva(kResourceDirectory);
  if (!rva || !h.DirectorySize(kResourceDirectory)) return {};
  const Section* section = SectionAt(h, rva);
  if (!section || !section->raw_pointer || rva - section->virtual_address >= section->raw_size)
    file.Refuse(L"has a resource directory outside its sections");
  const uint32_t offset = rva - section->virtual_address;
  // Reads to the end of the section's raw data, not just the directory's stated size, which above
  // only tells whether there are resources at all.
  return ReadResourceDirectory(file.Read(uint64_t{section->raw_pointer} + offset, section->raw_size - offset), h.Map(),
                               path);
}

}  // namespace

bool LooksLikePe(const Tamlib::Bytes& start) { return start.size() >= 2 && start[0] == 'M' && start[1] == 'Z'; }

std::vector<PeResource> ReadPeResources(const std::filesystem::path& program, const std::wstring& shown_name) {
  InputFile file(program, shown_name);
  const Headers h = ReadHeaders(file);
  return ReadResources(file, h, program);
}

void WritePe(const std::filesystem::path& program, const std::wstring& shown_name, std::vector<PeResource> resources,
             const std::filesystem::path& output) {
  InputFile file(program, shown_name);
  Headers h = ReadHeaders(file);

  // The signature, if it closes the file, goes with it.
  uint64_t end = file.Size();
  const uint32_t certificate = h.DirectoryRva(kCertificateDirectory);  // a file offset, not an RVA
  // Cut only when the signature reaches the end of the file: at 0x8800 with size 0x800 in a file
  // of 0x9000 bytes, `end` becomes 0x8800. Otherwise its bytes stay in the body and just the
  // directory entry is cleared.
  if (h.DirectorySize(kCertificateDirectory) && certificate < end &&
      uint64_t{certificate} + h.DirectorySize(kCertificateDirectory) >= end)
    end = certificate;
  h.SetDirectory(kCertificateDirectory, 0, 0);

  // The last section is replaced when it is the resource section that closes
  // the file (a program packed before); otherwise a section is added.
  auto last = std::max_element(h.sections.begin(), h.sections.end(), [](const Section& a, const Section& b) {
    // Last means highest in memory, whatever the order of the section table, because a new section
    // must lie above all the others.
    return a.virtual_address < b.virtual_address;
  });
  const Section* resource_section = SectionAt(h, h.DirectoryRva(kResourceDirectory));
  Section placed;
  if (last != h.sections.end() && resource_section == &*last && last->raw_pointer >= h.bytes.size() &&
      AlignUp(uint64_t{last->raw_pointer} + last->raw_size, h.file_alignment) >= end) {
    placed = *last;
    // The old section's bytes are no longer copied as part of the body. Those still wanted come
    // through the resources, whose data may point into the program file.
    end = last->raw_pointer;
  } else {
    const uint32_t count = static_cast<uint32_t>(h.sections.size());
    uint64_t first_data = h.bytes.size();
    for (const Section& s : h.sections)
      if (s.raw_pointer) first_data = std::min<uint64_t>(first_data, s.raw_pointer);
    // The new header needs 40 free bytes before the first section's data. With the table at 0x188
    // and five sections, six headers end at 0x278, which fits when the data starts at 0x400. The
    // count is a 16-bit field, so 0xFFFF cannot grow.
    if (uint64_t{h.section_table} + kSectionHeader * (count + 1) > first_data || count == 0xFFFF)
      file.Refuse(L"has no room in its headers for another section");
    placed.header = h.section_table + kSectionHeader * count;
    placed.virtual_address = static_cast<uint32_t>(
        last == h.sections.end() ? AlignUp(h.bytes.size(), h.section_alignment)
                                 : AlignUp(uint64_t{last->virtual_address} + std::max(last->virtual_size, last->raw_size),
                                           h.section_alignment));
    PutU16(h.bytes, h.coff + 2, static_cast<uint16_t>(count + 1));
  }
  // At a page boundary in the file as well, so that a loader can map the
  // section from the file rather than read it in (Wine reads any section
  // that does not start on a page).
  placed.raw_pointer =
      static_cast<uint32_t>(AlignUp(std::max<uint64_t>(end, h.bytes.size()), std::max<uint32_t>(h.file_alignment, kPage)));

  // Sorts `resources`, so from here on index i means the same resource in it and in
  // `data_offsets`. The data entries hold RVAs, which is why the virtual address has to be known
  // first.
  ResourceLayout layout = LayOutResources(resources, placed.virtual_address);
  placed.virtual_size = layout.size;
  placed.raw_size = static_cast<uint32_t>(AlignUp(layout.size, h.file_alignment));
  const uint64_t image_size = AlignUp(uint64_t{placed.virtual_address} + layout.size, h.section_alignment);
  if (uint64_t{placed.raw_pointer} + placed.raw_size > 0xFFFFFFFF || image_size > 0xFFFFFFFF)
    throw Tamlib::Error(L"The packed program would be larger than a Windows program can be");

  const char name[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
  std::copy(name, name + 8, h.bytes.begin() + placed.header);
  PutU32(h.bytes, placed.header + 8, placed.virtual_size);
  PutU32(h.bytes, placed.header + 12, placed.virtual_address);
  PutU32(h.bytes, placed.header + 16, placed.raw_size);
  PutU32(h.bytes, placed.header + 20, placed.raw_pointer);
  std::fill(h.bytes.begin() + placed.header + 24, h.bytes.begin() + placed.header + 36, 0);
  PutU32(h.bytes, placed.header + 36, kResourceCharacteristics);
  PutU32(h.bytes, h.optional + 56, static_cast<uint32_t>(image_size));
  // The checksum covers the whole file, so the field stays zero until FinishChecksum gets its
  // offset after the last byte is written.
  PutU32(h.bytes, h.optional + 64, 0);
  h.SetDirectory(kResourceDirectory, placed.virtual_address, layout.size);

  OutputFile out(output);
  out.Write(h.bytes);
  out.Copy(program, h.bytes.size(), end > h.bytes.size() ? end - h.bytes.size() : 0);
  out.PadTo(placed.raw_pointer);
  out.Write(layout.tables);
  for (size_t i = 0; i < resources.size(); ++i) {
    // The layout's offsets count from the start of the section, while PadTo is given positions in
    // the file, so the section's own start is added.
    out.PadTo(uint64_t{placed.raw_pointer} + layout.data_offsets[i]);
    const ResourceData& data = resources[i].data;
    if (data.file.empty())
      out.Write(data.bytes);
    else
      out.Copy(data.file, data.offset, data.size);
  }
  out.PadTo(uint64_t{placed.raw_pointer} + placed.raw_size);
  out.FinishChecksum(h.optional + 64);
}

}  // namespace Brantlow::Pack
