// The Linux side of the folder rule (tamlib/folder_safety.h) for the services
// that go on to create files in the folder by its descriptor. Internal to
// tamlib/posix.
#pragma once
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>

#include "tamlib/folder_safety.h"

namespace Tamlib {

// A descriptor closed on every path.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// The system or the running user.
bool TrustedOwner(uid_t owner);

// The path made absolute against the working folder.
std::string AbsolutePath(const std::wstring& path);

// CheckFolder's walk over an absolute path, answering an O_PATH descriptor of
// the folder reached, or -1 with `problem` or `error` set.
int OpenCheckedFolder(const std::string& path, bool create, SafetyProblem& problem, uint32_t& error,
                      const std::function<void(const std::wstring&)>& created = {});

}  // namespace Tamlib
