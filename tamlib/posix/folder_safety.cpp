// The folder rule on Linux: every level of a path is opened from the root
// with O_PATH|O_NOFOLLOW from the level above, so nothing can be swapped in
// between the check and the use of a level.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "tamlib/native_path.h"
#include "tamlib/posix/errno_codes.h"
#include "tamlib/posix/safe_folder.h"
#include "tamlib/strings.h"

namespace Tamlib {

namespace {

constexpr uint32_t kPathNotFound = 3;

// Another user who may add, remove or rename entries of the folder could swap
// a file after it is checked; the sticky bit keeps others' entries apart.
Unsafe RiskOf(const struct stat& folder) {
  if (!TrustedOwner(folder.st_uid)) return Unsafe::ForeignOwner;
  if ((folder.st_mode & (S_IWGRP | S_IWOTH)) && !(folder.st_mode & S_ISVTX)) return Unsafe::OthersCanWrite;
  return Unsafe::None;
}

// Opens one level below `parent`: a link is followed only when the system or
// the running user made it; the folder reached must pass RiskOf.
int OpenLevel(int parent, const std::string& name, const std::string& shown, bool create, SafetyProblem& problem,
              uint32_t& error, const std::function<void(const std::wstring&)>& created) {
  constexpr int kFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = ::openat(parent, name.c_str(), kFlags);
    if (fd < 0 && errno == ENOENT && create) {
      if (::mkdirat(parent, name.c_str(), 0755) == 0) {
        if (created) created(ToWide(shown));
      } else if (errno != EEXIST) {
        error = Win32ErrorFromErrno(errno);
        return -1;
      }
      continue;  // someone may have been quicker: look at what is there now
    }
    if (fd < 0 && (errno == ELOOP || errno == ENOTDIR)) {
      struct stat link {};
      if (::fstatat(parent, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0) {
        error = Win32ErrorFromErrno(errno);
        return -1;
      }
      if (!S_ISLNK(link.st_mode)) {
        error = kPathNotFound;  // a file where a folder goes
        return -1;
      }
      if (!TrustedOwner(link.st_uid)) {
        problem = {Unsafe::Link, ToWide(shown)};
        return -1;
      }
      fd = ::openat(parent, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0) {
      error = errno == ENOTDIR ? kPathNotFound : Win32ErrorFromErrno(errno);
      return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode)) {
      error = S_ISDIR(info.st_mode) ? Win32ErrorFromErrno(errno) : kPathNotFound;
      ::close(fd);
      return -1;
    }
    const Unsafe risk = RiskOf(info);
    if (risk != Unsafe::None) {
      problem = {risk, ToWide(shown)};
      ::close(fd);
      return -1;
    }
    return fd;
  }
  error = Win32ErrorFromErrno(ELOOP);
  return -1;
}

// The levels of an absolute path, and the path as far as each.
std::vector<std::pair<std::string, std::string>> Levels(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> levels;
  size_t start = 1;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start && path.compare(start, end - start, ".") != 0)
      levels.emplace_back(path.substr(start, end - start), path.substr(0, end));
    start = end + 1;
  }
  return levels;
}

}  // namespace

bool TrustedOwner(uid_t owner) { return owner == 0 || owner == geteuid(); }

std::string AbsolutePath(const std::wstring& path) {
  std::string native = NativePath(path);
  if (!native.empty() && native[0] == '/') return native;
  char buffer[PATH_MAX];
  if (!::getcwd(buffer, sizeof buffer)) return native;
  return std::string(buffer) + "/" + native;
}

int OpenCheckedFolder(const std::string& path, bool create, SafetyProblem& problem, uint32_t& error,
                      const std::function<void(const std::wstring&)>& created) {
  Fd fd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) {
    error = Win32ErrorFromErrno(errno);
    return -1;
  }
  for (const auto& [name, shown] : Levels(path)) {
    fd.Reset(OpenLevel(fd.get(), name, shown, create, problem, error, created));
    if (fd.get() < 0) return -1;
  }
  return fd.Release();
}

bool CheckFolder(const std::wstring& folder, bool create, SafetyProblem& problem, uint32_t& error,
                 const std::function<void(const std::wstring&)>& created) {
  problem = {};
  error = 0;
  Fd fd(OpenCheckedFolder(AbsolutePath(folder), create, problem, error, created));
  return fd.get() >= 0;
}

bool IsTrustedFile(const std::wstring& path) {
  const std::string native = AbsolutePath(path);
  const size_t slash = native.find_last_of('/');
  SafetyProblem problem;
  uint32_t error = 0;
  Fd folder(OpenCheckedFolder(native.substr(0, slash), false, problem, error));
  struct stat info {};
  return folder.get() >= 0 &&
         ::fstatat(folder.get(), native.c_str() + slash + 1, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(info.st_mode) && TrustedOwner(info.st_uid);
}

}  // namespace Tamlib
