// The log file on Linux. Without share modes, an exclusive advisory lock held
// for the life of the process keeps a second instance out. The default path
// lies in a shared temporary folder, so nothing another user may have planted
// there is used: a link at the log path or at its folder is refused, the file
// is opened without blocking (a FIFO would hang the run) and must be a regular
// file of the running user that group and others cannot write.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "tamlib/native_path.h"
#include "tamlib/platform/log_platform.h"
#include "tamlib/posix/errno_codes.h"
#include "tamlib/posix/open_log.h"

namespace Tamlib {
namespace {

// Device and inode of the open log; inode 0 while none is open.
std::atomic<unsigned long long> open_log_device{0}, open_log_inode{0};

class PosixLogFile final : public LogFile {
 public:
  explicit PosixLogFile(int fd) : fd_(fd) {}
  ~PosixLogFile() override {
    open_log_inode = 0;
    close(fd_);
  }

  bool Append(const std::string& record, uint32_t& error) override {
    ssize_t written = write(fd_, record.data(), record.size());
    if (written == static_cast<ssize_t>(record.size())) return true;
    // A short write to a regular file means the disk is full.
    error = Win32ErrorFromErrno(written < 0 ? errno : ENOSPC);
    return false;
  }

 private:
  int fd_;
};

// The folder of the log, opened without following a link at its last level.
int OpenParent(const std::string& path, std::string& name) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    name = path;
    return open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  name = path.substr(slash + 1);
  // "a//log" names the folder "a"; "/log" the root.
  const size_t end = path.find_last_not_of('/', slash);
  const std::string parent = end == std::string::npos ? std::string("/") : path.substr(0, end + 1);
  return open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool IsOwnPrivateFile(const struct stat& info) {
  return S_ISREG(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

void SetOpenLog(const struct stat& info) {
  open_log_device = info.st_dev;
  open_log_inode = info.st_ino;
}

bool IsOpenLog(const struct stat& info) {
  return open_log_inode != 0 && info.st_ino == open_log_inode && info.st_dev == open_log_device;
}

std::unique_ptr<LogFile> LogFile::Open(const std::wstring& path) {
  std::string name;
  const int parent = OpenParent(NativePath(path), name);
  if (parent < 0) return nullptr;
  int fd = openat(parent, name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  close(parent);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !IsOwnPrivateFile(info) || flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return nullptr;
  }
  SetOpenLog(info);
  return std::make_unique<PosixLogFile>(fd);
}

}  // namespace Tamlib
