// Linux has no msi.dll: msitools' msiinfo exports the Property table.
#include "tamlib/package_info.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "tamlib/native_path.h"
#include "tamlib/strings.h"

extern char** environ;

namespace Tamlib {

namespace {

// What "msiinfo export PATH Property" writes; false when it cannot run or fails.
bool ExportProperties(const std::string& path, std::string& output) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string texts[] = {"msiinfo", "export", path, "Property"};
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int result = posix_spawnp(&pid, "msiinfo", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (result != 0) {
    close(fds[0]);
    return false;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t size = read(fds[0], buffer, sizeof buffer);
    if (size < 0 && errno == EINTR) continue;
    if (size <= 0) break;
    output.append(buffer, static_cast<size_t>(size));
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::wstring PackageProductCode(const std::wstring& path) {
  std::string output;
  if (!ExportProperties(NativePath(path), output)) return {};
  for (std::string line : Split(output, "\n")) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (StartsWith(line, "ProductCode\t")) return ToWide(line.substr(12), CodePage::Utf8);
  }
  return {};
}

}  // namespace Tamlib
