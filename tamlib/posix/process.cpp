// Starting programs on Linux. A command line is split by the Windows rules and
// started with posix_spawn. As in the file services, "\" separates as "/"
// does in the program's path (not in its arguments). A program name without
// a separator is looked up in PATH as given (no ".exe" is added, Linux
// programs have none); msiexec and wusa.exe are first looked for beside the
// program, where the project installs its stand-ins for them. An unquoted path
// with blanks is tried piece by piece as CreateProcessW tries it, and the child
// gets what follows the name it was found by. The child's stdin is
// /dev/null (a detached process has no console) and it inherits no descriptor
// but stdout, stderr and the exit-code pipe below.
//
// Exit codes: Linux keeps 8 bits of an exit status, Windows 32. A child of
// this project reports its full code through a pipe whose descriptor (and the
// parent's id) BRANTLOW_EXIT_CODE_FD names (ReportExitCode); the parent takes
// it when its low 8 bits agree with the status. A child ended by signal N
// gets 128 + N, as POSIX shells report it.
//
// Reaping: a Process reaps its child as soon as it sees it ended. When it is
// destroyed while the child still runs, a detached thread waits for the child,
// so no zombie stays behind and the caller never blocks.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <optional>
#include <thread>

#include "tamlib/command_line.h"
#include "tamlib/error.h"
#include "tamlib/files.h"
#include "tamlib/native_path.h"
#include "tamlib/platform/process_platform.h"
#include "tamlib/posix/errno_codes.h"
#include "tamlib/process.h"
#include "tamlib/strings.h"

extern char** environ;

namespace Tamlib {
namespace {

constexpr char kExitCodeVariable[] = "BRANTLOW_EXIT_CODE_FD";
constexpr int kExitCodeFd = 3;
constexpr uint32_t kStillActive = 259;
constexpr const wchar_t* kWaitContext = L"WaitForSingleObject";
constexpr const wchar_t* kExitCodeContext = L"GetExitCodeProcess";

// ShellExecuteW's results.
constexpr intptr_t kShellStarted = 42;
constexpr intptr_t kShellFileNotFound = 2;
constexpr intptr_t kShellPathNotFound = 3;
constexpr intptr_t kShellAccessDenied = 5;
constexpr intptr_t kShellNoAssociation = 31;
constexpr uint32_t kBadFormat = 11;  // ENOEXEC

pid_t WaitPid(pid_t pid, int& status, int options) {
  pid_t result;
  do result = waitpid(pid, &status, options);
  while (result < 0 && errno == EINTR);
  return result;
}

// The full code the child reported, when it agrees with the 8-bit status.
uint32_t FullExitCode(uint32_t status_code, int code_pipe) {
  if (code_pipe < 0) return status_code;
  char text[16];
  ssize_t size = read(code_pipe, text, sizeof text - 1);
  if (size <= 0) return status_code;
  text[size] = '\0';
  char* end = nullptr;
  errno = 0;
  unsigned long long full = std::strtoull(text, &end, 10);
  if (errno || end == text || *end || full > UINT32_MAX || (full & 0xFF) != status_code) return status_code;
  return static_cast<uint32_t>(full);
}

}  // namespace

struct Process::Impl {
  pid_t pid = -1;
  int code_pipe = -1;  // read end; the child holds the write end
  bool ended = false;
  uint32_t exit_code = kStillActive;

  Impl(pid_t child, int pipe) : pid(child), code_pipe(pipe) {}
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  ~Impl() {
    int status = 0;
    if (!ended && WaitPid(pid, status, WNOHANG) == 0) {
      try {
        // The pipe stays open until the child has ended, so its report never meets a closed pipe.
        std::thread([child = pid, pipe = code_pipe] {
          int ignored = 0;
          WaitPid(child, ignored, 0);
          if (pipe >= 0) close(pipe);
        }).detach();
        return;
      } catch (const std::exception&) {
        // No thread to be had: the child stays unreaped until this process ends.
      }
    }
    if (code_pipe >= 0) close(code_pipe);
  }

  // True once the child has ended (reaping it on the first sight).
  bool Poll(bool block, const wchar_t* context) {
    if (ended) return true;
    int status = 0;
    pid_t result = WaitPid(pid, status, block ? 0 : WNOHANG);
    if (result == 0) return false;
    if (result < 0) throw LastSystemError(context);
    ended = true;
    exit_code = WIFSIGNALED(status) ? 128u + static_cast<uint32_t>(WTERMSIG(status))
                                    : FullExitCode(static_cast<uint32_t>(WEXITSTATUS(status)), code_pipe);
    close(code_pipe);
    code_pipe = -1;
    return true;
  }
};

// Defined beside the platform's Impl, which they destroy.
Process::Process() = default;
Process::~Process() = default;
Process::Process(Process&&) noexcept = default;
Process& Process::operator=(Process&&) noexcept = default;
Process::Process(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

bool Process::Valid() const { return impl_ != nullptr; }

bool Process::Running() { return impl_ && !impl_->Poll(false, kWaitContext); }

uint32_t Process::Wait() {
  if (!impl_) throw SystemError(Win32Error::InvalidHandle, kWaitContext);
  impl_->Poll(true, kWaitContext);
  return impl_->exit_code;
}

uint32_t Process::ExitCode() {
  if (!impl_) throw SystemError(Win32Error::InvalidHandle, kExitCodeContext);
  return impl_->Poll(false, kExitCodeContext) ? impl_->exit_code : kStillActive;
}

uint32_t Process::Id() const { return impl_ ? static_cast<uint32_t>(impl_->pid) : 0; }

namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// msiexec and wusa.exe do not exist on Linux: the project builds stand-ins for
// them and installs them beside the program, where they are found first (as
// Windows finds a program in the application's folder first). Only these
// names are taken from there, so a file dropped beside a downloaded setup is
// never run in place of an ordinary program.
bool FindStandIn(const std::string& name, std::string& path) {
  static const struct {
    const char* name;
    const char* file;
  } kStandIns[] = {{"msiexec", "msiexec"}, {"msiexec.exe", "msiexec"}, {"wusa", "wusa.exe"}, {"wusa.exe", "wusa.exe"}};
  for (const auto& stand_in : kStandIns) {
    if (strcasecmp(name.c_str(), stand_in.name) != 0) continue;
    try {
      const std::string candidate = NativePath(ModuleDirectory()) + "/" + stand_in.file;
      if (!IsExecutableFile(candidate)) return false;
      path = candidate;
      return true;
    } catch (const std::exception&) {
      return false;  // no program folder to be had: PATH decides
    }
  }
  return false;
}

// The program's path: as given when it has a directory part, else a stand-in
// beside this program, else the first executable file of that name in PATH.
// 0, or the Windows error code.
uint32_t FindProgram(const std::string& name, std::string& path) {
  if (name.empty()) return Win32Error::FileNotFound;
  if (name.find('/') != std::string::npos) {
    path = name;
    return 0;
  }
  if (FindStandIn(name, path)) return 0;
  const char* search = std::getenv("PATH");
  uint32_t error = Win32Error::FileNotFound;
  for (const std::string& folder : Split(search ? search : "/usr/local/bin:/usr/bin:/bin", ":")) {
    std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
    struct stat info;
    if (stat(candidate.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (access(candidate.c_str(), X_OK) == 0) {
      path = candidate;
      return 0;
    }
    error = Win32Error::AccessDenied;  // found, but not executable
  }
  return error;
}

// The environment of the child: ours, with the exit-code descriptor named.
std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> variables;
  const std::string prefix = std::string(kExitCodeVariable) + "=";
  for (char** entry = environ; entry && *entry; ++entry)
    if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0) variables.emplace_back(*entry);
  // The parent's id tells our direct child from a grandchild that inherited the variable.
  variables.push_back(prefix + std::to_string(kExitCodeFd) + ":" + std::to_string(getpid()));
  return variables;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

class SpawnSettings {
 public:
  SpawnSettings() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  int Prepare(int code_fd) {
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    int result = posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
    if (!result) result = posix_spawn_file_actions_adddup2(&actions_, code_fd, kExitCodeFd);
    if (!result) result = posix_spawn_file_actions_addclosefrom_np(&actions_, kExitCodeFd + 1);
    // The child starts with default signal handling and nothing blocked.
    if (!result) result = posix_spawnattr_setsigmask(&attributes_, &none);
    if (!result) result = posix_spawnattr_setsigdefault(&attributes_, &all);
    if (!result) result = posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    return result;
  }
  const posix_spawn_file_actions_t* Actions() const { return &actions_; }
  const posix_spawnattr_t* Attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

std::unique_ptr<Process::Impl> Spawn(const std::string& path, std::vector<std::string> arguments,
                                     uint32_t& error) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error = LastError();
    return nullptr;
  }
  if (fds[1] == kExitCodeFd) {  // dup2 onto itself would keep the close-on-exec flag
    int moved = fcntl(fds[1], F_DUPFD_CLOEXEC, kExitCodeFd + 1);
    int saved = errno;
    close(fds[1]);
    if (moved < 0) {
      close(fds[0]);
      error = Win32ErrorFromErrno(saved);
      return nullptr;
    }
    fds[1] = moved;
  }
  std::vector<std::string> environment = ChildEnvironment();
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(environment);
  pid_t pid = -1;
  int result;
  {
    SpawnSettings settings;
    result = settings.Prepare(fds[1]);
    if (!result)
      result = posix_spawn(&pid, path.c_str(), settings.Actions(), settings.Attributes(), argv.data(), envp.data());
  }
  close(fds[1]);
  if (result != 0) {
    close(fds[0]);
    error = Win32ErrorFromErrno(result);
    return nullptr;
  }
  fcntl(fds[0], F_SETFL, O_NONBLOCK);  // a grandchild may hold the write end
  error = 0;
  return std::make_unique<Process::Impl>(pid, fds[0]);
}

std::vector<std::string> Narrow(const std::vector<std::wstring>& texts) {
  std::vector<std::string> narrow;
  for (const std::wstring& text : texts) narrow.push_back(ToAnsi(text));
  return narrow;
}

// "scheme:" of two or more characters; "C:" is a drive.
bool IsUrl(const std::wstring& text) {
  size_t colon = text.find(L':');
  if (colon == std::wstring::npos || colon < 2 || !std::iswalpha(text[0])) return false;
  for (size_t i = 1; i < colon; ++i)
    if (!std::iswalnum(text[i]) && text[i] != L'+' && text[i] != L'-' && text[i] != L'.') return false;
  return true;
}

// The names CreateProcessW tries for the program, in order: a quoted name up
// to its closing quote; an unquoted one with blanks piece by piece, shortest
// first ("a b c" is "a", "a b", then "a b c"), each with the text after it
// (none for the first piece: its arguments are the whole line's).
struct ProgramName {
  std::wstring name;
  std::optional<std::wstring> rest;
};

std::vector<ProgramName> ProgramNames(const std::wstring& command_line) {
  const std::wstring text = command_line.substr(0, command_line.find(L'\0'));
  const size_t start = text.find_first_not_of(L" \t");
  if (text[start] == L'"') return {{text.substr(start + 1, text.find(L'"', start + 1) - start - 1), std::nullopt}};
  std::vector<ProgramName> names;
  const size_t end = text.find_last_not_of(L" \t") + 1;
  for (size_t blank = text.find_first_of(L" \t", start); blank < end; blank = text.find_first_of(L" \t", blank + 1)) {
    if (blank > start && !std::iswblank(text[blank - 1]))
      names.push_back({text.substr(start, blank - start),
                       names.empty() ? std::nullopt : std::optional<std::wstring>(text.substr(blank))});
  }
  names.push_back({text.substr(start, end - start), names.empty() ? std::nullopt : std::optional<std::wstring>(L"")});
  return names;
}

bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// ShellExecuteW reports failures with codes up to 32.
intptr_t ShellError(uint32_t error) { return error <= 32 ? static_cast<intptr_t>(error) : kShellNoAssociation; }

}  // namespace

std::wstring GetEnvironmentVariable(const std::wstring& name) {
  if (name.empty() || name.find_first_of(std::wstring(L"=\0", 2)) != std::wstring::npos) return {};
  const char* value = std::getenv(ToAnsi(name).c_str());
  return value ? ToWide(value) : std::wstring();
}

uint32_t CurrentProcessId() { return static_cast<uint32_t>(getpid()); }

void ReportExitCode(uint32_t code) {
  const char* text = std::getenv(kExitCodeVariable);
  if (!text || !*text) return;
  char* end = nullptr;
  long fd = std::strtol(text, &end, 10);
  if (*end != ':' || fd < 0 || fd > INT_MAX) return;
  const char* parent = end + 1;
  long parent_id = std::strtol(parent, &end, 10);
  struct stat info;
  if (*end || end == parent || parent_id != static_cast<long>(getppid()) || fstat(static_cast<int>(fd), &info) != 0 ||
      !S_ISFIFO(info.st_mode))
    return;
  const std::string digits = std::to_string(code);
  // A parent that is gone must not end this program with SIGPIPE.
  struct sigaction ignore_pipe{}, previous{};
  ignore_pipe.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore_pipe, &previous);
  ssize_t ignored = write(static_cast<int>(fd), digits.data(), digits.size());
  (void)ignored;
  sigaction(SIGPIPE, &previous, nullptr);
  close(static_cast<int>(fd));
  unsetenv(kExitCodeVariable);  // reported once; our own children get their own pipe
}

namespace Platform {

Process StartCommand(const std::wstring& command_line, uint32_t& error) {
  std::vector<std::wstring> split = SplitCommandLine(command_line);
  if (split.empty()) {
    error = Win32Error::FileNotFound;
    return Process();
  }
  std::string path;
  std::vector<std::string> arguments;
  const std::vector<ProgramName> names = ProgramNames(command_line);
  for (const ProgramName& name : names) {
    // The program is a path as the file services take it; its arguments are the child's business.
    arguments = {NativePath(name.name)};
    error = FindProgram(arguments[0], path);
    if (error == 0 && (&name == &names.back() || Exists(path))) {
      // A longer name than the first piece reaches the child quoted, as Windows hands it on.
      split.erase(split.begin());
      for (std::string& argument : Narrow(name.rest ? SplitArguments(*name.rest) : split))
        arguments.push_back(std::move(argument));
      break;
    }
  }
  if (error) return Process();
  return Process(Spawn(path, std::move(arguments), error));
}

intptr_t ShellOpen(const std::wstring& file, const std::wstring* parameters) {
  if (file.empty()) return kShellFileNotFound;
  std::string path = IsUrl(file) ? ToAnsi(file) : NativePath(file);
  uint32_t error = 0;
  if (!IsUrl(file)) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
      return errno == ENOTDIR ? kShellPathNotFound : errno == EACCES ? kShellAccessDenied : kShellFileNotFound;
    if (S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0) {
      if (path.find('/') == std::string::npos) path = "./" + path;  // the file here, not one in PATH
      std::vector<std::string> arguments{path};
      if (parameters)
        for (std::string& argument : Narrow(SplitArguments(*parameters))) arguments.push_back(std::move(argument));
      if (Spawn(path, std::move(arguments), error)) return kShellStarted;
      // Copied from Windows media, documents often carry execute bits: a file
      // that is no program is opened as a document.
      if (error != kBadFormat) return ShellError(error);
    }
  }
  // Documents, folders and URLs go to the desktop's opener.
  const char* configured = std::getenv("BRANTLOW_SHELL_OPEN");
  std::string opener = configured && *configured ? configured : "xdg-open", opener_path;
  // An opener that cannot run leaves the file without an application.
  if (FindProgram(opener, opener_path) != 0 || !Spawn(opener_path, {opener, path}, error)) return kShellNoAssociation;
  return kShellStarted;
}

}  // namespace Platform
}  // namespace Tamlib
