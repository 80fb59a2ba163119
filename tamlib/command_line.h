// The Windows rules for command lines, used for the program's own arguments on
// Linux and for every program it starts: blanks separate, double quotes group,
// 2n backslashes before a quote give n backslashes and the quote counts, 2n+1
// give n and a literal quote, "" inside quotes gives a literal quote. The
// program name (the first token of a full command line) has simpler rules: it
// runs up to the first blank, and a quote it begins with groups up to the
// closing quote (which is dropped); backslashes are plain characters there.
#pragma once
#include <string>
#include <vector>

namespace Tamlib {

// A full command line: the program name first, then its arguments. Leading
// blanks are skipped; a zero character ends the text.
std::vector<std::wstring> SplitCommandLine(const std::wstring& command_line);
// Arguments only (the text after the program name).
std::vector<std::wstring> SplitArguments(const std::wstring& arguments);

// The inverse: quotes an argument so that SplitArguments gives it back.
std::wstring QuoteArgument(const std::wstring& argument);
// Quotes a program name when it is empty or holds blanks; a name with a double
// quote cannot be written and throws "Invalid program name: " + name.
std::wstring QuoteProgramName(const std::wstring& name);
// Program name first: SplitCommandLine gives the list back.
std::wstring JoinCommandLine(const std::vector<std::wstring>& arguments);
// Arguments only: SplitArguments gives the list back.
std::wstring JoinArguments(const std::vector<std::wstring>& arguments);

// Whether one of the program's own arguments is an option ("/" or "-" first)
// rather than a value. On Linux an argument that begins with "/" and holds a
// further "/" is a value, an absolute path: no option name holds a "/".
bool IsOptionArgument(const std::wstring& argument);

// The program's own arguments, without the program name: the shell's argv on
// Linux, GetCommandLineW split by the rules above on Windows. The entry point
// stores argv first (ignored on Windows).
void SetProgramArguments(int argc, char** argv);
std::vector<std::wstring> ProgramArguments();
// The program's own command line as Windows would hold it (program name first):
// GetCommandLineW on Windows, argv joined by JoinCommandLine on Linux.
std::wstring ProgramCommandLine();

}  // namespace Tamlib
