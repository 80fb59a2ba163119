// New GUIDs on Linux: random version-4 GUIDs from the kernel's generator.
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tamlib/error.h"
#include "tamlib/guid.h"
#include "tamlib/process.h"

namespace Tamlib {
namespace {

bool ReadUrandom(unsigned char* bytes, size_t size) {
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < size) {
    ssize_t got = read(fd, bytes + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  // close may change errno, and RandomBytes reports a system error after this returns.
  int saved = errno;
  close(fd);
  errno = saved;
  return done == size;
}

// getrandom may deliver fewer bytes than asked, so the loop collects them. If it fails partway,
// the device fills the whole buffer again from the start. A failure of both throws, so a GUID is
// never built from partly filled bytes.
void RandomBytes(unsigned char* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t got = getrandom(bytes + done, size - done, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  if (done == size) return;
  // Kernels without getrandom still have the device.
  if (!ReadUrandom(bytes, size)) throw LastSystemError(L"::CoCreateGuid");
}

}  // namespace

std::wstring NewGuidText() {
  unsigned char bytes[16];
  RandomBytes(bytes, sizeof bytes);
  Guid guid;
  std::memcpy(&guid.data1, bytes, 4);
  std::memcpy(&guid.data2, bytes + 4, 2);
  std::memcpy(&guid.data3, bytes + 6, 2);
  std::memcpy(guid.data4.data(), bytes + 8, 8);
  // The top four bits become 4: 0xABCD turns into 0x4BCD.
  guid.data3 = static_cast<uint16_t>((guid.data3 & 0x0FFF) | 0x4000);  // version 4: random
  // The top two bits become binary 10: 0xFF turns into 0xBF. With the version, six bits are fixed
  // and 122 stay random.
  guid.data4[0] = static_cast<uint8_t>((guid.data4[0] & 0x3F) | 0x80);  // RFC 4122 variant
  return GuidToText(guid);
}

}  // namespace Tamlib
