// The Windows command-line rules and the program's option parser. Splitting
// what joining wrote must give the same arguments back; parsing may refuse an
// argument only with an exception.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "app/command_line_info.h"
#include "fuzz_world.h"
#include "tamlib/command_line.h"
#include "tamlib/strings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::World::Get();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::wstring text = Tamlib::ToWide(std::string(reinterpret_cast<const char*>(data), size), Tamlib::CodePage::Utf8);
  std::vector<std::wstring> full = Tamlib::SplitCommandLine(text);
  std::vector<std::wstring> arguments = Tamlib::SplitArguments(text);
  if (Tamlib::SplitArguments(Tamlib::JoinArguments(arguments)) != arguments) {
    std::fprintf(stderr, "joined arguments split differently\n");
    std::abort();
  }
  try {
    if (!full.empty() && Tamlib::SplitCommandLine(Tamlib::JoinCommandLine(full)) != full) {
      std::fprintf(stderr, "a joined command line splits differently\n");
      std::abort();
    }
  } catch (const std::exception&) {
    // A program name with a double quote cannot be written.
  }
  fuzz::World::Get().ResetProcessWide();
  Brantlow::InstallerCommandLineInfo info;
  try {
    Brantlow::ParseCommandLine(info, arguments);
  } catch (const std::exception&) {
  }
  return 0;
}
