// Version resources on Linux: read straight out of Windows images, the PE files
// of today (.exe, .dll; 32 and 64 bit) and the 16-bit NE files Windows still
// carries (user.exe, whose language start-up may ask for), so version checks
// against Windows binaries work here too. Any other file fails as a file
// without a version resource does on Windows.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "tamlib/bytes.h"
#include "tamlib/error.h"
#include "tamlib/native_path.h"
#include "tamlib/platform/version_platform.h"
#include "tamlib/posix/errno_codes.h"
#include "tamlib/strings.h"

namespace Tamlib {
namespace {

constexpr uint32_t kBadFormat = 11;            // ERROR_BAD_FORMAT
constexpr uint32_t kInsufficientBuffer = 122;  // ERROR_INSUFFICIENT_BUFFER
constexpr uint32_t kNoResourceSection = 1812;  // ERROR_RESOURCE_DATA_NOT_FOUND
constexpr uint32_t kResourceTypeNotFound = 1813;
constexpr uint32_t kResourceNameNotFound = 1814;
constexpr uint32_t kRtVersion = 16;
constexpr uint32_t kVsVersionInfo = 1;
constexpr uint32_t kLanguageNeutral = 0;
constexpr uint32_t kEnglishUs = 0x0409;
// Where a new-style header may start at most; beyond lies no image a linker wrote.
constexpr uint32_t kMaxHeaderOffset = 64 * 1024;
// A VS_VERSIONINFO counts its length in 16 bits; anything past that is padding.
constexpr uint32_t kMaxVersionResource = 0xFFFF;

// Reads parts of an image; every failure leaves a Windows error code.
class ImageReader {
 public:
  explicit ImageReader(const std::wstring& path) : fd_(open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0) error = Win32ErrorFromErrno(errno);
  }
  ~ImageReader() {
    if (fd_ >= 0) close(fd_);
  }
  ImageReader(const ImageReader&) = delete;
  ImageReader& operator=(const ImageReader&) = delete;
  bool ok() const { return fd_ >= 0; }

  // Exactly `size` bytes at `offset`; a file that ends earlier is a bad image.
  bool Read(uint64_t offset, size_t size, unsigned char* out) {
    for (size_t done = 0; done < size;) {
      ssize_t n = pread(fd_, out + done, size - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return Fail(n < 0 ? Win32ErrorFromErrno(errno) : kBadFormat);
      done += static_cast<size_t>(n);
    }
    return true;
  }
  // Reads within a window [base, base + limit) of the file.
  bool ReadWithin(uint64_t base, uint64_t limit, uint64_t offset, size_t size, unsigned char* out) {
    if (offset > limit || size > limit - offset) return Fail(kBadFormat);
    return Read(base + offset, size, out);
  }
  bool Fail(uint32_t code) {
    error = code;
    return false;
  }

  uint32_t error = 0;

 private:
  int fd_;
};

// PE: data directory 2 gives the resource tree, which lies in the raw data of
// the section holding its address; the tree is read entry by entry, since a
// setup program's resources can be large.
bool ReadPeVersion(ImageReader& image, uint32_t header, Bytes& resource) {
  unsigned char coff[24];
  if (!image.Read(header, sizeof coff, coff)) return false;
  uint16_t section_count = ReadU16(coff + 6);
  uint16_t optional_size = ReadU16(coff + 20);
  if (optional_size < 2) return image.Fail(kBadFormat);
  Bytes optional(optional_size);
  if (!image.Read(header + 24, optional_size, optional.data())) return false;
  // PE32 and PE32+ keep the data directories at different offsets.
  uint16_t magic = ReadU16(optional.data());
  size_t directories = magic == 0x20B ? 112 : magic == 0x10B ? 96 : 0;
  if (directories == 0) return image.Fail(kBadFormat);
  size_t resource_entry = directories + 2 * 8;
  if (optional_size < resource_entry + 8 || ReadU32(optional.data() + directories - 4) < 3)
    return image.Fail(kNoResourceSection);
  uint32_t resource_rva = ReadU32(optional.data() + resource_entry);
  if (resource_rva == 0 || ReadU32(optional.data() + resource_entry + 4) == 0) return image.Fail(kNoResourceSection);

  Bytes sections(size_t(section_count) * 40);
  if (!image.Read(uint64_t(header) + 24 + optional_size, sections.size(), sections.data())) return false;
  uint64_t tree = 0, tree_size = 0;
  for (uint16_t i = 0; i < section_count; ++i) {
    const unsigned char* s = sections.data() + size_t(i) * 40;
    uint32_t address = ReadU32(s + 12), virtual_size = ReadU32(s + 8);
    uint32_t raw_size = ReadU32(s + 16), raw_offset = ReadU32(s + 20);
    uint32_t extent = virtual_size ? virtual_size : raw_size;
    if (resource_rva < address || resource_rva - address >= extent) continue;
    uint32_t skip = resource_rva - address;
    if (skip < raw_size) {
      tree = uint64_t(raw_offset) + skip;
      tree_size = raw_size - skip;
    }
    break;
  }
  if (tree_size == 0) return image.Fail(kNoResourceSection);

  // One level of the tree: the entry whose id comes first in `preferred`, else
  // (when `or_first`) the level's first entry; gives its OffsetToData.
  auto find = [&](uint32_t directory, std::initializer_list<uint32_t> preferred, bool or_first, uint32_t& target) {
    unsigned char head[16];
    if (!image.ReadWithin(tree, tree_size, directory, sizeof head, head)) return false;
    size_t count = size_t(ReadU16(head + 12)) + ReadU16(head + 14);
    Bytes entries(count * 8);
    if (!image.ReadWithin(tree, tree_size, uint64_t(directory) + 16, entries.size(), entries.data())) return false;
    size_t best = SIZE_MAX;
    for (size_t i = 0; i < count && best != 0; ++i) {
      uint32_t id = ReadU32(&entries[i * 8]);
      size_t rank = std::find(preferred.begin(), preferred.end(), id) - preferred.begin();
      if (rank == preferred.size() && !or_first) continue;
      if (rank < best) {
        best = rank;
        target = ReadU32(&entries[i * 8 + 4]);
      }
    }
    return best != SIZE_MAX;
  };
  constexpr uint32_t kSubdirectory = 0x80000000u;
  uint32_t target = 0;
  if (!find(0, {kRtVersion}, false, target) || !(target & kSubdirectory))
    return image.error ? false : image.Fail(kResourceTypeNotFound);
  if (!find(target & ~kSubdirectory, {kVsVersionInfo}, false, target) || !(target & kSubdirectory))
    return image.error ? false : image.Fail(kResourceNameNotFound);
  // Of several languages, the one FindResource takes on an English system:
  // neutral, then US English, then the first.
  if (!find(target & ~kSubdirectory, {kLanguageNeutral, kEnglishUs}, true, target) || (target & kSubdirectory))
    return image.error ? false : image.Fail(kResourceNameNotFound);
  unsigned char data[16];
  if (!image.ReadWithin(tree, tree_size, target, sizeof data, data)) return false;
  uint32_t data_rva = ReadU32(data);
  uint32_t data_size = std::min(ReadU32(data + 4), kMaxVersionResource);
  if (data_rva < resource_rva || data_size == 0) return image.Fail(kBadFormat);
  resource.resize(data_size);
  return image.ReadWithin(tree, tree_size, data_rva - resource_rva, data_size, resource.data());
}

// NE: the resource table (at a header-relative offset, ending where the
// resident-name table begins) lists types, each with its resources; offsets
// and lengths are in units of 1 << alignment shift.
bool ReadNeVersion(ImageReader& image, uint32_t header, Bytes& resource) {
  unsigned char ne[64];
  if (!image.Read(header, sizeof ne, ne)) return false;
  uint16_t table = ReadU16(ne + 0x24), table_end = ReadU16(ne + 0x26);
  if (table == table_end) return image.Fail(kNoResourceSection);
  if (table > table_end) return image.Fail(kBadFormat);
  Bytes t(table_end - table);
  if (!image.Read(uint64_t(header) + table, t.size(), t.data())) return false;
  if (t.size() < 2) return image.Fail(kBadFormat);
  unsigned shift = ReadU16(t.data());
  if (shift > 16) return image.Fail(kBadFormat);
  constexpr uint16_t kIntegerId = 0x8000;
  for (size_t p = 2; p + 2 <= t.size();) {
    uint16_t type = ReadU16(&t[p]);
    if (type == 0) break;
    if (p + 8 > t.size()) return image.Fail(kBadFormat);
    size_t count = ReadU16(&t[p + 2]);
    size_t names = p + 8;
    if (names + count * 12 > t.size()) return image.Fail(kBadFormat);
    if (type == (kIntegerId | kRtVersion)) {
      // The resource named 1, else the type's first.
      size_t chosen = SIZE_MAX;
      for (size_t i = 0; i < count; ++i) {
        if (ReadU16(&t[names + i * 12 + 6]) == (kIntegerId | kVsVersionInfo)) {
          chosen = i;
          break;
        }
      }
      if (chosen == SIZE_MAX && count > 0) chosen = 0;
      if (chosen == SIZE_MAX) return image.Fail(kResourceNameNotFound);
      const unsigned char* name = &t[names + chosen * 12];
      uint64_t offset = uint64_t(ReadU16(name)) << shift;
      uint32_t length =
          static_cast<uint32_t>(std::min<uint64_t>(uint64_t(ReadU16(name + 2)) << shift, kMaxVersionResource));
      if (length == 0) return image.Fail(kBadFormat);
      resource.resize(length);
      return image.Read(offset, length, resource.data());
    }
    p = names + count * 12;
  }
  return image.Fail(kResourceTypeNotFound);
}

// Finds the version resource; `error` is a Windows code when there is none.
bool ExtractVersionResource(const std::wstring& path, Bytes& resource, uint32_t& error) {
  ImageReader image(path);
  bool found = false;
  unsigned char dos[64];
  if (image.ok() && image.Read(0, sizeof dos, dos)) {
    uint32_t header = ReadU32(dos + 0x3C);
    unsigned char signature[4];
    if (dos[0] != 'M' || dos[1] != 'Z' || header > kMaxHeaderOffset) {
      image.Fail(kBadFormat);
    } else if (image.Read(header, sizeof signature, signature)) {
      if (std::memcmp(signature, "PE\0\0", 4) == 0) found = ReadPeVersion(image, header, resource);
      else if (signature[0] == 'N' && signature[1] == 'E') found = ReadNeVersion(image, header, resource);
      else image.Fail(kBadFormat);
    }
  }
  if (!found) error = image.error ? image.error : kBadFormat;
  return found;
}

}  // namespace

uint32_t Platform::FileVersionInfoSize(const std::wstring& path, uint32_t& error) {
  Bytes resource;
  if (!ExtractVersionResource(path, resource, error)) return 0;
  return static_cast<uint32_t>(resource.size());
}

bool Platform::FileVersionInfoData(const std::wstring& path, Bytes& block, uint32_t& error) {
  Bytes resource;
  if (!ExtractVersionResource(path, resource, error)) return false;
  // The file may have changed since its size was asked for.
  if (resource.size() > block.size()) {
    error = kInsufficientBuffer;
    return false;
  }
  std::copy(resource.begin(), resource.end(), block.begin());
  return true;
}

bool Platform::QueryVersionValue(Bytes& block, const std::wstring& sub_block, const unsigned char*& value,
                                 uint32_t& length, uint32_t& error) {
  if (FindVersionValue(block.data(), block.size(), sub_block, value, length)) return true;
  error = kResourceTypeNotFound;
  return false;
}

}  // namespace Tamlib
