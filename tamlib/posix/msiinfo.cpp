/*
 * Starts msiinfo through PATH with its standard output on a pipe, collects that output until the
 * pipe closes, then reaps the child and judges its exit status.
 */
#include "tamlib/posix/msiinfo.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace Tamlib {

bool RunMsiInfo(const std::vector<std::string>& arguments, std::string& output) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);  // not our exit-code pipe
  std::vector<std::string> texts = arguments;
  texts.insert(texts.begin(), "msiinfo");
  std::vector<char*> argv;
  // These pointers lead into texts, which must stay unchanged until the spawn is done.
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int result = posix_spawnp(&pid, "msiinfo", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With this copy of the write end still open, the read loop would never see end of file.
  close(fds[1]);
  if (result != 0) {
    close(fds[0]);
    return false;
  }
  output.clear();
  char buffer[4096];
  // Reading comes before waitpid, since a child blocked on a full pipe would never exit.
  for (;;) {
    ssize_t size = read(fds[0], buffer, sizeof buffer);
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

}  // namespace Tamlib
