// Resources on Linux: the table appended to the ELF file (resource_table.h).
// The module nullptr is the running program (/proc/self/exe); a ResourceFile's
// module names another file. The table is read afresh on every lookup, and
// only the one resource asked for is loaded.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tamlib/error.h"
#include "tamlib/native_path.h"
#include "tamlib/platform/files_platform.h"
#include "tamlib/platform/resource_view_platform.h"
#include "tamlib/posix/errno_codes.h"
#include "tamlib/resource_table.h"

namespace Tamlib::Platform {
namespace {

constexpr uint32_t kBadFormat = 11;          // ERROR_BAD_FORMAT: a damaged table
constexpr uint32_t kNoResourceSection = 1812;  // ERROR_RESOURCE_DATA_NOT_FOUND: no table at all

struct ModuleRecord {
  std::string path;
};

class Descriptor {
 public:
  explicit Descriptor(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

  // Exactly `size` bytes at `offset`; a short file is a bad format.
  bool ReadAt(uint64_t offset, unsigned char* out, size_t size, uint32_t& error) const {
    size_t done = 0;
    while (done < size) {
      ssize_t n = pread(fd_, out + done, size - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error = n < 0 ? Win32ErrorFromErrno(errno) : kBadFormat;
        return false;
      }
      done += static_cast<size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
};

std::string ModulePath(ModuleHandle module) {
  return module ? static_cast<const ModuleRecord*>(module)->path : std::string("/proc/self/exe");
}

bool FindEntry(const Descriptor& file, const std::wstring& type, const std::wstring& name,
               ResourceTable::Entry& found, uint32_t& error) {
  struct stat info {};
  if (fstat(file.get(), &info) != 0) {
    error = Win32ErrorFromErrno(errno);
    return false;
  }
  const auto size = static_cast<uint64_t>(info.st_size);
  unsigned char last[ResourceTable::kTrailerSize];
  if (size < sizeof last) {
    error = kNoResourceSection;
    return false;
  }
  if (!file.ReadAt(size - sizeof last, last, sizeof last, error)) return false;
  const std::optional<ResourceTable::Trailer> trailer = ResourceTable::ParseTrailer(last, size);
  if (!trailer) {
    error = kNoResourceSection;
    return false;
  }
  Bytes index(trailer->index_size);
  if (!file.ReadAt(trailer->index_offset, index.data(), index.size(), error)) return false;
  const std::optional<std::vector<ResourceTable::Entry>> entries = ResourceTable::ParseIndex(index, *trailer);
  if (!entries) {
    error = kBadFormat;
    return false;
  }
  const ResourceTable::Entry* entry = ResourceTable::Find(*entries, type, name, error);
  if (!entry) return false;
  found = *entry;
  return true;
}

// The entry in the table of the module's file just opened; error when the
// file could not be opened or holds no such entry.
bool OpenedEntry(const Descriptor& file, const std::wstring& type, const std::wstring& name,
                 ResourceTable::Entry& entry, uint32_t& error) {
  if (file.get() < 0) {
    error = Win32ErrorFromErrno(errno);
    return false;
  }
  return FindEntry(file, type, name, entry, error);
}

}  // namespace

bool ReadResource(ModuleHandle module, const std::wstring& type, const std::wstring& name, Bytes* data,
                  ResourceStep& failed, uint32_t& error) {
  failed = ResourceStep::Find;
  Descriptor file(ModulePath(module));
  ResourceTable::Entry entry;
  if (!OpenedEntry(file, type, name, entry, error)) return false;
  if (!data) return true;
  failed = ResourceStep::Load;
  data->assign(static_cast<size_t>(entry.size), 0);
  return file.ReadAt(entry.offset, data->data(), data->size(), error);
}

// The entry's pages of the program file, mapped read-only: they are the page
// cache's, read on demand and never copied.
bool MapResource(ModuleHandle module, const std::wstring& type, const std::wstring& name, MappedResource& view,
                 ResourceStep& failed, uint32_t& error) {
  failed = ResourceStep::Find;
  Descriptor file(ModulePath(module));
  ResourceTable::Entry entry;
  if (!OpenedEntry(file, type, name, entry, error)) return false;
  failed = ResourceStep::Load;
  view = {};
  static const unsigned char kEmpty = 0;
  if (entry.size == 0) {
    view.data = &kEmpty;
    return true;
  }
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  const uint64_t start = entry.offset / page * page;
  const size_t length = static_cast<size_t>(entry.offset - start + entry.size);
  void* mapped = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, file.get(), static_cast<off_t>(start));
  if (mapped == MAP_FAILED) {
    error = Win32ErrorFromErrno(errno);
    return false;
  }
  madvise(mapped, length, MADV_SEQUENTIAL);
  view.data = static_cast<const unsigned char*>(mapped) + (entry.offset - start);
  view.size = entry.size;
  view.state = mapped;
  return true;
}

namespace {

const uintptr_t kPage = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));

}  // namespace

// The pages before `offset` were written out already: they go back to the
// page cache, so the process holds one piece at a time.
const unsigned char* ResourceBytes(MappedResource& view, uint64_t offset, size_t) {
  if (view.state && offset > view.released) {
    const auto first = (reinterpret_cast<uintptr_t>(view.data) + view.released + kPage - 1) / kPage * kPage;
    const auto last = (reinterpret_cast<uintptr_t>(view.data) + offset) / kPage * kPage;
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    view.released = offset;
  }
  return view.data + offset;
}

void UnmapResource(MappedResource& view) {
  if (view.state) {
    const auto base = reinterpret_cast<uintptr_t>(view.state);
    munmap(view.state, reinterpret_cast<uintptr_t>(view.data) + view.size - base);
  }
  view = {};
}

bool OpenResourceModule(const std::wstring& path, ModuleHandle& module, uint32_t& error) {
  const std::string native = NativePath(path);
  if (Descriptor(native).get() < 0) {
    error = Win32ErrorFromErrno(errno);
    return false;
  }
  module = new ModuleRecord{native};
  return true;
}

void CloseResourceModule(ModuleHandle module) { delete static_cast<const ModuleRecord*>(module); }

}  // namespace Tamlib::Platform
