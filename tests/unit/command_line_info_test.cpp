// The command line as start-up parses it: every option, the value rules and the
// three argument errors, with the process-wide objects the parser writes into.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line_info.h"
#include "base/session.h"
#include "base/values.h"
#include "base/session.h"
#include "base/values.h"
#include "tamlib/log.h"
#include "test_support.h"

namespace Brantlow {
namespace {

using test_support::ProcessWideScope;

// One row is one parse. The arguments go to ParseCommandLine, the message it stops with is
// compared with `error`, and then `check` looks at what was written. An empty `error` is a claim
// too: the parse must then finish without one. Rows that expect an error leave `check` empty.
struct ParseCase {
  const char* name;
  std::vector<std::wstring> args;
  std::optional<std::wstring> error;                            // the message parsing stops with
  std::function<void(const InstallerCommandLineInfo&)> check;  // what it leaves behind
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ParseCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

// The parser writes to process-wide objects as well as to the info it is given, so the fixture
// holds a scope for each of them. The rows depend on a fresh start: "NoLevel" expects
// UiLevelNotSet, which would fail if the level of an earlier row were still in place.
class CommandLineTest : public ::testing::TestWithParam<ParseCase> {
 protected:
  ProcessWideScope<InstallerCommandLineInfo> info_;
  ProcessWideScope<InstallerLauncher> launcher_;
  ProcessWideScope<Tamlib::InstallerLog> log_;
  ProcessWideScope<InstallerSession> session_;
  ProcessWideScope<InstallerUILevel> level_;
};

// The level options are checked through the process-wide settings, which is why their rows ignore
// the info argument.
UiLevel Override() { return UiLevelSettings().override_level; }
const std::wstring& LogPath() { return Tamlib::Log().GetLogFile(); }

// The path must arrive in two places, the info and the log itself. This fits only paths without
// environment variables, as the two differ once a variable is expanded.
void LogFileIs(const InstallerCommandLineInfo& info, const std::wstring& path) {
  EXPECT_EQ(info.log_file, path);
  EXPECT_EQ(LogPath(), path);
}

const ParseCase kCases[] = {
    {"LogFileUpper", {L"/LOGFILE", L"x.log"}, {}, [](auto& info) { LogFileIs(info, L"x.log"); }},
    {"LogFileDash", {L"-logfile", L"x.log"}, {}, [](auto& info) { LogFileIs(info, L"x.log"); }},
    {"LogFileMixed", {L"/LogFile", L"x.log"}, {}, [](auto& info) { LogFileIs(info, L"x.log"); }},
    {"FlagCancelsPendingValue", {L"/LogFile", L"/q"}, {},
     [](auto& info) {
       // "/q" begins with a slash, so it is not taken as the file name: the path stays empty and
       // the silent level still applies.
       LogFileIs(info, L"");
       EXPECT_EQ(Override(), UiLevelSilent);
     }},
    {"FinalOptionWithoutValue", {L"/q", L"/LogFile"}, {}, [](auto& info) { LogFileIs(info, L""); }},
    {"LogFileExpanded", {L"/LogFile", L"%BRL_CMDLINE_TEST%.log"}, {},
     [](auto& info) {
       EXPECT_EQ(info.log_file, L"%BRL_CMDLINE_TEST%.log");  // as typed
       // The log gets the expanded form: Parses sets the variable to "expanded", so
       // "%BRL_CMDLINE_TEST%.log" becomes "expanded.log".
       EXPECT_EQ(LogPath(), L"expanded.log");
     }},
    {"ConfigFile", {L"/configfile", L"c.xml"}, {}, [](auto& info) { EXPECT_EQ(info.config_file, L"c.xml"); }},
    {"ValueAfterCancelledOption", {L"/ConfigFile", L"/log", L"c.xml"}, L"Unexpected command-line argument: c.xml", {}},
    {"LastLevelWinsFull", {L"/q", L"/nq"}, {}, [](auto&) { EXPECT_EQ(Override(), UiLevelFull); }},
    {"LastLevelWinsSilent", {L"/nq", L"/q"}, {}, [](auto&) { EXPECT_EQ(Override(), UiLevelSilent); }},
    {"Basic", {L"/QB"}, {}, [](auto&) { EXPECT_EQ(Override(), UiLevelBasic); }},
    {"NoLevel", {}, {}, [](auto&) { EXPECT_EQ(Override(), UiLevelNotSet); }},
    {"Help", {L"/?"}, {}, [](auto& info) { EXPECT_TRUE(info.help); }},
    {"HelpWord", {L"-HELP"}, {}, [](auto& info) { EXPECT_TRUE(info.help); }},
    {"Modes", {L"/extractcab", L"/DISPLAYCAB", L"/DisplayConfig", L"/Reboot", L"/Log"}, {},
     [](auto& info) {
       EXPECT_TRUE(info.extract_cab);
       EXPECT_TRUE(info.display_cab);
       EXPECT_TRUE(info.display_config);
       EXPECT_TRUE(info.reboot);
       EXPECT_FALSE(info.help);
     }},
    {"Launcher", {L"/Launcher", L"l.exe", L"/LauncherArgs", L"a", L"/launcherargs", L"b c"}, {},
     [](auto&) {
       EXPECT_EQ(Launcher().launcher_path, L"l.exe");
       EXPECT_EQ(Launcher().launcher_args, L"b c");  // replaced, not appended
     }},
    {"CompleteCommandArgs", {L"/CompleteCommandArgs", L"x y"}, {},
     [](auto& info) { EXPECT_EQ(info.complete_command_args, L"x y"); }},
    // A value that begins with "/" or "-" is read as a flag.
    {"ValueLooksLikeFlag", {L"/CompleteCommandArgs", L"/x"}, L"Invalid command-line parameter: /x", {}},
    {"ComponentArgValueKeepsColons", {L"/ComponentArgs", L"Setup:/x:1"}, {},
     [](auto& info) {
       // Only the first colon separates name from value, so "Setup:/x:1" gives "Setup" and "/x:1".
       // The slash does no harm here because the argument as a whole begins with "S".
       EXPECT_EQ(info.component_args, (std::map<std::wstring, std::wstring>{{L"Setup", L"/x:1"}}));
     }},
    {"ComponentArgsLaterPairReplaces", {L"/ComponentArgs", L"a:1", L"/componentargs", L"b:", L"/ComponentArgs", L"a:2"}, {},
     [](auto& info) {
       // "a:2" replaces "a:1", while "b:" is a valid pair whose value is empty, so the key must
       // still be present.
       EXPECT_EQ(info.component_args, (std::map<std::wstring, std::wstring>{{L"a", L"2"}, {L"b", L""}}));
     }},
    {"ComponentArgsTakeOnePair", {L"/ComponentArgs", L"a:b", L"c:d"}, L"Unexpected command-line argument: c:d", {}},
    {"ComponentArgWithoutColon", {L"/ComponentArgs", L"justaname"}, L"Invalid component argument: justaname", {}},
    {"UnknownFlag", {L"/foo"}, L"Invalid command-line parameter: /foo", {}},
    {"UnknownDashFlag", {L"-foo"}, L"Invalid command-line parameter: /foo", {}},
    {"UnknownFlagAsTyped", {L"/q", L"/LogFileX", L"/help"}, L"Invalid command-line parameter: /LogFileX", {}},
    {"BareSlash", {L"/"}, L"Invalid command-line parameter: /", {}},
    {"LooseValue", {L"value"}, L"Unexpected command-line argument: value", {}},
};

TEST_P(CommandLineTest, Parses) {
  // This has to come before the parse, because the log path is expanded while the options are
  // read.
  test_support::SetEnv("BRL_CMDLINE_TEST", "expanded");
  const ParseCase& c = GetParam();
  std::optional<std::wstring> error = test_support::ErrorOf([&] { ParseCommandLine(*info_, c.args); });
  EXPECT_EQ(error, c.error);
  // Calling an empty std::function throws, so rows without a check must be passed over here.
  if (c.check) c.check(*info_);
}

// The row names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Options, CommandLineTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Options take effect one by one as they are read: "/bad" ends the parse before "/q" is reached,
// so the level stays unset. Only the presence of an error is tested here, as its text is covered
// by the table.
TEST_F(CommandLineTest, ParsingStopsAtTheFirstError) {
  EXPECT_TRUE(test_support::ErrorOf([&] { ParseCommandLine(*info_, {L"/bad", L"/q"}); }));
  EXPECT_EQ(Override(), UiLevelNotSet);
}

}  // namespace
}  // namespace Brantlow
