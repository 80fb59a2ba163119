// The Windows rules for command lines, used for the program's own arguments on
// Linux and for every program it starts: blanks separate, double quotes group,
// 2n backslashes before a quote give n backslashes and the quote counts, 2n+1
// give n and a literal quote, "" inside quotes gives a literal quote.
#pragma once
#include <string>
#include <vector>

namespace Tamlib {

std::vector<std::wstring> SplitCommandLine(const std::wstring& command_line);
// The inverse: quotes an argument so that SplitCommandLine gives it back.
std::wstring QuoteArgument(const std::wstring& argument);
std::wstring JoinCommandLine(const std::vector<std::wstring>& arguments);

// The program's own arguments, without the program name: the shell's argv on
// Linux, GetCommandLineW split by the rules above on Windows. The entry point
// stores argv first (ignored on Windows).
void SetProgramArguments(int argc, char** argv);
std::vector<std::wstring> ProgramArguments();
// The program's own command line as Windows would hold it (program name first).
std::wstring ProgramCommandLine();

}  // namespace Tamlib
