// The program's own command line on Linux: the shell has split it already, so
// the arguments are argv as given; the Windows form is argv joined by the rules.
#include <string>
#include <vector>

#include "tamlib/command_line.h"
#include "tamlib/strings.h"

namespace Tamlib {
namespace {

// Kept narrow: start-up stores argv before it sets the locale that decides
// how narrow text converts.
std::vector<std::string>& StoredArguments() {
  static std::vector<std::string> arguments;
  return arguments;
}

std::vector<std::wstring> WideArguments() {
  std::vector<std::wstring> wide;
  for (const std::string& argument : StoredArguments()) wide.push_back(ToWide(argument));
  return wide;
}

}  // namespace

void SetProgramArguments(int argc, char** argv) {
  std::vector<std::string>& arguments = StoredArguments();
  arguments.clear();
  for (int i = 0; i < argc && argv && argv[i]; ++i) arguments.emplace_back(argv[i]);
}

std::vector<std::wstring> ProgramArguments() {
  std::vector<std::wstring> arguments = WideArguments();
  if (!arguments.empty()) arguments.erase(arguments.begin());
  return arguments;
}

bool IsOptionArgument(const std::wstring& argument) {
  if (argument.empty()) return false;
  if (argument[0] == L'-') return true;
  return argument[0] == L'/' && argument.find(L'/', 1) == std::wstring::npos;
}

std::wstring ProgramCommandLine() { return JoinCommandLine(WideArguments()); }

}  // namespace Tamlib
