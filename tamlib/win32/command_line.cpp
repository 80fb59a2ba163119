// The program's own command line on Windows: GetCommandLineW, split by the same
// rules the Linux build uses, so both builds see the same arguments.
#include <windows.h>

#include "tamlib/command_line.h"

namespace Tamlib {

void SetProgramArguments(int, char**) {}

std::vector<std::wstring> ProgramArguments() {
  std::vector<std::wstring> arguments = SplitCommandLine(GetCommandLineW());
  if (!arguments.empty()) arguments.erase(arguments.begin());
  return arguments;
}

bool IsOptionArgument(const std::wstring& argument) {
  return !argument.empty() && (argument[0] == L'/' || argument[0] == L'-');
}

std::wstring ProgramCommandLine() { return GetCommandLineW(); }

}  // namespace Tamlib
