// Version resources on Linux: read straight out of a Windows PE file (.exe,
// .dll), so version checks against Windows binaries work here too. Any other
// file fails as a file without a version resource does on Windows.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tamlib/error.h"
#include "tamlib/posix/errno_codes.h"
#include "tamlib/posix/native_path.h"
#include "tamlib/strings.h"
#include "tamlib/version_platform.h"

namespace Tamlib {
namespace {

constexpr uint32_t kBadFormat = 11;              // ERROR_BAD_FORMAT
constexpr uint32_t kNoResourceSection = 1812;    // ERROR_RESOURCE_DATA_NOT_FOUND
constexpr uint32_t kResourceTypeNotFound = 1813;
constexpr uint32_t kResourceNameNotFound = 1814;
constexpr uint32_t kRtVersion = 16;
constexpr uint32_t kVsVersionInfo = 1;
// Where a PE header may start at most; beyond lies no image a linker wrote.
constexpr uint32_t kMaxHeaderOffset = 64 * 1024;

class File {
 public:
  explicit File(const std::wstring& path) : fd_(open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~File() {
    if (fd_ >= 0) close(fd_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  bool ok() const { return fd_ >= 0; }

  // Reads exactly `size` bytes at `offset`; false (errno set, or 0 for a short file) otherwise.
  bool Read(uint64_t offset, size_t size, unsigned char* out) const {
    size_t done = 0;
    while (done < size) {
      ssize_t n = pread(fd_, out + done, size - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n == 0) errno = 0;
        return false;
      }
      done += static_cast<size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
};

uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const unsigned char* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Finds the version resource; error is a Windows code when there is none.
bool ExtractVersionResource(const std::wstring& path, Bytes& resource, uint32_t& error) {
  File file(path);
  if (!file.ok()) {
    error = Win32ErrorFromErrno(errno);
    return false;
  }
  auto read = [&](uint64_t offset, size_t size, unsigned char* out) {
    if (file.Read(offset, size, out)) return true;
    error = errno ? Win32ErrorFromErrno(errno) : kBadFormat;
    return false;
  };
  unsigned char dos[64];
  if (!read(0, sizeof dos, dos)) return false;
  if (dos[0] != 'M' || dos[1] != 'Z') {
    error = kBadFormat;
    return false;
  }
  uint32_t pe = U32(dos + 0x3C);
  unsigned char coff[24];
  if (pe > kMaxHeaderOffset) {
    error = kBadFormat;
    return false;
  }
  if (!read(pe, sizeof coff, coff)) return false;
  if (std::memcmp(coff, "PE\0\0", 4) != 0) {
    error = kBadFormat;
    return false;
  }
  uint16_t section_count = U16(coff + 6);
  uint16_t optional_size = U16(coff + 20);
  Bytes optional(optional_size);
  if (optional_size < 2 || !read(pe + 24, optional_size, optional.data())) {
    if (optional_size < 2) error = kBadFormat;
    return false;
  }
  // PE32 and PE32+ keep the data directories at different offsets.
  uint16_t magic = U16(optional.data());
  size_t directories = magic == 0x20B ? 112 : magic == 0x10B ? 96 : 0;
  if (directories == 0) {
    error = kBadFormat;
    return false;
  }
  uint32_t directory_count = optional_size >= directories ? U32(optional.data() + directories - 4) : 0;
  size_t resource_entry = directories + 2 * 8;
  if (directory_count < 3 || optional_size < resource_entry + 8) {
    error = kNoResourceSection;
    return false;
  }
  uint32_t resource_rva = U32(optional.data() + resource_entry);
  uint32_t resource_size = U32(optional.data() + resource_entry + 4);
  if (resource_rva == 0 || resource_size == 0) {
    error = kNoResourceSection;
    return false;
  }

  Bytes headers(size_t(section_count) * 40);
  if (!read(pe + 24 + optional_size, headers.size(), headers.data())) return false;
  // The resource tree lies in the raw data of the section that holds its RVA;
  // it is read entry by entry, as a setup program's resources can be large.
  uint64_t tree_offset = 0;
  uint32_t tree_size = 0;
  for (uint16_t i = 0; i < section_count; ++i) {
    const unsigned char* h = headers.data() + size_t(i) * 40;
    uint32_t virtual_address = U32(h + 12), virtual_size = U32(h + 8), raw_size = U32(h + 16);
    uint32_t raw_offset = U32(h + 20);
    uint32_t extent = virtual_size ? virtual_size : raw_size;
    if (resource_rva < virtual_address || resource_rva - virtual_address >= extent) continue;
    uint32_t skip = resource_rva - virtual_address;
    if (skip < raw_size) {
      tree_offset = uint64_t(raw_offset) + skip;
      tree_size = raw_size - skip;
    }
    break;
  }
  if (tree_size == 0) {
    error = kNoResourceSection;
    return false;
  }
  auto read_tree = [&](uint32_t offset, size_t size, unsigned char* out) {
    if (offset > tree_size || size > tree_size - offset) {
      error = kBadFormat;
      return false;
    }
    return read(tree_offset + offset, size, out);
  };

  // Looks up one level of the resource tree by id (or takes its first entry)
  // and gives the entry's OffsetToData.
  auto find = [&](uint32_t directory, bool by_id, uint32_t id, uint32_t& target) {
    unsigned char header[16];
    if (!read_tree(directory, sizeof header, header)) return false;
    uint32_t count = uint32_t(U16(header + 12)) + U16(header + 14);
    for (uint32_t i = 0; i < count; ++i) {
      unsigned char entry[8];
      if (!read_tree(directory + 16 + i * 8, sizeof entry, entry)) return false;
      if (!by_id || U32(entry) == id) {
        target = U32(entry + 4);
        return true;
      }
    }
    return false;
  };
  constexpr uint32_t kSubdirectory = 0x80000000u;
  uint32_t target = 0;
  error = 0;
  if (!find(0, true, kRtVersion, target) || !(target & kSubdirectory)) {
    if (!error) error = kResourceTypeNotFound;
    return false;
  }
  if (!find(target & ~kSubdirectory, true, kVsVersionInfo, target) || !(target & kSubdirectory)) {
    if (!error) error = kResourceNameNotFound;
    return false;
  }
  // Any language: a file carries one version resource.
  unsigned char data_entry[16];
  if (!find(target & ~kSubdirectory, false, 0, target) || (target & kSubdirectory) ||
      !read_tree(target, sizeof data_entry, data_entry)) {
    if (!error) error = kResourceNameNotFound;
    return false;
  }
  uint32_t data_rva = U32(data_entry);
  // A VS_VERSIONINFO counts its length in 16 bits; anything past that is padding.
  uint32_t data_size = std::min<uint32_t>(U32(data_entry + 4), 0xFFFF);
  if (data_rva < resource_rva || data_size == 0) {
    error = kBadFormat;
    return false;
  }
  resource.resize(data_size);
  return read_tree(data_rva - resource_rva, data_size, resource.data());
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
    error = 122;  // ERROR_INSUFFICIENT_BUFFER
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
