// The registry store file: read once and shared while it is unchanged, the
// views and the merged classes root, and the locked, atomic replacement of
// the file.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "tamlib/error.h"
#include "tamlib/fault.h"
#include "tamlib/posix/errno_codes.h"
#include "tamlib/posix/registry_fold.h"
#include "tamlib/posix/registry_store.h"
#include "tamlib/sysinfo.h"

namespace Tamlib {
namespace {

constexpr uint32_t kRegistryCorrupt = 1009;  // ERROR_BADDB

// Call it straight after the failing call, since a later library call may overwrite errno. An
// errno with no mapping becomes access denied, so a failure can never come back as 0, which
// callers read as success.
uint32_t ErrnoCode() {
  uint32_t code = Win32ErrorFromErrno(errno);
  return code ? code : Win32Error::AccessDenied;
}

bool SameName(const std::wstring& a, const std::wstring& b) { return SameRegistryName(ToUtf16(a), ToUtf16(b)); }

// What tells one state of the file from another: every writer renames a new
// file into place, and an edit by hand changes the size or the time.
struct Identity {
  // The defaults describe no real file, as the size of -1 shows, so a fresh Identity never equals
  // one taken from stat.
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  long long modified_ns = 0;
  bool operator==(const Identity&) const = default;
};

// The seconds are widened before the multiplication so it is done in 64 bits: 2 s and 5 ns give
// 2000000005.
Identity IdentityOf(const struct stat& info) {
  return {info.st_dev, info.st_ino, info.st_size,
          static_cast<long long>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// The last parse, shared by every reader of the run.
struct Cache {
  // Guards the three fields below, which must change together: a store filed under another file's
  // identity would be handed out as current.
  std::mutex mutex;
  std::string file;
  Identity identity;
  StorePtr store;
};

Cache& TheCache() {
  static Cache cache;
  return cache;
}

// One shared object, so callers always get a store they can dereference and never a null pointer.
StorePtr EmptyStore() {
  static const StorePtr empty = std::make_shared<const RegistryStore>();
  return empty;
}

// The file's bytes in UTF-16 units (an odd last byte is padded with zero);
// `size` becomes the count read.
bool ReadUnits(int fd, size_t& size, std::u16string& text) {
  // Five bytes need three units; the zero fill supplies the missing high byte of the last one.
  text.assign((size + 1) / 2, u'\0');
  auto* bytes = reinterpret_cast<char*>(text.data());
  size_t done = 0;
  while (done < size) {
    ssize_t n = read(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // The file ended before the size stat gave, so the count and the text are cut to what was
    // really read.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  size = done;
  text.resize((done + 1) / 2);
  return true;
}

// `store` is assigned only after a successful parse; on failure the caller's pointer stays as it
// was.
uint32_t ParseFile(int fd, const struct stat& info, StorePtr& store) {
  auto text = std::make_shared<std::u16string>();
  size_t size = static_cast<size_t>(info.st_size);
  if (!ReadUnits(fd, size, *text)) return ErrnoCode();
  auto parsed = std::make_shared<RegistryStore>();
  std::wstring error;
  bool ok;
  // The mark is one unit, so parsing starts at unit 1. The text is moved, not copied, because the
  // store keeps referring to it for values decoded later.
  if (size % 2 == 0 && !text->empty() && (*text)[0] == u'\xFEFF') {
    ok = RegistryStore::Parse(std::move(text), 1, *parsed, error);
  } else {  // UTF-8, or not an export at all
    // The same buffer seen as bytes again. `size` is the true byte count, so the padding of an odd
    // file is not passed on.
    const auto* begin = reinterpret_cast<const unsigned char*>(text->data());
    ok = RegistryStore::Parse(Bytes(begin, begin + size), *parsed, error);
  }
  if (!ok) return kRegistryCorrupt;
  store = std::move(parsed);
  return 0;
}

bool WriteWholeFile(int fd, const Bytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes sets no errno, and the caller turns errno into its result.
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes the new store beside the old one and renames it over it, so readers
// see either the old or the new file whole.
uint32_t ReplaceFile(const std::string& file, const Bytes& bytes) {
  // In the store's own folder, because rename cannot cross file systems. The name is fixed, so two
  // writers must not be here at once; UpdateRegistryStore holds the WriterLock around this call.
  const std::string temp = file + ".tmp";
  struct stat old_file {};
  const bool existed = stat(file.c_str(), &old_file) == 0;
  // Rename asks for write permission on the folder only, so without this test it would replace a
  // file whose own mode forbids writing.
  if (existed && access(file.c_str(), W_OK) != 0) return ErrnoCode();  // a read-only store stays as it is
  // O_TRUNC clears what an interrupted writer may have left; O_NOFOLLOW makes the open fail if the
  // name is a symbolic link.
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return ErrnoCode();
  // The chain stops at the first failure, leaving its errno for the next line. The data is synced
  // before the rename, or a crash could leave the new name on a file with missing contents.
  bool ok = (!existed || fchmod(fd, old_file.st_mode & 07777) == 0) && WriteWholeFile(fd, bytes) && fsync(fd) == 0;
  uint32_t code = ok ? 0 : ErrnoCode();
  // Close can report a late write error; an earlier failure keeps its own code.
  if (close(fd) != 0 && ok) {
    ok = false;
    code = ErrnoCode();
  }
  // Checked when the temp file is complete but not yet in place, so a fault here leaves the old
  // store untouched.
  if (ok && (code = Fault::Check(Fault::Operation::StoreWrite)) != 0) ok = false;
  if (ok && rename(temp.c_str(), file.c_str()) != 0) {
    ok = false;
    code = ErrnoCode();
  }
  if (!ok) {
    unlink(temp.c_str());
    return code;
  }
  // Make the rename itself durable.
  const size_t slash = file.rfind('/');
  // "store.reg" gives ".", "/store.reg" gives "/", and "/a/store.reg" gives "/a".
  const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
  int dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Failures here are ignored: the new store is already in place.
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return 0;
}

// Held while a writer reads, changes and replaces the store. A lock file of its
// own, because the store's inode changes with every rename.
class WriterLock {
 public:
  // Does not throw; the caller must look at Code() before relying on the lock.
  explicit WriterLock(const std::string& file) {
    fd_ = open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
      code_ = ErrnoCode();
      return;
    }
    // Waits until the holder is done. The lock belongs to this open of the file, so it also keeps
    // out other threads of the same process.
    while (flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      code_ = ErrnoCode();
      return;
    }
  }
  ~WriterLock() {
    if (fd_ >= 0) close(fd_);  // releases the lock
  }
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;
  uint32_t Code() const { return code_; }

 private:
  int fd_ = -1;
  uint32_t code_ = 0;
};

void Check(uint32_t code, const std::wstring& path) {
  if (code != 0) throw SystemError(static_cast<int32_t>(code), L"Error writing '" + path + L"' to the registry store");
}

}  // namespace

std::string RegistryStoreFile() {
  const char* file = std::getenv("BRANTLOW_REGISTRY");
  return file ? std::string(file) : std::string();
}

std::vector<std::wstring> StorePaths(RootKey root, const std::wstring& key, uint32_t view) {
  if (key.find_first_of(L"\r\n") != std::wstring::npos) return {};
  std::vector<std::wstring> pieces;
  for (std::wstring& piece : Split(key.empty() ? std::wstring(L"x") : key, L"\\"))
    if (!piece.empty()) pieces.push_back(std::move(piece));
  if (key.empty()) pieces.clear();
  // On x64, SOFTWARE\App in the default view becomes SOFTWARE\Wow6432Node\App; a path already
  // naming Wow6432Node is not redirected twice.
  if (root == RootKey::LocalMachine && (view & View64) == 0 && !pieces.empty() && SameName(pieces[0], L"SOFTWARE") &&
      !(pieces.size() > 1 && SameName(pieces[1], L"Wow6432Node"))) {
    const ProcessorArchitecture machine = GetProcessorArchitecture();
    if (machine == ProcessorX64 || machine == ProcessorIa64) pieces.insert(pieces.begin() + 1, L"Wow6432Node");
  }
  const std::wstring rest = pieces.empty() ? std::wstring() : L"\\" + Join(pieces, L"\\");
  if (root == RootKey::ClassesRoot)
    return {L"HKEY_CURRENT_USER\\Software\\Classes" + rest, L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes" + rest,
            L"HKEY_CLASSES_ROOT" + rest};
  return {RootKeyName(root) + rest};
}

std::wstring StorePath(RootKey root, const std::wstring& key, uint32_t view) {
  const std::vector<std::wstring> paths = StorePaths(root, key, view);
  return paths.empty() ? std::wstring() : paths.front();
}

uint32_t ReadRegistryStore(StorePtr& store) {
  // Set first, so the caller holds a usable store even when an error code is returned.
  store = EmptyStore();
  const std::string file = RegistryStoreFile();
  if (file.empty()) return 0;
  Cache& cache = TheCache();
  // Held through the parse, so readers arriving together parse a changed file once.
  std::lock_guard<std::mutex> hold(cache.mutex);
  struct stat info {};
  if (stat(file.c_str(), &info) != 0) return errno == ENOENT ? 0 : ErrnoCode();
  if (cache.store && cache.file == file && cache.identity == IdentityOf(info)) {
    store = cache.store;
    return 0;
  }
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? 0 : ErrnoCode();
  uint32_t code = 0;
  // The file may have been replaced since the stat above. Asking the descriptor ties the cached
  // identity to the file actually parsed.
  if (fstat(fd, &info) != 0)
    code = ErrnoCode();
  else if (!S_ISREG(info.st_mode))
    code = Win32Error::AccessDenied;  // a folder or a device is no store
  StorePtr parsed;
  if (code == 0) code = ParseFile(fd, info, parsed);
  close(fd);
  if (code != 0) return code;
  cache.file = file;
  cache.identity = IdentityOf(info);
  cache.store = parsed;
  store = std::move(parsed);
  return 0;
}

// `change` must not call this function again: the second lock would wait for the first forever.
uint32_t UpdateRegistryStore(const std::function<bool(RegistryStore&)>& change) {
  const std::string file = RegistryStoreFile();
  if (file.empty()) return Win32Error::AccessDenied;  // never a real location
  WriterLock lock(file);
  if (lock.Code() != 0) return lock.Code();
  StorePtr current;
  uint32_t code = ReadRegistryStore(current);
  if (code != 0) return code;
  // Readers may share `current`, so the change is made on a copy; the file's text itself stays
  // shared.
  auto changed = std::make_shared<RegistryStore>(*current);
  if (!change(*changed)) return 0;
  code = ReplaceFile(file, changed->Serialize());
  if (code != 0) return code;
  // The new file is this store: the next read needs no parse.
  Cache& cache = TheCache();
  // Taken only now, because ReadRegistryStore locks the same mutex and it is not recursive.
  std::lock_guard<std::mutex> hold(cache.mutex);
  struct stat info {};
  // The writers' lock is still held, so no other writer using it has replaced the file. If stat
  // fails, the old entry remains and its identity no longer matches.
  if (stat(file.c_str(), &info) == 0) {
    cache.file = file;
    cache.identity = IdentityOf(info);
    cache.store = std::move(changed);
  }
  return 0;
}

void StoreCreateKey(const std::wstring& path) {
  // CreateKey answers false for a bad path and for an existing key alike, and false becomes
  // success, so a bad path is caught here.
  if (RegistryStore::Canonical(path).empty()) throw Error(L"Invalid registry path '" + path + L"'");
  Check(UpdateRegistryStore([&](RegistryStore& store) { return store.CreateKey(path); }), path);
}

void StoreSetValue(const std::wstring& path, const std::wstring& name, uint32_t type, const Bytes& data) {
  // Without a backslash the path is invalid or a bare root, and neither is accepted for a value.
  if (RegistryStore::Canonical(path).find(L'\\') == std::wstring::npos)
    throw Error(L"Invalid registry path '" + path + L"'");
  Check(UpdateRegistryStore([&](RegistryStore& store) { return store.SetValue(path, {name, type, data}); }),
        path + L"\\" + name);
}

void StoreSetString(const std::wstring& path, const std::wstring& name, const std::wstring& text, uint32_t type) {
  StoreSetValue(path, name, type, Utf16Bytes(text));
}

void StoreSetDword(const std::wstring& path, const std::wstring& name, uint32_t value) {
  Bytes data;
  // Lowest byte first: 0x12345678 is stored as 78 56 34 12.
  for (int shift = 0; shift < 32; shift += 8) data.push_back(static_cast<unsigned char>(value >> shift));
  StoreSetValue(path, name, RegDword, data);
}

void StoreSetMultiString(const std::wstring& path, const std::wstring& name, const std::vector<std::wstring>& strings) {
  Bytes data;
  for (const std::wstring& text : strings) {
    Bytes piece = Utf16Bytes(text);
    data.insert(data.end(), piece.begin(), piece.end());
  }
  // The list ends with an extra zero unit after the last string's own; an empty list is just these
  // two bytes.
  data.push_back(0);
  data.push_back(0);
  StoreSetValue(path, name, RegMultiSz, data);
}

void StoreDeleteValue(const std::wstring& path, const std::wstring& name) {
  Check(UpdateRegistryStore([&](RegistryStore& store) { return store.DeleteValue(path, name); }), path + L"\\" + name);
}

void StoreDeleteKey(const std::wstring& path) {
  Check(UpdateRegistryStore([&](RegistryStore& store) { return store.DeleteKey(path); }), path);
}

}  // namespace Tamlib
