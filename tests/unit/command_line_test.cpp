// The Windows command-line rules: splitting, quoting and the round trip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tamlib/command_line.h"
#include "test_support.h"

namespace {

using Args = std::vector<std::wstring>;

TEST(CommandLineTest, SplitsByTheRuntimeRules) {
  struct Case {
    std::wstring line;
    Args expected;
  } cases[] = {
      {L"prog \"a b c\" d e", {L"prog", L"a b c", L"d", L"e"}},
      {L"prog \"ab\\\"c\" \"\\\\\" d", {L"prog", L"ab\"c", L"\\", L"d"}},
      {L"prog a\\\\\\b d\"e f\"g h", {L"prog", L"a\\\\\\b", L"de fg", L"h"}},
      {L"prog a\\\\\\\"b c d", {L"prog", L"a\\\"b", L"c", L"d"}},
      {L"prog a\\\\\\\\\"b c\" d e", {L"prog", L"a\\\\b c", L"d", L"e"}},
      {L"prog a\"b\"\" c d", {L"prog", L"ab\" c d"}},  // "" inside quotes is a quote
      {L"prog \"\"\"\"", {L"prog", L"\""}},
      {L"prog \"name\":\"value\"", {L"prog", L"name:value"}},
      {L"prog \"\" \"\"", {L"prog", L"", L""}},
      {L"prog a\\ b\\", {L"prog", L"a\\", L"b\\"}},
      {L"prog \"open to the end", {L"prog", L"open to the end"}},
      {L"  prog \t a\tb  ", {L"prog", L"a", L"b"}},
      {L"prog a\nb", {L"prog", L"a\nb"}},  // only blanks and tabs separate
      {std::wstring(L"prog a\0b c", 10), {L"prog", L"a"}},  // the line ends at a zero
      // The program name: up to the closing quote or the first blank, backslashes plain.
      {L"\"C:\\Program Files\\App\\app.exe\" /s", {L"C:\\Program Files\\App\\app.exe", L"/s"}},
      {L"\"C:\\dir\\\" x", {L"C:\\dir\\", L"x"}},
      {L"C:\\a\\\"b c", {L"C:\\a\\\"b", L"c"}},
      {L"\"a b\"c d", {L"a bc", L"d"}},  // the name runs on to a blank, as the C runtime reads it
      {L"\"unterminated name", {L"unterminated name"}},
      {L"\"\"", {L""}},
      {L"prog", {L"prog"}},
      {L"", {}},
      {L"   ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Tamlib::SplitCommandLine(c.line), c.expected) << c.line;

  // Without a program name the first token follows the argument rules too.
  EXPECT_EQ(Tamlib::SplitArguments(L"a\\\\\\\"b \"name\":\"value\" /q"), (Args{L"a\\\"b", L"name:value", L"/q"}));
  EXPECT_EQ(Tamlib::SplitArguments(L"  "), Args{});
}

TEST(CommandLineTest, QuotesOnlyWhatNeedsIt) {
  struct Case {
    const wchar_t* argument;
    const wchar_t* quoted;
  } cases[] = {
      {L"plain", L"plain"},
      {L"", L"\"\""},
      {L"a b", L"\"a b\""},
      {L"a\\b", L"a\\b"},
      {L"a\"b", L"\"a\\\"b\""},
      {L"a b\\", L"\"a b\\\\\""},
      {L"a\\\"b", L"\"a\\\\\\\"b\""},
  };
  for (const Case& c : cases) EXPECT_EQ(Tamlib::QuoteArgument(c.argument), c.quoted) << c.argument;

  EXPECT_EQ(Tamlib::QuoteProgramName(L"C:\\a b\\"), L"\"C:\\a b\\\"");
  EXPECT_EQ(Tamlib::QuoteProgramName(L"C:\\ab\\"), L"C:\\ab\\");
  EXPECT_EQ(test_support::ErrorOf([] { Tamlib::QuoteProgramName(L"a\"b"); }), L"Invalid program name: a\"b");
}

TEST(CommandLineTest, JoinedLinesSplitBackExactly) {
  const Args tables[] = {
      {L"prog"},
      {L"prog", L""},
      {L"C:\\Program Files\\App\\app.exe", L"a b", L"tab\tx", L"new\nline"},
      {L"p", L"quote\"in", L"\"", L"\\\"", L"\"\"", L"trail\\", L"trail\\\\", L"spaced trail\\"},
      {L"", L"\\\\server\\share\\", L"a\\\\b", L"a\\\\\"b", L"  ", L"/q"},
      {L"C:\\dir with blank\\", L"name:value", L"%PATH%"},
  };
  for (const Args& arguments : tables) {
    const std::wstring line = Tamlib::JoinCommandLine(arguments);
    EXPECT_EQ(Tamlib::SplitCommandLine(line), arguments) << line;
    const Args rest(arguments.begin() + 1, arguments.end());
    const std::wstring text = Tamlib::JoinArguments(rest);
    EXPECT_EQ(Tamlib::SplitArguments(text), rest) << text;
  }
  EXPECT_EQ(Tamlib::JoinCommandLine({}), L"");
}

TEST(CommandLineTest, OptionsAndValues) {
#ifdef _WIN32
  const bool absolute_paths_are_values = false;
#else
  const bool absolute_paths_are_values = true;
#endif
  struct Case {
    const wchar_t* argument;
    bool option;
  } cases[] = {
      {L"/q", true}, {L"-LogFile", true}, {L"/", true}, {L"-", true}, {L"-x/y", true},
      {L"c.xml", false}, {L"", false}, {L"C:\\setup.xml", false}, {L"x/y", false},
      {L"/tmp/setup.log", !absolute_paths_are_values}, {L"//setup.xml", !absolute_paths_are_values},
  };
  for (const Case& c : cases) EXPECT_EQ(Tamlib::IsOptionArgument(c.argument), c.option) << c.argument;
}

#ifndef _WIN32
// Linux: the program's arguments are the shell's argv, its Windows form argv
// joined by the rules. (Windows reads GetCommandLineW; the process tests start
// a helper to check both builds.)
TEST(CommandLineTest, ProgramArgumentsComeFromArgv) {
  char program[] = "/opt/my app/setup", quiet[] = "/q", spaced[] = "a b", pair[] = "name:va\"lue";
  char* argv[] = {program, quiet, spaced, pair, nullptr};
  Tamlib::SetProgramArguments(4, argv);
  EXPECT_EQ(Tamlib::ProgramArguments(), (Args{L"/q", L"a b", L"name:va\"lue"}));
  EXPECT_EQ(Tamlib::ProgramCommandLine(), L"\"/opt/my app/setup\" /q \"a b\" \"name:va\\\"lue\"");
  Tamlib::SetProgramArguments(0, nullptr);
  EXPECT_EQ(Tamlib::ProgramArguments(), Args{});
  EXPECT_EQ(Tamlib::ProgramCommandLine(), L"");
}
#endif

}  // namespace
