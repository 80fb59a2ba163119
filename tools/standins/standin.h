// What the Linux stand-ins for msiexec and wusa.exe share: registry values in
// the form Windows keeps them, option names, and the way a full exit code
// reaches the bootstrapper that started them.
#pragma once
#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "tamlib/command_line.h"
#include "tamlib/error.h"
#include "tamlib/posix/registry_store.h"
#include "tamlib/process.h"
#include "tamlib/registry.h"
#include "tamlib/strings.h"

namespace StandIn {

inline Tamlib::RegistryValue StringValue(const std::wstring& name, const std::wstring& text) {
  return {name, Tamlib::RegSz, Tamlib::Utf16Bytes(text)};
}

inline Tamlib::RegistryValue DwordValue(const std::wstring& name, uint32_t number) {
  return {name, Tamlib::RegDword,
          {static_cast<unsigned char>(number), static_cast<unsigned char>(number >> 8),
           static_cast<unsigned char>(number >> 16), static_cast<unsigned char>(number >> 24)}};
}

// "/name" or "-name", compared as Windows programs do, without letter case.
inline bool IsOption(const std::wstring& argument) {
  return !argument.empty() && (argument[0] == L'/' || argument[0] == L'-');
}
inline bool OptionIs(const std::wstring& argument, const char* name) {
  return IsOption(argument) && strcasecmp(Tamlib::ToAnsi(argument.substr(1)).c_str(), name) == 0;
}

inline void Say(const std::string& program, const std::wstring& text) {
  std::fprintf(stderr, "%s (stand-in): %s\n", program.c_str(), Tamlib::ToAnsi(text).c_str());
}

// Runs the stand-in and ends with its code, reported in full to a parent that
// is the bootstrapper (Linux keeps only 8 bits of an exit status). A failure
// that escapes `run` is said on standard error and ends with `failure_code`.
inline int Main(int argc, char** argv, const char* program, uint32_t failure_code,
                const std::function<uint32_t(const std::vector<std::wstring>&)>& run) {
  Tamlib::SetProgramArguments(argc, argv);
  uint32_t code;
  try {
    code = run(Tamlib::ProgramArguments());
  } catch (const std::exception& e) {
    Say(program, Tamlib::MessageOf(e));
    code = failure_code;
  }
  Tamlib::ReportExitCode(code);
  return static_cast<int>(code);
}

}  // namespace StandIn
