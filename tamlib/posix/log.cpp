// The log file on Linux. Without share modes, an exclusive advisory lock held
// for the life of the process keeps a second instance out; a symbolic link at
// the log path is refused rather than followed, since the default path lies in
// a shared temporary folder.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "tamlib/native_path.h"
#include "tamlib/platform/log_platform.h"
#include "tamlib/posix/errno_codes.h"

namespace Tamlib {
namespace {

class PosixLogFile final : public LogFile {
 public:
  explicit PosixLogFile(int fd) : fd_(fd) {}
  ~PosixLogFile() override { close(fd_); }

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

}  // namespace

std::unique_ptr<LogFile> LogFile::Open(const std::wstring& path) {
  std::string native = NativePath(path);
  int fd = open(native.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    close(fd);
    errno = error;
    return nullptr;
  }
  return std::make_unique<PosixLogFile>(fd);
}

}  // namespace Tamlib
