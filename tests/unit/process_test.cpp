// Processes, environment expansion, shell commands, elevation and GUIDs, run
// against a real helper program (tests/helpers/process_helper.cpp).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <objbase.h>
#undef GetEnvironmentVariable
#endif

#include "tamlib/command_line.h"
#include "tamlib/elevation.h"
#include "tamlib/error.h"
#include "tamlib/guid.h"
#include "tamlib/process.h"
#include "tamlib/strings.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::ErrorOf;
using test_support::ReadText;
using test_support::SetEnv;
using test_support::ScratchDir;
using test_support::UnsetEnv;

#ifdef _WIN32
// A constant rather than a macro, so that tests can choose expected values in ordinary expressions
// and both branches are compiled on both builds.
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

// The helper beside the test programs. BRANTLOW_BUILD is a Unix path; Wine sees
// the Unix root as drive Z:.
std::wstring HelperPath() {
  // Without the variable the path starts at the current folder. On Windows, "/work/build" becomes
  // "Z:\work\build\tests\" plus the helper's name; a path without a leading slash only has its
  // separators turned.
  const char* build = std::getenv("BRANTLOW_BUILD");
  std::wstring path = Tamlib::ToWide(build ? build : ".") + L"/tests/" + Tamlib::ToWide(BRL_PROCESS_HELPER);
  if (kWindows) {
    if (!path.empty() && path[0] == L'/') path = L"Z:" + path;
    for (wchar_t& c : path)
      if (c == L'/') c = L'\\';
  }
  return path;
}

// Builds a whole command line. The arguments go in as written, so each caller quotes its own.
std::wstring Helper(const std::wstring& arguments) {
  return Tamlib::QuoteProgramName(HelperPath()) + L" " + arguments;
}

std::wstring Native(const fs::path& path) { return path.wstring(); }

// The arguments the helper's "args" mode wrote.
std::vector<std::wstring> ReadArguments(const fs::path& file) {
  // A zero byte ends each argument rather than separating two, so empty arguments survive: "a",
  // zero, zero reads as "a" and "". Text after the last zero byte is dropped.
  std::vector<std::wstring> arguments;
  std::string text = ReadText(file), piece;
  for (char c : text) {
    if (c) {
      piece += c;
    } else {
      arguments.push_back(Tamlib::ToWide(piece, Tamlib::CodePage::Utf8));
      piece.clear();
    }
  }
  return arguments;
}

bool WaitForFile(const fs::path& file) {
  // Waits up to 200 times 50 ms, about ten seconds. It serves the calls that return before the
  // child has finished.
  for (int i = 0; i < 200 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let the writer finish
  return fs::exists(file);
}

// ---------------------------------------------------------------- environment

TEST(EnvironmentTest, ExpandsEachVariableOnceAndLeavesOtherPercentSigns) {
  SetEnv("BRL_T_DIR", "C:\\Temp");
  SetEnv("BRL_T_NESTED", "%BRL_T_DIR%");
  UnsetEnv("BRL_T_UNDEFINED");
  // Signs are paired from the left. In "%%BRL_T_DIR%%" the first two enclose an empty name and
  // stay, and so do the last two, which leaves the name between them as plain text. A sign without
  // a partner, as in "50% off", stays as well.
  struct Case {
    const wchar_t* text;
    std::wstring expected;
  } cases[] = {
      {L"%BRL_T_DIR%\\x", L"C:\\Temp\\x"},
      {L"%BRL_T_UNDEFINED%", L""},
      {L"a%BRL_T_UNDEFINED%b", L"ab"},
      {L"100%%", L"100%%"},
      {L"50% off", L"50% off"},
      {L"%", L"%"},
      {L"", L""},
      {L"%BRL_T_NESTED%", L"%BRL_T_DIR%"},  // a value is not expanded again
      {L"%BRL_T_DIR%%BRL_T_DIR%", L"C:\\TempC:\\Temp"},
      {L"%%BRL_T_DIR%%", L"%%BRL_T_DIR%%"},
      {L"x %BRL_T_DIR% y % z", L"x C:\\Temp y % z"},
      // Windows looks names up without regard to case, Linux as they are.
      {L"%brl_t_dir%", kWindows ? L"C:\\Temp" : L""},
  };
  for (const Case& c : cases) EXPECT_EQ(Tamlib::ExpandEnvironmentVariables(c.text), c.expected) << c.text;
  EXPECT_EQ(Tamlib::GetEnvironmentVariable(L"BRL_T_DIR"), L"C:\\Temp");
  // An undefined variable reads as empty text and does not raise an error.
  EXPECT_EQ(Tamlib::GetEnvironmentVariable(L"BRL_T_UNDEFINED"), L"");
}

// ---------------------------------------------------------------- shell commands

TEST(ShellCommandTest, SplitsFileFromParameters) {
  // A quoted file ends at its closing quote, any other at the first space, so the unquoted "C:\My
  // Files\a.txt" is cut after "C:\My". The rest is passed on untouched, double spaces included.
  // "app.exe " has parameters that are empty, while "readme.txt" has none at all.
  struct Case {
    const wchar_t* command;
    const wchar_t* file;
    const wchar_t* parameters;  // null: none
  } cases[] = {
      {L"\"C:\\Program Files\\App\\app.exe\" /s", L"C:\\Program Files\\App\\app.exe", L"/s"},
      {L"readme.txt", L"readme.txt", nullptr},
      {L"C:\\My Files\\a.txt", L"C:\\My", L"Files\\a.txt"},
      {L"\"C:\\My Files\\a.txt\"", L"C:\\My Files\\a.txt", nullptr},
      {L"setup.exe /q  /norestart", L"setup.exe", L"/q  /norestart"},
      {L"\"a b\" \"c d\" e", L"a b", L"\"c d\" e"},
      {L"\"\"", L"", nullptr},
      {L"app.exe ", L"app.exe", L""},
  };
  for (const Case& c : cases) {
    Tamlib::ShellCommand split = Tamlib::SplitShellCommand(c.command);
    EXPECT_EQ(split.file, c.file) << c.command;
    // The flag is what separates absent parameters from empty ones, since the text is empty in
    // both cases.
    EXPECT_EQ(split.has_parameters, c.parameters != nullptr) << c.command;
    EXPECT_EQ(split.parameters, c.parameters ? c.parameters : L"") << c.command;
  }
}

TEST(ShellCommandTest, EmptyOrMissingFilesFail) {
  UnsetEnv("BRL_T_UNDEFINED");
  EXPECT_EQ(ErrorOf([] { Tamlib::ShellExecuteCommand(L""); }), L"Missing command");
  // The text is not empty until the variable is expanded, so the check for a missing command has
  // to come after the expansion.
  EXPECT_EQ(ErrorOf([] { Tamlib::ShellExecuteCommand(L"%BRL_T_UNDEFINED%"); }), L"Missing command");

  ScratchDir folder;
  SetEnv("BRL_T_FOLDER", folder.path().string());
  const std::wstring missing = Native(folder / "missing.txt");
  // Starts at a value the call would not give, so that the 2 (file not found) below proves the
  // result is filled in even though the call throws.
  int32_t result = -1;
  // The message quotes the command after expansion, with the real folder in place of the variable.
  EXPECT_EQ(ErrorOf([&] { Tamlib::ShellExecuteCommand(L"\"%BRL_T_FOLDER%/missing.txt\" /x", &result); }),
            Tamlib::FormatSystemError(2, L"Error running \"" + Tamlib::ToWide(folder.path().string()) +
                                             L"/missing.txt\" /x"));
  EXPECT_EQ(result, 2);
}

TEST(ShellCommandTest, RunsAProgramWithItsParameters) {
  ScratchDir folder;
  const fs::path out = folder / "args.bin";
  int32_t result = -1;
  // The result of 0 reports only that the program was started; its output has to be waited for. "a
  // b" must arrive as one argument.
  Tamlib::ShellExecuteCommand(L"\"" + HelperPath() + L"\" args \"" + Native(out) + L"\" \"a b\" c", &result);
  EXPECT_EQ(result, 0);
  ASSERT_TRUE(WaitForFile(out));
  EXPECT_EQ(ReadArguments(out), (std::vector<std::wstring>{L"a b", L"c"}));
}

#ifndef _WIN32
// Documents go to the opener; BRANTLOW_SHELL_OPEN stands in for xdg-open.
TEST(ShellCommandTest, OpensDocumentsWithTheOpener) {
  ScratchDir folder;
  const fs::path opener = folder / "opener.sh", out = folder / "opened.txt", document = folder / "read me.txt";
  // The script writes its first argument to a file. The document's name contains a space, so a
  // path split on the way would show up as a shortened name.
  test_support::WriteText(opener, "#!/bin/sh\nprintf '%s' \"$1\" > '" + out.string() + "'\n");
  fs::permissions(opener, fs::perms::owner_all);
  test_support::WriteText(document, "text");
  SetEnv("BRANTLOW_SHELL_OPEN", opener.string());
  int32_t result = -1;
  Tamlib::ShellExecuteCommand(L"\"" + Native(document) + L"\" ignored", &result);
  EXPECT_EQ(result, 0);
  ASSERT_TRUE(WaitForFile(out));
  EXPECT_EQ(ReadText(out), document.string());

  // A document with execute bits (as copied from Windows media) is still a document.
  const fs::path notes = folder / "notes.txt";
  test_support::WriteText(notes, "text");
  fs::permissions(notes, fs::perms::owner_all);
  // Removed so that WaitForFile waits for the second opening and does not find the output of the
  // first.
  fs::remove(out);
  Tamlib::ShellExecuteCommand(Native(folder.path()) + L"\\notes.txt", &result);  // "\" separates, too
  EXPECT_EQ(result, 0);
  ASSERT_TRUE(WaitForFile(out));
  EXPECT_EQ(ReadText(out), notes.string());

  SetEnv("BRANTLOW_SHELL_OPEN", (folder / "no-opener").string());
  // With the opener missing, the document has nothing to open it: code 31, which is 0x1f in the
  // message. Only the first ten characters, the code itself, are compared.
  EXPECT_EQ(ErrorOf([&] { Tamlib::ShellExecuteCommand(Native(folder / "opened.txt"), &result); }).value_or(L"")
                .substr(0, 10),
            L"0x8007001f");
  EXPECT_EQ(result, 31);
  // Cleared so that tests later in this process do not inherit the missing opener.
  UnsetEnv("BRANTLOW_SHELL_OPEN");
}
#endif

// ---------------------------------------------------------------- processes

TEST(ProcessTest, RunAndWaitReturnsTheFullExitCode) {
  // An ordinary Unix exit status keeps only the low eight bits, where 3010 would come back as 194
  // and 1603 as 67. The installer codes and the two 32-bit values therefore need a way to the
  // parent that keeps all bits.
  for (uint32_t code : {0u, 1u, 255u, 1603u, 3010u, 0xC0000005u, 0xFFFFFFFFu})
    EXPECT_EQ(Tamlib::RunAndWait(Helper(L"exit " + std::to_wstring(code))), code) << code;
  // Paths put together with "\" name the same program on both builds.
  std::wstring backslashed = HelperPath();
  // Replaces just the last separator, so on Linux the path mixes both kinds. On Windows it changes
  // nothing.
  backslashed[backslashed.find_last_of(L"/\\")] = L'\\';
  EXPECT_EQ(Tamlib::RunAndWait(Tamlib::QuoteProgramName(backslashed) + L" exit 7"), 7u);
}

TEST(ProcessTest, PassesArgumentsAsTheWindowsRulesSplitThem) {
  ScratchDir folder;
  const fs::path out = folder / "args.bin";
  SetEnv("BRL_T_WORD", "expanded");
  // Two backslashes before a quote give one backslash and leave the quote its meaning, so c\\"d e"
  // becomes c\d e. One backslash before a quote makes it a literal quote, and a backslash anywhere
  // else stands for itself. Quotes in the middle of a word vanish, and a lone pair is an empty
  // argument.
  struct Case {
    const wchar_t* arguments;
    std::vector<std::wstring> expected;
  } cases[] = {
      {L"\"name\":\"value\" /q", {L"name:value", L"/q"}},
      {L"\"a b\" c\\\\\"d e\" \"\" f\\\"g", {L"a b", L"c\\d e", L"", L"f\"g"}},
      {L"trail\\ \"x\\\\\" %BRL_T_WORD%", {L"trail\\", L"x\\", L"expanded"}},
  };
  for (const Case& c : cases) {
    // Removed so that a helper that wrote nothing cannot pass with the previous case's arguments.
    fs::remove(out);
    EXPECT_EQ(Tamlib::RunAndWait(Helper(L"args \"" + Native(out) + L"\" " + c.arguments)), 0u);
    EXPECT_EQ(ReadArguments(out), c.expected) << c.arguments;
  }
  // What JoinArguments writes arrives unchanged.
  const std::vector<std::wstring> arguments{L"", L"a b", L"q\"uote", L"\\\\server\\share\\", L"tab\there", L"\"\""};
  fs::remove(out);
  // The list holds the awkward forms: empty text, blanks and tabs, quotes, and a path ending in a
  // backslash, which would swallow the closing quote if it were not doubled.
  EXPECT_EQ(Tamlib::RunAndWait(Helper(L"args \"" + Native(out) + L"\" " + Tamlib::JoinArguments(arguments))), 0u);
  EXPECT_EQ(ReadArguments(out), arguments);
}

TEST(ProcessTest, FindsTheProgramAsCreateProcessDoes) {
  ScratchDir folder;
  // The spaces give the unquoted line several readings: ".../dir", ".../dir with", and then the
  // full path, which is the first that names a program.
  fs::create_directories(folder / "dir with space");
  const fs::path helper = folder / "dir with space" / fs::path(HelperPath()).filename();
  fs::copy_file(fs::path(HelperPath()), helper);
  // Unquoted, the shorter names are tried first; the child gets what follows
  // the name it was found by.
  EXPECT_EQ(Tamlib::RunAndWait(Native(helper) + L" exit 7"), 7u);
  // What follows the closing quote of the name belongs to the name.
  EXPECT_EQ(Tamlib::RunAndWait(L"\"" + HelperPath() + L"\"x exit 7"), 7u);
}

TEST(ProcessTest, ProgramCommandLineIsTheLineItWasStartedWith) {
  ScratchDir folder;
  const fs::path out = folder / "line.txt";
  // Unquoted program: on Linux the line is rebuilt from argv, on Windows it is the original.
  const std::wstring line = HelperPath() + L" cmdline " + Tamlib::QuoteArgument(Native(out)) + L" \"a b\" /q";
  EXPECT_EQ(Tamlib::RunAndWait(line), 0u);
  // On Linux this holds only if the rebuilt line has quotes exactly where the original had them:
  // around "a b", but not around /q or the program's path. A build folder with a space in its name
  // would break the match.
  EXPECT_EQ(Tamlib::ToWide(ReadText(out), Tamlib::CodePage::Utf8), line);
}

TEST(ProcessTest, AProgramThatCannotStartFailsWithTheCommand) {
  SetEnv("BRL_T_WORD", "expanded");
  // Code 2 is file not found. The message shows the variable already expanded, so it names the
  // command that was really tried.
  EXPECT_EQ(ErrorOf([] { Tamlib::StartProcess(L"brl-no-such-program %BRL_T_WORD% /x"); }),
            Tamlib::FormatSystemError(2, L"CreateProcessW: brl-no-such-program expanded /x"));
  Tamlib::Process process;
  // Only the fact that it fails is checked here, not the text. The record passed in must stay
  // empty afterwards.
  EXPECT_TRUE(ErrorOf([&] { Tamlib::StartProcess(L"", &process); }).has_value());
  EXPECT_FALSE(process.Valid());
#ifndef _WIN32
  ScratchDir folder;
  // The file exists but has no execute permission. That must be reported as access denied, code 5,
  // and not as a missing file.
  test_support::WriteText(folder / "plain", "#!/bin/sh\n");
  const std::wstring plain = Native(folder / "plain");
  EXPECT_EQ(ErrorOf([&] { Tamlib::RunAndWait(plain); }),
            L"0x80070005 - CreateProcessW: " + plain + L": Access is denied.");
#endif
}

TEST(ProcessTest, KeepsItsExitCodeAfterTheEnd) {
  // A record that was never filled answers the harmless questions with false and 0, but asking it
  // for an exit code or waiting on it fails. Code 6 is an invalid handle.
  Tamlib::Process none;
  EXPECT_FALSE(none.Valid());
  EXPECT_FALSE(none.Running());
  EXPECT_EQ(none.Id(), 0u);
  EXPECT_EQ(ErrorOf([&] { none.ExitCode(); }), Tamlib::FormatSystemError(6, L"GetExitCodeProcess"));
  EXPECT_TRUE(ErrorOf([&] { none.Wait(); }).has_value());

  Tamlib::Process process;
  // Half a second leaves room for the checks on a running process before Wait sees it end.
  Tamlib::StartProcess(Helper(L"sleep 500"), &process);
  ASSERT_TRUE(process.Valid());
  EXPECT_NE(process.Id(), 0u);
  EXPECT_NE(process.Id(), Tamlib::CurrentProcessId());
  EXPECT_TRUE(process.Running());
  // As on Windows, asking early is not an error; the answer is the placeholder 259 until the
  // process has ended.
  EXPECT_EQ(process.ExitCode(), 259u);  // STILL_ACTIVE
  EXPECT_EQ(process.Wait(), 0u);
  EXPECT_FALSE(process.Running());

  Tamlib::StartProcess(Helper(L"exit 3010"), &process);  // replaces the ended one
  // Moving hands over the child as well: the source becomes invalid, and the new owner can still
  // wait for it.
  Tamlib::Process moved = std::move(process);
  EXPECT_FALSE(process.Valid());
  EXPECT_EQ(moved.Wait(), 3010u);
  // Unix gives out a child's status just once, so the code has to be kept in the record for later
  // questions.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(moved.ExitCode(), 3010u);
}

// A child that reports its code after nobody waits for it any more still ends normally.
TEST(ProcessTest, AChildOutlivingItsRecordEndsNormally) {
  ScratchDir folder;
  const fs::path out = folder / "done.txt";
  // No record is passed, so nothing in this process follows the child. The word in the file shows
  // that it got to its end all the same.
  Tamlib::StartProcess(Helper(L"late 300 3010 \"" + Native(out) + L"\""));
  ASSERT_TRUE(WaitForFile(out));
  EXPECT_EQ(ReadText(out), "done");
}

// With SIGTERM, number 15, the expected code on Linux is 143.
TEST(ProcessTest, ASignalledChildReportsASignalCode) {
  // Linux: 128 + the signal number, as shells report it; Windows: the C runtime's code.
  EXPECT_EQ(Tamlib::RunAndWait(Helper(L"raise " + std::to_wstring(SIGTERM))),
            kWindows ? 3u : 128u + SIGTERM);
}

#ifndef _WIN32
// The children of this test program, with their states ("Z" for a zombie).
std::vector<std::string> Children() {
  // Reads /proc rather than calling waitpid, which would itself collect the zombies the test is
  // looking for.
  std::vector<std::string> children;
  const std::string self = std::to_string(Tamlib::CurrentProcessId());
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string stat = ReadText(entry.path() / "stat");
    // The program name stands in parentheses and may hold blanks or parentheses itself, so the
    // search runs from the back. "45 (a b) S 12 ..." leaves "S 12 ...", with the state in field 0
    // and the parent in field 1.
    size_t close = stat.rfind(')');
    // Skips entries without a usable stat file: those that are not processes, and processes that
    // ended since the folder was listed.
    if (close == std::string::npos || close + 4 >= stat.size()) continue;
    // After "pid (name) ": the state and the parent's id.
    std::vector<std::string> fields = Tamlib::Split(stat.substr(close + 2), " ");
    if (fields.size() > 1 && fields[1] == self) children.push_back(entry.path().filename().string() + " " + fields[0]);
  }
  return children;
}

TEST(ProcessTest, LeavesNoZombieBehind) {
  {
    Tamlib::Process running, ended;
    Tamlib::StartProcess(Helper(L"sleep 300"), &running);
    Tamlib::StartProcess(Helper(L"exit 0"), &ended);
    // Gives the second child time to end, so that the two records are dropped in different states:
    // one child finished but never waited for, the other still running.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }  // one ends unasked, the other is still running
  Tamlib::StartProcess(Helper(L"sleep 100"));  // no record: closed at once
  // Every child ends within a second; a zombie would stay for good.
  std::vector<std::string> children = Children();
  // Running children are listed too, so the list must first drain. After about ten seconds
  // whatever is left counts as a failure, and the comparison below prints it with its state.
  for (int i = 0; i < 200 && !children.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    children = Children();
  }
  EXPECT_EQ(children, std::vector<std::string>{});
}
#endif

// ---------------------------------------------------------------- elevation

TEST(ElevationTest, AnswersWithoutFailing) {
  // The answers depend on the account and machine running the test, so only the relation between
  // them is checked, not their values.
  bool admin = Tamlib::IsRunAsAdmin();
  bool in_group = Tamlib::IsUserInAdminGroup();
  EXPECT_TRUE(!admin || in_group);  // an elevated user is in the group
  EXPECT_TRUE(Tamlib::IsElevationSupported() || !kWindows);  // Wine reports Windows 7
}

#ifndef _WIN32
TEST(ElevationTest, FollowsTheMachineProfile) {
  ScratchDir folder;
  const fs::path profile = folder / "machine.txt";
  SetEnv("BRANTLOW_MACHINE", profile.string());
  // The profile is rewritten for each case under the same path, so the answers must come from the
  // file as it is now and not from an earlier reading. Version 5.1 is Windows XP, which has no
  // elevation; 6.1 and 10.0 have it.
  struct Case {
    const char* profile;
    bool supported, admin;
  } cases[] = {
      {"os_version = 6.1\nadmin = 1\n", true, true},
      {"os_version = 5.1\nadmin = 0\n", false, false},
      {"os_version = 10.0\nadmin = 0\n", true, false},
  };
  for (const Case& c : cases) {
    test_support::WriteText(profile, c.profile);
    EXPECT_EQ(Tamlib::IsElevationSupported(), c.supported) << c.profile;
    EXPECT_EQ(Tamlib::IsRunAsAdmin(), c.admin) << c.profile;
    EXPECT_EQ(Tamlib::IsUserInAdminGroup(), c.admin) << c.profile;
  }
  test_support::WriteText(profile, "os_version = \n");  // unreadable: no elevation
  EXPECT_FALSE(Tamlib::IsElevationSupported());
  // Cleared because the file goes away with the scratch folder, and later tests should not be
  // pointed at it.
  UnsetEnv("BRANTLOW_MACHINE");
}
#endif

// ---------------------------------------------------------------- GUIDs

TEST(GuidTest, TextFormRoundTripsInUpperCase) {
  // The first three fields are numbers and data4 is a row of bytes: its first two form the group
  // "0123" and the other six the last group.
  const Tamlib::Guid guid{0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
  EXPECT_EQ(Tamlib::GuidToText(guid), L"{01234567-89AB-CDEF-0123-456789ABCDEF}");
  EXPECT_EQ(Tamlib::TextToGuid(L"{01234567-89ab-cdef-0123-456789abcdef}"), guid);
  EXPECT_EQ(Tamlib::TextToGuid(L"{01234567-89AB-CDEF-0123-456789ABCDEF}"), guid);

  const std::wstring fresh = Tamlib::NewGuidText();
  ASSERT_TRUE(Tamlib::IsGuidText(fresh)) << fresh;
  // Converting there and back must give the same text, which holds only if new GUIDs are written
  // in upper case like GuidToText does it.
  EXPECT_EQ(Tamlib::GuidToText(Tamlib::TextToGuid(fresh)), fresh);
  EXPECT_EQ(fresh.find_first_of(L"abcdef"), std::wstring::npos) << fresh;
  // Index 15 is the first digit of the third group: the brace, eight digits, a hyphen, four digits
  // and another hyphen take up 0 to 14.
  EXPECT_EQ(fresh[15], L'4') << fresh;  // a random (version 4) GUID
  EXPECT_NE(Tamlib::NewGuidText(), fresh);
}

struct GuidCase {
  const wchar_t* text;
  bool guid;
};
// Most of the rejected texts differ from a valid one in a single point: a missing brace, a
// trailing blank, a G among the hex digits, round brackets. The one with the moved hyphen still
// has the right length of 38, so checking length and digits alone would let it through.
const GuidCase kGuidCases[] = {
    {L"{6F9E66FF-7A7E-4A53-9E64-2E1A2E3C8B11}", true},
    {L"{6f9e66ff-7a7e-4a53-9e64-2e1a2e3c8b11}", true},
    {L"C:\\Temp\\setup.msi", false},
    {L"", false},
    {L"6F9E66FF-7A7E-4A53-9E64-2E1A2E3C8B11", false},
    {L"{6F9E66FF-7A7E-4A53-9E64-2E1A2E3C8B11", false},
    {L"{6F9E66FF-7A7E-4A53-9E64-2E1A2E3C8B11} ", false},
    {L"{6F9E66FF 7A7E-4A53-9E64-2E1A2E3C8B11}", false},
    {L"{6F9E66FG-7A7E-4A53-9E64-2E1A2E3C8B11}", false},
    {L"{6F9E66FF-7A7E-4A53-9E642E1A-2E3C8B11}", false},
    {L"(6F9E66FF-7A7E-4A53-9E64-2E1A2E3C8B11)", false},
    {L"{6F9E66FF-7A7E-4A53-9E64-2E1A2E3C8B1 }", false},
    {L"C:\\Program Files\\Vendor\\pkg-setup1.msi", false},  // 38 characters, like a GUID
};

TEST(GuidTest, RecognisesOnlyTheBracedForm) {
  for (const GuidCase& c : kGuidCases) EXPECT_EQ(Tamlib::IsGuidText(c.text), c.guid) << c.text;
}

#ifdef _WIN32
// The portable parser answers what IIDFromString answers.
TEST(GuidTest, ParsesAsIIDFromString) {
  for (const GuidCase& c : kGuidCases) {
    const wchar_t* text = c.text;
    // Zeroed, so that a failed parse leaves defined contents.
    IID iid{};
    // The cast is needed because the parameter is declared as a pointer to non-const text,
    // although it is an input.
    HRESULT expected = IIDFromString(const_cast<LPOLESTR>(text), &iid);
    EXPECT_EQ(Tamlib::IsGuidText(text), expected == S_OK) << text;
    // Success must give the same fields, and failure the same code, so the portable parser is also
    // held to the way Windows tells its errors apart.
    if (expected == S_OK) {
      Tamlib::Guid guid = Tamlib::TextToGuid(text);
      EXPECT_EQ(guid.data1, iid.Data1) << text;
      EXPECT_EQ(guid.data2, iid.Data2) << text;
      EXPECT_EQ(guid.data3, iid.Data3) << text;
      EXPECT_EQ(0, std::memcmp(guid.data4.data(), iid.Data4, 8)) << text;
      // 38 characters and the terminating zero; StringFromGUID2 counts the zero in its result,
      // hence 39 again below.
      wchar_t written[39];
      ASSERT_EQ(StringFromGUID2(iid, written, 39), 39);
      EXPECT_EQ(Tamlib::GuidToText(guid), written) << text;
    } else {
      EXPECT_EQ(ErrorOf([&] { Tamlib::TextToGuid(text); }),
                Tamlib::FormatSystemError(static_cast<int32_t>(expected), L"Error in ::IIDFromString"))
          << text;
    }
  }
}
#endif

TEST(GuidTest, TextToGuidFailsWithTheParserCode) {
  // The code depends on the kind of mistake. A text of the wrong length is an invalid argument,
  // 0x80070057, while the 38 characters of the second path pass as far as length goes and fail as
  // a malformed GUID, 0x800401F4.
  EXPECT_EQ(ErrorOf([] { Tamlib::TextToGuid(L"C:\\Temp\\setup.msi"); }),
            Tamlib::FormatSystemError(static_cast<int32_t>(0x80070057), L"Error in ::IIDFromString"));
  EXPECT_EQ(ErrorOf([] { Tamlib::TextToGuid(L"C:\\Program Files\\Vendor\\pkg-setup1.msi"); }),
            Tamlib::FormatSystemError(static_cast<int32_t>(0x800401F4), L"Error in ::IIDFromString"));
  // The wording is checked only off Windows.
  if (!kWindows) {
    EXPECT_EQ(Tamlib::SystemMessageText(static_cast<int32_t>(0x800401F4)), L"Invalid interface string");
  }
}

}  // namespace
