// A transfer's file on Linux. The folder is opened once, every level without
// following a planted link, and must be one that no other user can change
// (tamlib/folder_safety.h); the file is created in
// it with O_CREAT|O_EXCL|O_NOFOLLOW, and before it is renamed or removed the
// name must still hold the inode this object created.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tamlib/download_target.h"
#include "tamlib/error.h"
#include "tamlib/posix/errno_codes.h"
#include "tamlib/posix/safe_folder.h"

namespace Tamlib {

namespace {

uint32_t Errno() { return Win32ErrorFromErrno(errno); }

// The absolute path as the folder and the last part.
void Split(const std::wstring& path, std::string& folder, std::string& name) {
  const std::string absolute = AbsolutePath(path);
  const size_t slash = absolute.find_last_of('/');
  folder = slash == 0 ? "/" : absolute.substr(0, slash);
  name = absolute.substr(slash + 1);
}

// The folder as extraction checks it (every level, tamlib/folder_safety.h);
// a problem is access denied.
int OpenFolder(const std::string& folder, uint32_t& error) {
  SafetyProblem problem;
  const int fd = OpenCheckedFolder(folder, false, problem, error);
  if (problem.kind != Unsafe::None) error = Win32Error::AccessDenied;
  return fd;
}

class PosixDownloadTarget final : public DownloadTarget {
 public:
  PosixDownloadTarget(std::wstring path, bool hashed, int folder, int fd, std::string name)
      : DownloadTarget(std::move(path), hashed), folder_(folder), fd_(fd), name_(std::move(name)) {}

  ~PosixDownloadTarget() override {
    if (!moved_ && HoldsOurs(folder_, name_)) unlinkat(folder_, name_.c_str(), 0);
    close(fd_);
    close(folder_);
  }

 protected:
  uint32_t WriteAll(const unsigned char* data, size_t size) override {
    while (size > 0) {
      const ssize_t n = write(fd_, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Errno();
      data += n;
      size -= static_cast<size_t>(n);
    }
    return 0;
  }

  uint32_t Rename(const std::wstring& destination, bool replace) override {
    std::string folder, name;
    Split(destination, folder, name);
    if (name.empty()) return Win32Error::AccessDenied;  // a folder is no file name
    uint32_t error = 0;
    const int target = OpenFolder(folder, error);
    if (target < 0) return error;
    uint32_t result = 0;
    if (!HoldsOurs(folder_, name_))
      result = Win32Error::FileNotFound;
    else if (!RenameAt(target, name, replace))
      result = Errno();
    else
      moved_ = true;
    close(target);
    return result;
  }

 private:
  bool RenameAt(int target, const std::string& name, bool replace) {
    if (renameat2(folder_, name_.c_str(), target, name.c_str(), replace ? 0 : RENAME_NOREPLACE) == 0) return true;
    if (replace || errno != EINVAL) return false;
    // A file system without the flag: the folder is ours alone, so a look first holds.
    struct stat existing {};
    if (fstatat(target, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
      errno = EEXIST;
      return false;
    }
    return renameat(folder_, name_.c_str(), target, name.c_str()) == 0;
  }

  bool HoldsOurs(int folder, const std::string& name) const {
    struct stat named {}, opened {};
    return fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && fstat(fd_, &opened) == 0 &&
           named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
  }

  int folder_, fd_;
  std::string name_;
  bool moved_ = false;
};

}  // namespace

std::unique_ptr<DownloadTarget> DownloadTarget::Create(const std::wstring& path, bool hashed, uint32_t& error) {
  std::string folder_path, name;
  Split(path, folder_path, name);
  const int folder = OpenFolder(folder_path, error);
  if (folder < 0) return nullptr;
  struct stat existing {};
  if (fstatat(folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    const bool leftover = S_ISREG(existing.st_mode) && existing.st_uid == geteuid() && existing.st_nlink == 1;
    if (!leftover || unlinkat(folder, name.c_str(), 0) != 0) {
      error = Win32Error::FileExists;
      close(folder);
      return nullptr;
    }
  }
  // Not writable by others whatever the umask: the file may be run next.
  const int fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = Errno();
    close(folder);
    return nullptr;
  }
  return std::unique_ptr<DownloadTarget>(new PosixDownloadTarget(path, hashed, folder, fd, name));
}

}  // namespace Tamlib
