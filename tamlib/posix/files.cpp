// The file system on Linux. Documents name paths with "\" as often as with
// "/": both separate here, and "\" becomes "/" before a path reaches the
// system. Failures report the Windows error code of the same failure.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cwctype>
#include <vector>

#include "tamlib/error.h"
#include "tamlib/native_path.h"
#include "tamlib/platform/files_platform.h"
#include "tamlib/posix/errno_codes.h"
#include "tamlib/posix/machine_profile.h"
#include "tamlib/posix/open_log.h"

namespace Tamlib::Platform {
namespace {

// The Windows code RenameFile reports for a folder that would have to move to another file system.
constexpr uint32_t kNotSameDevice = 17;

// Reads errno, so it has to run before another call, such as close, can change it. It returns
// false so that callers can report and leave in one statement.
bool Fail(uint32_t& error) {
  error = Win32ErrorFromErrno(errno);
  return false;
}

// Windows tells a missing folder on the way (3) from a missing last part (2).
bool FailFor(const std::string& path, uint32_t& error) {
  // errno is kept first because the stat below overwrites it. For "/a/b/c.txt" with "/a/b"
  // missing, the slash is at 4, stat on "/a/b" fails and the error becomes PathNotFound. With
  // "/a/b" present the mapped ENOENT stands. A bare name or one directly under "/" has no folder
  // worth testing.
  const int number = errno;
  error = Win32ErrorFromErrno(number);
  if (number == ENOENT) {
    const size_t slash = path.find_last_of('/');
    struct stat info {};
    if (slash != std::string::npos && slash > 0 && stat(path.substr(0, slash).c_str(), &info) != 0)
      error = Win32Error::PathNotFound;
  }
  return false;
}

// Owns one descriptor and closes it on every way out of a function. A negative value, a failed
// open, may be held and is not closed. Copying is deleted because two owners would close the same
// number twice.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

class PosixFile : public OpenedFile {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  // One read may return fewer bytes than asked, so the loop goes on until the buffer is full or
  // the file ends. The end is not an error: the result is true with done below size, or 0 when
  // nothing was left.
  bool Read(unsigned char* data, size_t size, size_t& done, uint32_t& error) override {
    done = 0;
    while (done < size) {
      ssize_t n = read(fd_.get(), data + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Fail(error);
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  // Continues after partial writes, so true means that all bytes were taken. On failure done still
  // tells how many went out before it.
  bool Write(const unsigned char* data, size_t size, size_t& done, uint32_t& error) override {
    done = 0;
    while (done < size) {
      ssize_t n = write(fd_.get(), data + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return Fail(error);
      done += static_cast<size_t>(n);
    }
    return true;
  }

 private:
  Descriptor fd_;
};

bool CopyContents(int from, int to, uint32_t& error) {
  std::vector<unsigned char> buffer(1 << 16);
  for (;;) {
    ssize_t n = read(from, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(error);
    if (n == 0) return true;
    // write may take only part of the block: if it takes 40000 of 65536 bytes, the next round
    // sends the remaining 25536 from offset 40000. Reading on before the block is finished would
    // lose that rest.
    for (ssize_t written = 0; written < n;) {
      ssize_t w = write(to, buffer.data() + written, static_cast<size_t>(n - written));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return Fail(error);
      written += w;
    }
  }
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// "/x", "\x" and "C:\x" stand on their own; anything else is relative.
bool IsAbsolute(const std::wstring& path) {
  if (!path.empty() && IsSeparator(path[0])) return true;
  return path.size() >= 2 && path[1] == L':' && iswalpha(path[0]);
}

// PathCanonicalizeW's rules over both separators: "." goes, ".." takes the
// previous level with it (never above the root), and the result uses "/".
std::wstring Canonicalize(const std::wstring& path) {
  // Root holds what ".." may not remove: "C:\a\.\b\..\c\" gives the root "C:/" and the levels "a"
  // and "c", so the result is "C:/a/c/".
  std::wstring root;
  size_t start = 0;
  if (path.size() >= 2 && path[1] == L':' && iswalpha(path[0])) {
    root = path.substr(0, 2);
    start = 2;
  }
  const bool rooted = start < path.size() && IsSeparator(path[start]);
  if (rooted) root += L'/';
  std::vector<std::wstring> levels;
  std::wstring level;
  auto take = [&] {
    if (level == L"..") {
      // A relative path keeps the ".." it cannot resolve: "..\..\x" becomes "../../x". With a root
      // and no level left, ".." is dropped, so "/../x" becomes "/x".
      if (!levels.empty() && levels.back() != L"..") levels.pop_back();
      else if (root.empty()) levels.push_back(level);
    } else if (!level.empty() && level != L".") {
      levels.push_back(level);
    }
    level.clear();
  };
  for (size_t i = start; i < path.size(); ++i) {
    if (IsSeparator(path[i])) take();
    else level += path[i];
  }
  // The last level has no separator after it, so it is taken here. Doubled separators produce
  // empty levels, which take drops.
  take();
  std::wstring result = root;
  for (size_t i = 0; i < levels.size(); ++i) result += (i ? L"/" : L"") + levels[i];
  // A trailing separator is kept only when a level remains, since the root brings its own. That
  // test also keeps back() from running on an empty path. When nothing remains, as with "a/..",
  // the result is ".".
  if (!levels.empty() && IsSeparator(path.back())) result += L'/';
  return result.empty() ? L"." : result;
}

// An empty value counts as a folder that does not exist, so on success the path is never empty.
bool WellKnownFolder(const wchar_t* key, std::wstring& path, uint32_t& error) {
  path = MachineProfile::Value(key);
  if (!path.empty()) return true;
  error = Win32Error::PathNotFound;
  return false;
}

}  // namespace

// stat follows links, so a link to a folder is reported as a directory and a dangling link as
// missing. On failure directory is left as it was.
bool QueryAttributes(const std::wstring& path, bool& directory, uint32_t& error) {
  struct stat info {};
  const std::string native = NativePath(path);
  if (stat(native.c_str(), &info) != 0) return FailFor(native, error);
  directory = S_ISDIR(info.st_mode);
  return true;
}

// Windows reports no size for a directory.
bool QueryFileSize(const std::wstring& path, uint64_t& size, uint32_t& error) {
  struct stat info {};
  const std::string native = NativePath(path);
  if (stat(native.c_str(), &info) != 0) return FailFor(native, error);
  size = S_ISDIR(info.st_mode) ? 0 : static_cast<uint64_t>(info.st_size);
  return true;
}

std::unique_ptr<OpenedFile> OpenedFile::ForReading(const std::wstring& path, uint32_t& error) {
  const std::string native = NativePath(path);
  int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    FailFor(native, error);
    return nullptr;
  }
  return std::make_unique<PosixFile>(fd);
}

std::unique_ptr<OpenedFile> OpenedFile::ForWriting(const std::wstring& path, uint32_t& error) {
  const std::string native = NativePath(path);
  // An existing file is emptied at once, before the first Write. A new one gets mode 0666 less the
  // process's umask.
  int fd = open(native.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    FailFor(native, error);
    return nullptr;
  }
  return std::make_unique<PosixFile>(fd);
}

bool RemoveFile(const std::wstring& path, uint32_t& error) {
  const std::string native = NativePath(path);
  struct stat info {};
  // lstat looks at the name itself, as unlink removes a link and not its target. Linux would let
  // an open file be unlinked, so an open log is refused here with the sharing error.
  if (lstat(native.c_str(), &info) == 0 && IsOpenLog(info)) {
    error = Win32Error::SharingViolation;
    return false;
  }
  if (unlink(native.c_str()) != 0) return FailFor(native, error);
  return true;
}

// A failed copy removes what it had written, so no half-copied file is left.
bool CopyNewFile(const std::wstring& source, const std::wstring& destination, uint32_t& error) {
  const std::string origin = NativePath(source);
  Descriptor from(open(origin.c_str(), O_RDONLY | O_CLOEXEC));
  if (from.get() < 0) return FailFor(origin, error);
  struct stat info {};
  // The checks use the open descriptor, so type and mode belong to the very file that is copied,
  // even if its name is given to another file meanwhile.
  if (fstat(from.get(), &info) != 0) return Fail(error);
  if (S_ISDIR(info.st_mode)) {
    error = Win32Error::AccessDenied;
    return false;
  }
  const std::string target = NativePath(destination);
  // O_EXCL makes an existing destination fail instead of being overwritten. It also means that the
  // unlink below, after a failed copy, removes a file this call created.
  Descriptor to(open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 0777));
  if (to.get() < 0) return FailFor(target, error);
  if (!CopyContents(from.get(), to.get(), error)) {
    unlink(target.c_str());
    return false;
  }
  return true;
}

// MoveFileW never replaces, and moves a file to another volume by copying it.
bool RenameFile(const std::wstring& source, const std::wstring& destination, uint32_t& error) {
  const std::string from = NativePath(source), to = NativePath(destination);
  // The flag makes the system refuse an existing destination in the same step as the move; plain
  // rename would replace it.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EINVAL) {  // a file system without the flag
    struct stat info {};
    if (lstat(to.c_str(), &info) == 0) {
      error = Win32Error::AlreadyExists;
      return false;
    }
    // If this fails too, errno is now the one from rename, and the tests below judge that one.
    if (rename(from.c_str(), to.c_str()) == 0) return true;
  }
  if (errno == EEXIST) {
    error = Win32Error::AlreadyExists;
    return false;
  }
  if (errno != EXDEV) {
    // A missing source or a missing destination folder: tell them apart.
    const int number = errno;
    // access changes errno, so it is saved and put back for FailFor. With "/a/x" present and "/b"
    // missing, moving to "/b/y" examines the destination and gives PathNotFound. With the source
    // missing, its own path is examined.
    const bool source_there = access(from.c_str(), F_OK) == 0;
    errno = number;
    return FailFor(source_there ? to : from, error);
  }
  struct stat info {};
  // Only single files are copied across file systems, so a folder stops here with nothing changed.
  if (stat(from.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    error = kNotSameDevice;
    return false;
  }
  // The source is removed only after the whole copy has succeeded, so a failed copy leaves it in
  // place.
  if (!CopyNewFile(source, destination, error)) return false;
  if (unlink(from.c_str()) != 0) return Fail(error);
  return true;
}

// rename swaps the new file in as one step: a reader opening the destination finds either the old
// file or the new one. Both paths must be on the same file system, as there is no fallback to
// copying here.
bool ReplaceFileAtomically(const std::wstring& source, const std::wstring& destination, uint32_t& error) {
  if (rename(NativePath(source).c_str(), NativePath(destination).c_str()) != 0) return Fail(error);
  return true;
}

bool CopyPermissions(const std::wstring& source, const std::wstring& destination, uint32_t& error) {
  struct stat info {};
  if (stat(NativePath(source).c_str(), &info) != 0) return Fail(error);
  // Only the nine read, write and execute bits are carried over; owner, set-id and sticky bits are
  // not.
  if (chmod(NativePath(destination).c_str(), info.st_mode & 0777) != 0) return Fail(error);
  return true;
}

bool CreateUniqueFile(const std::wstring& directory, const std::wstring& prefix, std::wstring& path,
                      uint32_t& error) {
  std::wstring pattern = directory;
  if (!pattern.empty() && !IsSeparator(pattern.back())) pattern += L'/';
  pattern += prefix + L"XXXXXX.tmp";
  std::string name = NativePath(pattern);
  // mkstemps replaces the six X in place and creates the file, so the name is already taken when
  // it is returned. The 4 is the length of ".tmp", which must follow the X directly: "/tmp" and
  // "ab" give the pattern "/tmp/abXXXXXX.tmp".
  int fd = mkstemps(name.data(), 4);
  if (fd < 0) return Fail(error);
  // The empty file stays on disk to hold the name; the caller opens it again by path and removes
  // it when done.
  close(fd);
  path = ToWide(name);
  return true;
}

// Makes one level only; a missing parent is PathNotFound. A plain file of the same name also
// counts as AlreadyExists.
bool MakeDirectory(const std::wstring& path, uint32_t& error) {
  const std::string native = NativePath(path);
  if (mkdir(native.c_str(), 0777) == 0) return true;
  if (errno != EEXIST) return FailFor(native, error);
  error = Win32Error::AlreadyExists;  // CreateDirectoryW's answer, where 80 is CreateFileW's
  return false;
}

// mkdir never follows a link at the last level: an existing name fails.
bool MakePrivateDirectory(const std::wstring& path, uint32_t& error) {
  const std::string native = NativePath(path);
  // The mode is given at creation, so there is no moment at which other users could enter the
  // folder, as there would be with a later chmod.
  if (mkdir(native.c_str(), 0700) == 0) return true;
  if (errno != EEXIST) return FailFor(native, error);
  error = Win32Error::AlreadyExists;
  return false;
}

bool RemoveEmptyDirectory(const std::wstring& path, uint32_t& error) {
  const std::string native = NativePath(path);
  // rmdir refuses a folder that still has entries, so contents have to be removed first.
  if (rmdir(native.c_str()) != 0) return FailFor(native, error);
  return true;
}

namespace {

// A trailing "/" would make the system follow a link at the last level.
std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // "/a/b//" comes out as "/a/b", while "/" stays as it is because the loop stops at one
  // character.
  return path;
}

}  // namespace

// A missing path and one that cannot be examined both give false, the same as a plain file.
bool IsLink(const std::wstring& path) {
  struct stat info {};
  return lstat(WithoutTrailingSlashes(NativePath(path)).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Removes the link and leaves its target alone. The type is not tested: unlink takes a plain file
// as well, so callers ask IsLink first where it matters.
bool RemoveLink(const std::wstring& path, uint32_t& error) {
  const std::string native = WithoutTrailingSlashes(NativePath(path));
  if (unlink(native.c_str()) != 0) return FailFor(native, error);
  return true;
}

namespace {

// Reads a directory through its own descriptor; entries are reached from it
// by the bytes of their names, so no name is converted back or split.
class PosixSearch : public DirectorySearch {
 public:
  explicit PosixSearch(DIR* dir) : dir_(dir) {}
  // closedir also closes the descriptor given to fdopendir, so it must not be closed separately.
  ~PosixSearch() override { closedir(dir_); }

  // Takes a descriptor of a directory opened without following a link.
  static std::unique_ptr<DirectorySearch> FromDescriptor(int fd, DirectoryEntry& first, uint32_t& error) {
    DIR* dir = fdopendir(fd);
    if (!dir) {
      // fdopendir takes the descriptor over only when it succeeds, so here it is still ours to
      // close, after Fail has read errno.
      Fail(error);
      close(fd);
      return nullptr;
    }
    auto search = std::make_unique<PosixSearch>(dir);
    // From here the search owns the directory, so returning null closes it. On success the search
    // already stands on the first entry.
    if (!search->Next(first, error)) return nullptr;
    return search;
  }

  bool Next(DirectoryEntry& entry, uint32_t& error) override {
    // readdir returns null both at the end and on failure, and only errno tells them apart; a
    // value left from an earlier call would turn the end into an error. The names "." and ".." are
    // not filtered out, so callers must skip them before descending or removing.
    errno = 0;
    const dirent* found = readdir(dir_);
    if (!found) {
      error = errno ? Win32ErrorFromErrno(errno) : Win32Error::NoMoreFiles;
      return false;
    }
    // A copy is needed because the next readdir may overwrite the entry. The calls below act on
    // this name until Next moves on.
    current_ = found->d_name;
    entry.name = ToWide(current_);
    entry.directory = found->d_type == DT_DIR;
    // Some file systems leave the type open; a link is never followed.
    if (found->d_type == DT_UNKNOWN) {
      struct stat info {};
      entry.directory = fstatat(dirfd(dir_), current_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISDIR(info.st_mode);
    }
    return true;
  }

  std::unique_ptr<DirectorySearch> DescendCurrent(DirectoryEntry& first, uint32_t& error) override {
    // If the entry was replaced by a link after it was listed, O_NOFOLLOW makes this fail instead
    // of leading out of the tree. The new search has its own descriptor, so this one keeps its
    // place and can remove the folder once it has been emptied.
    int fd = openat(dirfd(dir_), current_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      Fail(error);
      return nullptr;
    }
    return FromDescriptor(fd, first, error);
  }

  bool RemoveCurrentFile(uint32_t& error) override {
    struct stat info {};
    if (fstatat(dirfd(dir_), current_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && IsOpenLog(info)) {
      error = Win32Error::SharingViolation;
      return false;
    }
    return unlinkat(dirfd(dir_), current_.c_str(), 0) == 0 || Fail(error);
  }

  bool RemoveCurrentFolder(uint32_t& error) override {
    // AT_REMOVEDIR takes only an empty folder. For a whole tree, descend, remove the entries
    // there, then call this before the next Next.
    return unlinkat(dirfd(dir_), current_.c_str(), AT_REMOVEDIR) == 0 || Fail(error);
  }

 private:
  DIR* dir_;
  std::string current_;  // the name of the last entry, as the system gave it
};

}  // namespace

std::unique_ptr<DirectorySearch> DirectorySearch::Start(const std::wstring& directory, DirectoryEntry& first,
                                                        uint32_t& error) {
  // Slashes are cut so that O_NOFOLLOW applies to the last level: a start folder that is itself a
  // link is refused. Links on earlier levels are still followed.
  std::string path = WithoutTrailingSlashes(NativePath(directory));
  // An empty path means the current directory; open would reject it.
  if (path.empty()) path = ".";
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    FailFor(path, error);
    return nullptr;
  }
  return PosixSearch::FromDescriptor(fd, first, error);
}

bool CombinePaths(const std::wstring* directory, const std::wstring* relative, std::wstring& result) {
  if (!directory && !relative) return false;
  std::wstring text;
  // An absolute second path replaces the directory; otherwise the two are joined and then
  // resolved: "C:\a" and "..\b" give "C:/b". Either pointer may be null, but with both null result
  // is untouched.
  if (relative && (IsAbsolute(*relative) || !directory)) text = *relative;
  else if (directory && relative) text = *directory + L"/" + *relative;
  else text = *directory;
  result = Canonicalize(text);
  return true;
}

bool QueryModuleFileName(std::wstring& path, uint32_t& error) {
  char buffer[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
  if (length < 0) return Fail(error);
  // readlink adds no terminating zero and cuts a long path silently, so a completely filled buffer
  // is treated as too small.
  if (static_cast<size_t>(length) >= sizeof buffer) {
    error = Win32Error::InsufficientBuffer;
    return false;
  }
  path = ToWide(std::string(buffer, static_cast<size_t>(length)));
  return true;
}

// TMPDIR, else /tmp; always with its trailing separator, as GetTempPathW gives it.
bool QueryTemporaryDirectory(std::wstring& path, uint32_t& error) {
  const char* variable = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset, so there is a last character to look at below.
  path = ToWide(variable && *variable ? variable : "/tmp");
  if (!IsSeparator(path.back())) path += L'/';
  return true;
}

bool QueryCurrentDirectory(std::wstring& path, uint32_t& error) {
  std::vector<char> buffer(PATH_MAX);
  if (!getcwd(buffer.data(), buffer.size())) return Fail(error);
  path = ToWide(buffer.data());
  return true;
}

// This and the next two take their folder from the machine profile, not from the file system;
// whether it exists is not checked.
bool QuerySystemDirectory(std::wstring& path, uint32_t& error) {
  return WellKnownFolder(L"system_directory", path, error);
}
bool QueryWindowsDirectory(std::wstring& path, uint32_t& error) {
  return WellKnownFolder(L"windows_directory", path, error);
}
bool QuerySystemWindowsDirectory(std::wstring& path, uint32_t& error) {
  return WellKnownFolder(L"system_windows_directory", path, error);
}

}  // namespace Tamlib::Platform
