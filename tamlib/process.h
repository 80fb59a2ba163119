// Starting programs and environment variables.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tamlib {

// windows.h defines GetEnvironmentVariable as a macro: a Windows source that
// includes it must #undef GetEnvironmentVariable before calling this one.
std::wstring GetEnvironmentVariable(const std::wstring& name);  // empty when unset
std::wstring ExpandEnvironmentVariables(const std::wstring& text);

// A started process. Owns its handle (or its unreaped child) until destroyed, so
// it can be asked for its exit code as long as it exists; never leaks a zombie.
class Process {
 public:
  Process();
  ~Process();
  Process(Process&&) noexcept;
  Process& operator=(Process&&) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool Valid() const;
  bool Running();                // false once it has ended
  uint32_t Wait();               // waits without limit; returns the exit code
  uint32_t ExitCode();           // STILL_ACTIVE (259) while running
  uint32_t Id() const;

  struct Impl;
  explicit Process(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

// Expands environment variables, then starts the command line (split by the
// Windows rules). Without a place for the process its handle is closed at once.
// Failure: "CreateProcessW: " + expanded command, with the Windows error code
// (2 program not found, 5 not executable).
void StartProcess(const std::wstring& command, Process* process = nullptr);
uint32_t RunAndWait(const std::wstring& command);

// A shell command taken apart into the file to open and its parameters: a
// leading quote runs to the first quote followed by a blank, otherwise the
// file ends at the first blank; the rest is the parameter text, unchanged.
struct ShellCommand {
  std::wstring file;
  std::wstring parameters;
  bool has_parameters = false;
};
ShellCommand SplitShellCommand(const std::wstring& command);
// Expands, splits and opens the command through the shell (Linux: runs the
// file when it is executable, else hands it to BRANTLOW_SHELL_OPEN or
// xdg-open). The result place receives 0 on success, else the shell's code.
void ShellExecuteCommand(const std::wstring& command, int32_t* result = nullptr);

// Linux keeps only the low 8 bits of an exit status. A program of this project
// that ends with a larger code (3010, 1603, ...) reports it here before it
// returns from main, so a parent that started it with StartProcess reads the
// full code. Does nothing on Windows or when no such parent waits.
void ReportExitCode(uint32_t code);

uint32_t CurrentProcessId();

}  // namespace Tamlib
