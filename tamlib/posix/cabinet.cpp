// The FDI entry points over libmspack, and the C run-time file calls of the
// extraction engine. The layer keeps Cabinet.dll's contract: every file access
// goes through the caller's callbacks, a copy extracts the files that begin in
// the cabinet it is given, follows NEXT_CABINET only to finish a file that
// spans into later cabinets, and reports files continued from an earlier
// cabinet as partial files.
#include "tamlib/cabinet.h"

#include <fcntl.h>
#include <mspack.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <deque>
#include <new>
#include <vector>

#include "tamlib/bytes.h"
#include "tamlib/native_path.h"
#include "tamlib/posix/errno_codes.h"
#include "tamlib/posix/safe_folder.h"
#include "tamlib/strings.h"

namespace Tamlib::Fdi {

namespace {

constexpr uint32_t kFailed = static_cast<uint32_t>(-1);
constexpr size_t kHeaderSize = 36;
constexpr size_t kFileEntrySize = 16;
constexpr size_t kMaxName = 256;
constexpr size_t kVersionMinor = 24, kVersionMajor = 25;

struct Decompressor;

// What libmspack sees as an open file: one of the caller's handles.
struct HandleFile {
  Decompressor* owner;
  intptr_t handle;
  bool output;  // the caller's output handle, which the caller closes
};

struct Decompressor {
  mspack_system system;  // first: libmspack hands it back as `self`
  AllocFn alloc;
  FreeFn free;
  OpenFn open;
  ReadFn read;
  WriteFn write;
  CloseFn close;
  SeekFn seek;
  ErrorRecord* error;
  mscab_decompressor* cabd = nullptr;
  intptr_t output = -1;  // where the file being extracted goes
};

void SetError(Decompressor& d, int code) {
  if (!d.error) return;
  d.error->erfOper = code;
  d.error->erfType = 0;
  d.error->fError = code != ErrorNone;
}

int FromMspack(int code, bool opening) {
  switch (code) {
    case MSPACK_ERR_OK: return ErrorNone;
    case MSPACK_ERR_OPEN: return ErrorCabinetNotFound;
    case MSPACK_ERR_READ: return opening ? ErrorNotACabinet : ErrorCorruptCabinet;
    case MSPACK_ERR_SIGNATURE: return ErrorNotACabinet;
    case MSPACK_ERR_WRITE: return ErrorTargetFile;
    case MSPACK_ERR_NOMEMORY: return ErrorAllocFail;
    case MSPACK_ERR_DECRUNCH: return ErrorMdiFail;
    default: return ErrorCorruptCabinet;
  }
}

// libmspack's file and memory calls, ending in the caller's callbacks.

mspack_file* SysOpen(mspack_system* self, const char* filename, int mode) {
  auto* d = reinterpret_cast<Decompressor*>(self);
  intptr_t handle;
  bool output = mode == MSPACK_SYS_OPEN_WRITE;
  if (output) {
    handle = d->output;
  } else if (mode == MSPACK_SYS_OPEN_READ) {
    handle = d->open(const_cast<char*>(filename), CabinetIo::kBinary | CabinetIo::kReadOnly | CabinetIo::kSequential,
                     CabinetIo::kPermissionRead | CabinetIo::kPermissionWrite);
  } else {
    return nullptr;
  }
  if (handle == -1) return nullptr;
  auto* file = new (std::nothrow) HandleFile{d, handle, output};
  if (!file && !output) d->close(handle);
  return reinterpret_cast<mspack_file*>(file);
}

void SysClose(mspack_file* file) {
  auto* f = reinterpret_cast<HandleFile*>(file);
  if (!f) return;
  if (!f->output) f->owner->close(f->handle);
  delete f;
}

int SysRead(mspack_file* file, void* buffer, int bytes) {
  auto* f = reinterpret_cast<HandleFile*>(file);
  if (bytes < 0) return -1;
  uint32_t done = f->owner->read(f->handle, buffer, static_cast<uint32_t>(bytes));
  return done == kFailed ? -1 : static_cast<int>(done);
}

int SysWrite(mspack_file* file, void* buffer, int bytes) {
  auto* f = reinterpret_cast<HandleFile*>(file);
  if (bytes < 0) return -1;
  uint32_t done = f->owner->write(f->handle, buffer, static_cast<uint32_t>(bytes));
  return done == kFailed ? -1 : static_cast<int>(done);
}

int SysSeek(mspack_file* file, off_t offset, int mode) {
  auto* f = reinterpret_cast<HandleFile*>(file);
  return f->owner->seek(f->handle, static_cast<long>(offset), mode) == -1 ? -1 : 0;
}

off_t SysTell(mspack_file* file) {
  auto* f = reinterpret_cast<HandleFile*>(file);
  return f->owner->seek(f->handle, 0, SEEK_CUR);
}


void SysMessage(mspack_file*, const char*, ...) {}

// The caller's free takes no context, so each block remembers its owner.
struct alignas(16) BlockHeader {
  Decompressor* owner;
};

// libmspack hands its decoders a copy of the system record, so allocations
// find their decompressor through the entry point running on this thread.
thread_local Decompressor* t_active = nullptr;

class ActiveScope {
 public:
  explicit ActiveScope(Decompressor* d) : saved_(t_active) { t_active = d; }
  ~ActiveScope() { t_active = saved_; }
  ActiveScope(const ActiveScope&) = delete;
  ActiveScope& operator=(const ActiveScope&) = delete;

 private:
  Decompressor* saved_;
};

void* SysAlloc(mspack_system*, size_t bytes) {
  Decompressor* d = t_active;
  if (!d) return nullptr;
  if (bytes > UINT32_MAX - sizeof(BlockHeader)) return nullptr;
  void* block = d->alloc(static_cast<uint32_t>(bytes + sizeof(BlockHeader)));
  if (!block) return nullptr;
  static_cast<BlockHeader*>(block)->owner = d;
  return static_cast<BlockHeader*>(block) + 1;
}

void SysFree(void* memory) {
  if (!memory) return;
  BlockHeader* block = static_cast<BlockHeader*>(memory) - 1;
  block->owner->free(block);
}

void SysCopy(void* source, void* destination, size_t bytes) { std::memmove(destination, source, bytes); }

// A file entry as the cabinet stores it: libmspack does not give the raw
// folder index, which tells partial and spanning files apart.
struct Entry {
  std::string name;
  uint32_t size;
  uint16_t folder, date, time, attribs;
};

// One FDICopy: the cabinet given, and those appended to finish a spanning file.
class CopyRun {
 public:
  CopyRun(Decompressor& d, NotifyFn notify, void* user, const char* path) : d_(d), notify_(notify), user_(user) {
    std::strncpy(path_, path, sizeof path_ - 1);
  }
  ~CopyRun() {
    if (first_) d_.cabd->close(d_.cabd, first_);  // frees the whole set
  }
  CopyRun(const CopyRun&) = delete;
  CopyRun& operator=(const CopyRun&) = delete;

  bool Run(const char* cabinet);

 private:
  bool Fail(int code) {
    SetError(d_, code);
    return false;
  }
  const char* Keep(const char* name) { return names_.emplace_back(std::string(path_) + name).c_str(); }
  bool ReadEntries(const char* path, std::vector<Entry>& entries);
  bool TellCabinetInfo(const mscabd_cabinet* cab);
  bool AppendUntilFileEnds();
  intptr_t Notify(Notification kind, NotificationRecord& record) {
    record.pv = user_;
    return notify_(kind, &record);
  }

  Decompressor& d_;
  NotifyFn notify_;
  void* user_;
  char path_[kMaxName + 1] = {};
  bool version_refused_ = false;  // ReadEntries met a version Cabinet.dll does not read
  std::deque<std::string> names_;  // libmspack keeps the paths it opened until close
  // A next cabinet that could not be had, told to the caller only when a file
  // needs it: Cabinet.dll asks for it once decoding reaches its data.
  NotificationRecord missing_ = {};
  std::string missing_name_, missing_disk_;
  mscabd_cabinet* first_ = nullptr;
  mscabd_cabinet* last_ = nullptr;
};

bool CopyRun::ReadEntries(const char* path, std::vector<Entry>& entries) {
  intptr_t h = d_.open(const_cast<char*>(path), CabinetIo::kBinary | CabinetIo::kReadOnly,
                       CabinetIo::kPermissionRead | CabinetIo::kPermissionWrite);
  if (h == -1) return false;
  unsigned char header[kHeaderSize];
  bool ok = d_.read(h, header, kHeaderSize) == kHeaderSize && std::memcmp(header, "MSCF", 4) == 0;
  // Cabinet.dll knows the format up to version 1.3 and refuses later ones.
  if (ok && (header[kVersionMajor] > 1 || (header[kVersionMajor] == 1 && header[kVersionMinor] > 3))) {
    d_.close(h);
    version_refused_ = true;
    return false;
  }
  long position = ok ? static_cast<long>(ReadU32(header + 16)) : 0;
  size_t count = ok ? ReadU16(header + 28) : 0;
  for (size_t i = 0; ok && i < count; ++i) {
    unsigned char entry[kFileEntrySize + kMaxName + 1];
    ok = d_.seek(h, position, SEEK_SET) == position;
    uint32_t got = ok ? d_.read(h, entry, sizeof entry) : kFailed;
    ok = got != kFailed && got > kFileEntrySize;
    if (!ok) break;
    const char* name = reinterpret_cast<const char*>(entry + kFileEntrySize);
    const void* end = std::memchr(name, 0, got - kFileEntrySize);
    ok = end != nullptr;
    if (!ok) break;
    size_t length = static_cast<size_t>(static_cast<const char*>(end) - name);
    entries.push_back({std::string(name, length), ReadU32(entry), ReadU16(entry + 8), ReadU16(entry + 10),
                       ReadU16(entry + 12), ReadU16(entry + 14)});
    position += static_cast<long>(kFileEntrySize + length + 1);
  }
  d_.close(h);
  return ok;
}

bool CopyRun::TellCabinetInfo(const mscabd_cabinet* cab) {
  char next[kMaxName + 1] = {}, disk[kMaxName + 1] = {};
  if (cab->nextname) std::strncpy(next, cab->nextname, kMaxName);
  if (cab->nextinfo) std::strncpy(disk, cab->nextinfo, kMaxName);
  NotificationRecord record = {};
  record.psz1 = next;
  record.psz2 = disk;
  record.psz3 = path_;
  record.setID = cab->set_id;
  record.iCabinet = cab->set_index;
  return Notify(NotifyCabinetInfo, record) != -1;
}

// Opens and appends the following cabinets until the set holds the end of the
// file that spans out of the last one, telling the caller each time.
bool CopyRun::AppendUntilFileEnds() {
  for (;;) {
    if (!last_->nextname) return Fail(ErrorCorruptCabinet);
    mscabd_cabinet* next = nullptr;
    std::vector<Entry> entries;
    int problem = ErrorNone;
    // The caller may correct the path once after a failure, as with Cabinet.dll.
    for (int attempt = 0; !next; ++attempt) {
      if (attempt == 2) return Fail(problem);
      char name[kMaxName + 1] = {}, disk[kMaxName + 1] = {};
      std::strncpy(name, last_->nextname, kMaxName);
      if (last_->nextinfo) std::strncpy(disk, last_->nextinfo, kMaxName);
      if (problem != ErrorNone) {
        missing_name_ = name;
        missing_disk_ = disk;
        missing_ = {};
        missing_.fdie = problem;
        return Fail(problem);
      }
      NotificationRecord record = {};
      record.psz1 = name;
      record.psz2 = disk;
      record.psz3 = path_;
      if (Notify(NotifyNextCabinet, record) == -1) return Fail(ErrorUserAbort);
      const char* full = Keep(name);
      next = d_.cabd->open(d_.cabd, full);
      if (!next) {
        int code = FromMspack(d_.cabd->last_error(d_.cabd), true);
        problem = code == ErrorNotACabinet ? code : ErrorCabinetNotFound;
      } else if (next->set_id != last_->set_id || next->set_index != last_->set_index + 1 ||
                 !ReadEntries(full, entries)) {
        // libmspack's append does not check the order of the set.
        bool in_order = next->set_id == last_->set_id && next->set_index == last_->set_index + 1;
        problem = version_refused_ ? ErrorUnknownCabinetVersion : in_order ? ErrorCorruptCabinet : ErrorWrongCabinet;
        d_.cabd->close(d_.cabd, next);
        next = nullptr;
        entries.clear();
      }
    }
    if (!TellCabinetInfo(next)) {
      d_.cabd->close(d_.cabd, next);
      return Fail(ErrorUserAbort);
    }
    if (d_.cabd->append(d_.cabd, last_, next) != MSPACK_ERR_OK) {
      int code = FromMspack(d_.cabd->last_error(d_.cabd), false);
      d_.cabd->close(d_.cabd, next);
      return Fail(code);
    }
    last_ = next;
    // Go on while the folder being finished runs on into a further cabinet.
    size_t folders = 0;
    for (const mscabd_folder* f = next->folders; f; f = f->next) ++folders;
    bool continues = false;
    for (const Entry& e : entries)
      continues = continues || e.folder == kContinuedPreviousAndNext || (folders == 1 && e.folder == kContinuedToNext);
    if (!continues) return true;
  }
}

bool CopyRun::Run(const char* cabinet) {
  const char* full = Keep(cabinet);
  first_ = d_.cabd->open(d_.cabd, full);
  if (!first_) return Fail(FromMspack(d_.cabd->last_error(d_.cabd), true));
  last_ = first_;
  std::vector<Entry> entries;
  if (!ReadEntries(full, entries)) return Fail(version_refused_ ? ErrorUnknownCabinetVersion : ErrorCorruptCabinet);
  std::vector<mscabd_file*> files;
  for (mscabd_file* f = first_->files; f; f = f->next) files.push_back(f);
  if (files.size() != entries.size()) return Fail(ErrorCorruptCabinet);
  if (!TellCabinetInfo(first_)) return Fail(ErrorUserAbort);

  bool spans = false;
  for (const Entry& e : entries) spans = spans || e.folder == kContinuedToNext || e.folder == kContinuedPreviousAndNext;
  const mscabd_folder* last_folder = first_->folders;
  while (last_folder && last_folder->next) last_folder = last_folder->next;
  bool appended = false;
  int append_error = ErrorNone;  // the following cabinet could not be added
  for (size_t i = 0; i < entries.size(); ++i) {
    Entry& e = entries[i];
    NotificationRecord record = {};
    record.psz1 = e.name.data();
    if (e.folder == kContinuedFromPrevious || e.folder == kContinuedPreviousAndNext) {
      char previous[kMaxName + 1] = {}, disk[kMaxName + 1] = {};
      if (first_->prevname) std::strncpy(previous, first_->prevname, kMaxName);
      if (first_->previnfo) std::strncpy(disk, first_->previnfo, kMaxName);
      record.psz2 = previous;
      record.psz3 = disk;
      if (Notify(NotifyPartialFile, record) == -1) return Fail(ErrorUserAbort);
      continue;
    }
    record.cb = static_cast<int32_t>(e.size);
    record.date = e.date;
    record.time = e.time;
    record.attribs = e.attribs;
    record.iFolder = e.folder;
    intptr_t output = Notify(NotifyCopyFile, record);
    if (output == -1) return Fail(ErrorUserAbort);
    if (output == 0) continue;
    // libmspack reads ahead of the data it decodes, into the split block at
    // the end of the cabinet: every file of the folder that continues needs
    // the following cabinets, not only the one that spans.
    // A file that lies wholly in this cabinet is still extracted when the next
    // one is missing, as Cabinet.dll does; the one that needs it then fails.
    if (!appended && spans && files[i]->folder == last_folder) {
      appended = true;
      if (!AppendUntilFileEnds()) {
        if (missing_.fdie == ErrorNone) return false;
        append_error = missing_.fdie;
        SetError(d_, ErrorNone);
      }
    }
    d_.output = output;
    int result = d_.cabd->extract(d_.cabd, files[i], "output");
    d_.output = -1;
    if (result != MSPACK_ERR_OK && append_error != ErrorNone) {
      // The caller hears of the missing cabinet and may only give up.
      missing_.psz1 = missing_name_.data();
      missing_.psz2 = missing_disk_.data();
      missing_.psz3 = path_;
      Notify(NotifyNextCabinet, missing_);
      return Fail(append_error);
    }
    if (result != MSPACK_ERR_OK) return Fail(FromMspack(result, false));
    record = {};
    record.psz1 = e.name.data();
    record.hf = output;
    record.date = e.date;
    record.time = e.time;
    record.attribs = e.attribs;
    intptr_t answer = Notify(NotifyCloseFileInfo, record);
    if (answer == -1 || answer == 0) return Fail(ErrorUserAbort);
  }
  return true;
}

Context Create(AllocFn alloc, FreeFn free, OpenFn open, ReadFn read, WriteFn write, CloseFn close, SeekFn seek,
               int, ErrorRecord* error) {
  if (error) *error = {};
  void* memory = alloc ? alloc(sizeof(Decompressor)) : nullptr;
  if (!memory) {
    if (error) *error = {ErrorAllocFail, 0, 1};
    return nullptr;
  }
  auto* d = new (memory) Decompressor{{SysOpen, SysClose, SysRead, SysWrite, SysSeek, SysTell, SysMessage, SysAlloc,
                                       SysFree, SysCopy, nullptr},
                                      alloc, free, open, read, write, close, seek, error};
  ActiveScope active(d);
  d->cabd = mspack_create_cab_decompressor(&d->system);
  if (!d->cabd) {
    d->~Decompressor();
    free(memory);
    if (error) *error = {ErrorAllocFail, 0, 1};
    return nullptr;
  }
  d->cabd->set_param(d->cabd, MSCABD_PARAM_DECOMPBUF, 65536);
  return d;
}

int Copy(Context context, char* cabinet, char* cabinet_path, int, NotifyFn notify, DecryptFn, void* user) {
  auto* d = static_cast<Decompressor*>(context);
  if (!d || !cabinet || !cabinet_path || !notify) return 0;
  ActiveScope active(d);
  SetError(*d, ErrorNone);
  CopyRun run(*d, notify, user, cabinet_path);
  return run.Run(cabinet) ? 1 : 0;
}

int IsCabinet(Context context, intptr_t handle, CabinetInfo* info) {
  auto* d = static_cast<Decompressor*>(context);
  if (!d || !info) return 0;
  unsigned char header[kHeaderSize];
  if (d->read(handle, header, kHeaderSize) != kHeaderSize || std::memcmp(header, "MSCF", 4) != 0) {
    SetError(*d, ErrorNotACabinet);
    return 0;
  }
  uint16_t flags = ReadU16(header + 30);
  *info = {static_cast<int32_t>(ReadU32(header + 8)), ReadU16(header + 26), ReadU16(header + 28), ReadU16(header + 32),
           ReadU16(header + 34), (flags & MSCAB_HDR_RESV) != 0, (flags & MSCAB_HDR_PREVCAB) != 0,
           (flags & MSCAB_HDR_NEXTCAB) != 0};
  return 1;
}

int Destroy(Context context) {
  auto* d = static_cast<Decompressor*>(context);
  if (!d) return 0;
  ActiveScope active(d);
  mspack_destroy_cab_decompressor(d->cabd);
  FreeFn free = d->free;
  d->~Decompressor();
  free(d);
  return 1;
}

}  // namespace

bool LoadDecompressor(Library& library) {
  static int module;  // the layer is linked in; any non-null handle serves
  library = {&module, Create, Copy, IsCabinet, Destroy};
  return true;
}

void UnloadDecompressor(Library& library) { library = {}; }

}  // namespace Tamlib::Fdi

namespace Tamlib::CabinetIo {

intptr_t Open(const std::wstring& path, int oflag, int pmode) {
  int flags = O_CLOEXEC;
  switch (oflag & 3) {
    case kWriteOnly: flags |= O_WRONLY; break;
    case kReadWrite: flags |= O_RDWR; break;
    default: flags |= O_RDONLY; break;
  }
  if (oflag & kCreate) flags |= O_CREAT;
  if (oflag & kTruncate) flags |= O_TRUNC;
  if (oflag & kExclusive) flags |= O_EXCL;
  if (oflag & kAppend) flags |= O_APPEND;
  mode_t mode = (pmode & kPermissionWrite) ? 0666 : 0444;
  return ::open(NativePath(path).c_str(), flags, mode);
}

uint32_t Read(intptr_t handle, void* buffer, uint32_t size) {
  ssize_t done;
  do done = ::read(static_cast<int>(handle), buffer, size);
  while (done < 0 && errno == EINTR);
  return done < 0 ? static_cast<uint32_t>(-1) : static_cast<uint32_t>(done);
}

uint32_t Write(intptr_t handle, const void* buffer, uint32_t size) {
  const char* data = static_cast<const char*>(buffer);
  uint32_t written = 0;
  while (written < size) {
    ssize_t done = ::write(static_cast<int>(handle), data + written, size - written);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return static_cast<uint32_t>(-1);
    written += static_cast<uint32_t>(done);
  }
  return written;
}

int Close(intptr_t handle) { return ::close(static_cast<int>(handle)); }

long Seek(intptr_t handle, long distance, int origin) {
  return static_cast<long>(::lseek(static_cast<int>(handle), distance, origin));
}

intptr_t OpenSafeFile(const std::wstring& path, bool truncate, SafetyProblem& problem, bool& created) {
  problem = {};
  created = false;
  std::string native = AbsolutePath(path);
  size_t slash = native.find_last_of('/');
  std::string name = native.substr(slash + 1);
  uint32_t error = 0;
  Fd folder(OpenCheckedFolder(native.substr(0, slash), false, problem, error));
  if (folder.get() < 0) {
    errno = error == 3 ? ENOTDIR : ENOENT;
    return -1;
  }
  constexpr int kFlags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  Fd fd(::openat(folder.get(), name.c_str(), kFlags | O_CREAT | O_EXCL, 0644));
  created = fd.get() >= 0;
  if (!created && errno == EEXIST) {
    fd.Reset(::openat(folder.get(), name.c_str(), kFlags));
    // A read-only file of the user's own is made writable to be replaced.
    if (fd.get() < 0 && errno == EACCES) {
      Fd reading(::openat(folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
      struct stat info {};
      if (reading.get() >= 0 && ::fstat(reading.get(), &info) == 0 && S_ISREG(info.st_mode) &&
          info.st_uid == geteuid() && info.st_nlink == 1 && ::fchmod(reading.get(), (info.st_mode & 07777) | S_IWUSR) == 0)
        fd.Reset(::openat(folder.get(), name.c_str(), kFlags));
      else
        errno = EACCES;
    }
  }
  if (fd.get() < 0) {
    int number = errno;
    struct stat link {};
    if ((number == ELOOP || number == ENXIO) && ::fstatat(folder.get(), name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0)
      problem = {S_ISLNK(link.st_mode) ? Unsafe::Link : Unsafe::NotRegularFile, ToWide(native), true};
    errno = number;
    return -1;
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return -1;
  if (!S_ISREG(info.st_mode)) problem = {Unsafe::NotRegularFile, ToWide(native), true};
  else if (info.st_uid != geteuid()) problem = {Unsafe::ForeignOwner, ToWide(native), true};
  else if (info.st_nlink != 1) problem = {Unsafe::OtherLinks, ToWide(native), true};
  if (problem.kind != Unsafe::None) return -1;
  // As Windows sets a replaced file's attributes to normal first.
  if (!(info.st_mode & S_IWUSR) && ::fchmod(fd.get(), (info.st_mode & 07777) | S_IWUSR) != 0) return -1;
  if (truncate && ::ftruncate(fd.get(), 0) != 0) return -1;
  if (::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK) != 0) return -1;
  return fd.Release();
}

namespace {

// Converted with the offset in force on the stamp's own date (mktime's rules).
bool StampTime(int fd, uint16_t date, uint16_t time, bool universal) {
  std::tm parts = {};
  parts.tm_year = 80 + (date >> 9);
  parts.tm_mon = ((date >> 5) & 15) - 1;
  parts.tm_mday = date & 31;
  parts.tm_hour = time >> 11;
  parts.tm_min = (time >> 5) & 63;
  parts.tm_sec = (time & 31) * 2;
  parts.tm_isdst = -1;
  std::time_t seconds = universal ? timegm(&parts) : std::mktime(&parts);
  timespec times[2] = {{seconds, 0}, {seconds, 0}};
  return seconds != static_cast<std::time_t>(-1) && ::futimens(fd, times) == 0;
}

// Hidden, system and archive have no Linux form.
bool StampAttributes(int fd, uint16_t attributes) {
  if (!(attributes & 1)) return true;
  struct stat info;
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::fchmod(fd, (info.st_mode & 07777) & ~0222) == 0;
}

}  // namespace

bool SetDosFileTime(const std::wstring& path, uint16_t date, uint16_t time, bool universal) {
  int fd = ::open(NativePath(path).c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = StampTime(fd, date, time, universal);
  ::close(fd);
  return ok;
}

bool SetAttributes(const std::wstring& path, uint16_t attributes) {
  if (!(attributes & 1)) return true;
  int fd = ::open(NativePath(path).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = StampAttributes(fd, attributes);
  ::close(fd);
  return ok;
}

bool StampOpenFile(intptr_t handle, uint16_t date, uint16_t time, bool universal, uint16_t attributes) {
  const int fd = static_cast<int>(handle);
  return StampTime(fd, date, time, universal) && StampAttributes(fd, attributes);
}

}  // namespace Tamlib::CabinetIo
