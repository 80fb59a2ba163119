// The run's session and the three passes of variable expansion.
#include <gtest/gtest.h>

#include "base/session.h"
#include "base/variables.h"
#include "base/session.h"
#include "tamlib/files.h"
#include "tamlib/guid.h"
#include "tamlib/log.h"
#include "tamlib/native_path.h"
#include "tamlib/process.h"
#include "tamlib/strings.h"
#include "test_support.h"

using namespace Brantlow;
using test_support::ErrorOf;

namespace {

// A hermetic run: own temporary folder, machine profile and registry store.
class SessionTest : public testing::Test {
 protected:
  SessionTest() {
    test_support::UnsetEnv("BRL_TEST_UNSET");
    // An x64 machine: a 32-bit setup's default view of HKLM\SOFTWARE is Wow6432Node.
    Machine("os_version = 6.1\nprocessor = x64\n");
    test_support::WriteText(folder_ / "registry.reg",
                          "Windows Registry Editor Version 5.00\r\n\r\n"
                          "[HKEY_CURRENT_USER\\Brl]\r\n"
                          "@=\"key default\"\r\n"
                          "\r\n"
                          "[HKEY_CURRENT_USER\\Brl\\Sub]\r\n"
                          "@=\"sub default\"\r\n"
                          "\"Text\"=\"hello #GUID\"\r\n"
                          "\"Number\"=dword:ffffffff\r\n"
                          "\"List\"=hex(7):61,00,00,00,62,00,63,00,00,00,00,00\r\n"
                          "\"Expand\"=hex(2):25,00,78,00,25,00,00,00\r\n"
                          "\"Binary\"=hex:01,02\r\n"
                          "\r\n"
                          "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brl]\r\n"
                          "\"Bits\"=\"sixty-four\"\r\n"
                          "\r\n"
                          "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Brl]\r\n"
                          "\"Bits\"=\"thirty-two\"\r\n");
    log_->SetLogFile((folder_ / "run.log").wstring());
  }
  void Machine(const std::string& profile) { test_support::WriteText(folder_ / "machine.txt", profile); }
  std::wstring Guid() { return session_->guid; }

  test_support::ScratchDir folder_;
  // The run's folder (#CABPATH) must be made inside the test's own folder.
  test_support::ScopedEnv tmpdir_{"TMPDIR", folder_.path().string()};
  test_support::ScopedEnv tmp_{"TMP", folder_.path().string()};
  test_support::ScopedEnv temp_{"TEMP", folder_.path().string()};
  test_support::ScopedEnv machine_{"BRANTLOW_MACHINE", (folder_ / "machine.txt").string()};
  test_support::ScopedEnv registry_{"BRANTLOW_REGISTRY", (folder_ / "registry.reg").string()};
  test_support::ScopedEnv word_{"BRL_TEST_WORD", "word"};
  test_support::ScopedEnv nested_{"BRL_TEST_NESTED", "#GUID%BRL_TEST_WORD%"};
  test_support::ProcessWideScope<Tamlib::InstallerLog> log_;
  test_support::ProcessWideScope<InstallerSession> session_;
};

}  // namespace

TEST_F(SessionTest, NewSessionHasAGuidAndNothingElse) {
  EXPECT_TRUE(Tamlib::IsGuidText(session_->guid));
  EXPECT_EQ(session_->lcid, 0);
  EXPECT_TRUE(session_->temp_directory.empty());
  EXPECT_TRUE(session_->cab_path.empty());
  std::wstring first = session_->guid;
  session_->NewGuid();
  EXPECT_NE(session_->guid, first);
  std::string log = test_support::ReadText(folder_ / "run.log");
  EXPECT_NE(log.find("\tCreateGuid: " + Tamlib::ToAnsi(session_->guid) + "\r\n"), std::string::npos) << log;
}

TEST_F(SessionTest, EnvironmentAndHashVariables) {
  const std::wstring temp = Tamlib::TemporaryDirectory();
  struct Case {
    std::wstring text, expanded;
  } cases[] = {
      {L"", L""},
      {L"plain", L"plain"},
      {L"#TEMPPATH\\#GUID.log", temp + L"\\" + Guid() + L".log"},
      {L"100%%", L"100%%"},
      {L"a%BRL_TEST_UNSET%b", L"ab"},
      {L"50% off", L"50% off"},
      {L"%BRL_TEST_WORD%-%BRL_TEST_WORD%", L"word-word"},
      // The first pass's value is seen by the later passes, but not by itself again.
      {L"%BRL_TEST_NESTED%", Guid() + L"%BRL_TEST_WORD%"},
      {L"Setup#1", L"Setup#1"},
      {L"#", L"#"},
      {L"##GUID#", L"#" + Guid() + L"#"},
      {L"#GUID#GUID", Guid() + Guid()},
      {L"#APPPATH", Tamlib::ModuleDirectory()},
      {L"#SYSTEMPATH|#WINDOWSPATH|#SYSTEMWINDOWSPATH",
       Tamlib::SystemDirectory() + L"|" + Tamlib::WindowsDirectory() + L"|" + Tamlib::SystemWindowsDirectory()},
      {L"pid #PID.", L"pid " + std::to_wstring(Tamlib::CurrentProcessId()) + L"."},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandVariables(c.text), c.expanded) << Tamlib::ToAnsi(c.text);
  EXPECT_TRUE(session_->temp_directory.empty());  // none of these made the run's folder
}

TEST_F(SessionTest, InvalidHashVariables) {
  struct Case {
    std::wstring text, message;
  } cases[] = {
      {L"x #tempPath y", L"Invalid variable #tempPath in 'x #tempPath y'"},
      {L"#TEMPPATHX", L"Invalid variable #TEMPPATHX in '#TEMPPATHX'"},
      {L"#GUID #guid", L"Invalid variable #guid in '#GUID #guid'"},
      // The message quotes the text as the pass received it, after the environment pass.
      {L"%BRL_TEST_WORD%#Nope", L"Invalid variable #Nope in 'word#Nope'"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ErrorOf([&] { ExpandVariables(c.text); }), c.message) << Tamlib::ToAnsi(c.text);
}

TEST_F(SessionTest, CabPathFallsBackToTheRunsTemporaryFolder) {
  std::wstring expected = Tamlib::DirectoryCombine(Tamlib::TemporaryDirectory(), Guid());
  EXPECT_TRUE(session_->TempDirectoryIfCreated().empty());
  EXPECT_EQ(ExpandVariables(L"#CABPATH"), expected);
  EXPECT_TRUE(Tamlib::DirectoryExists(expected));
  session_->NewGuid();  // the folder stays fixed by its first use
  EXPECT_EQ(ExpandVariables(L"#CABPATH"), expected);
  EXPECT_EQ(session_->TempDirectoryIfCreated(), expected);
  // The value comes with the system's separators (Linux: "/" only); the text
  // around it stays as written.
  session_->cab_path = L"C:\\payload";
  EXPECT_EQ(ExpandVariables(L"#CABPATH\\x"), Tamlib::NativeSeparators(L"C:\\payload") + L"\\x");
}

// The run's folder is new, made for this run alone; at the end it goes only
// when the run left it empty.
TEST_F(SessionTest, RunFolderIsNewAndGoesAtTheEndWhenEmpty) {
  struct Case {
    bool leave_a_file;
    bool remains;
  } cases[] = {{false, false}, {true, true}};
  for (const Case& c : cases) {
    std::wstring folder;
    {
      InstallerSession session;
      folder = session.GetTempDirectory();
      if (c.leave_a_file) test_support::WriteText(std::filesystem::path(folder) / "kept.txt", "x");
    }
    EXPECT_EQ(Tamlib::DirectoryExists(folder), c.remains) << c.leave_a_file;
  }
  // A folder of the run's name that is there already is not taken over.
  InstallerSession session;
  Tamlib::DirectoryCreate(Tamlib::DirectoryCombine(Tamlib::TemporaryDirectory(), session.guid));
  EXPECT_NE(ErrorOf([&] { session.GetTempDirectory(); }), std::nullopt);
  EXPECT_TRUE(session.TempDirectoryIfCreated().empty());
}

#ifndef _WIN32  // the registry store file is the Linux stand-in's

TEST_F(SessionTest, RegistryReferences) {
  struct Case {
    std::wstring text, expanded;
  } cases[] = {
      {L"[@[HKEY_CURRENT_USER\\Brl\\Sub\\Text]]", L"[hello #GUID]"},  // not expanded again
      {L"@[HKEY_CURRENT_USER\\Brl\\Sub\\Number]", L"4294967295"},
      {L"@[HKEY_CURRENT_USER\\Brl\\Sub\\List]", L"a,bc"},
      {L"@[HKEY_CURRENT_USER\\Brl]", L"key default"},  // one piece: a key's default value
      {L"@[HKEY_CURRENT_USER\\Brl\\Sub\\]", L"sub default"},
      {L"@[HKEY_CURRENT_USER\\Brl\\Sub\\Missing,none]", L"none"},
      {L"@[HKEY_LOCAL_MACHINE\\SOFTWARE\\Nothing\\Missing,]", L""},
      {L"@[HKEY_CURRENT_USER\\Brl\\Sub\\Text,unused]", L"hello #GUID"},
      {L"@[HKEY_LOCAL_MACHINE\\SOFTWARE\\Nothing\\Missing,a,b]", L"a,b"},
      {L"@[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brl\\Bits]", L"thirty-two"},
      {L"@[HKEY_LOCAL_MACHINE:WOW64_32\\SOFTWARE\\Brl\\Bits]", L"thirty-two"},
      {L"@[HKEY_LOCAL_MACHINE:WOW64_64\\SOFTWARE\\Brl\\Bits]/@[HKEY_LOCAL_MACHINE:WOW64_64\\SOFTWARE\\Brl\\Bits]",
       L"sixty-four/sixty-four"},
      {L"keep @[] and @[unterminated", L"keep @[] and @[unterminated"},
      // A registry reference built by the environment pass is read.
      {L"@[HKEY_CURRENT_USER\\Brl\\Sub\\%BRL_TEST_UNSET%Text]", L"hello #GUID"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandVariables(c.text), c.expanded) << Tamlib::ToAnsi(c.text);
}

TEST_F(SessionTest, InvalidRegistryReferences) {
  struct Case {
    std::wstring text, message;
  } cases[] = {
      {L"x@[HKEY_LOCAL_MACHINE]", L"Invalid registry path 'HKEY_LOCAL_MACHINE' in 'x@[HKEY_LOCAL_MACHINE]'"},
      {L"@[HKEY_LOCAL_MACHINE,def]", L"Invalid registry path 'HKEY_LOCAL_MACHINE,def' in '@[HKEY_LOCAL_MACHINE,def]'"},
      {L"@[HKEY_LOCAL_MACHINE:WOW64\\SOFTWARE\\Brl\\Sub\\Text]",
       L"Invalid WOW option 'WOW64' in '@[HKEY_LOCAL_MACHINE:WOW64\\SOFTWARE\\Brl\\Sub\\Text]'"},
      {L"@[HKEY_CURRENT_USER\\Brl\\Sub\\Expand]",
       L"Registry value 'HKEY_CURRENT_USER\\Brl\\Sub\\Expand' is of unsupported type 2"},
      {L"@[HKEY_CURRENT_USER\\Brl\\Sub\\Binary]",
       L"Registry value 'HKEY_CURRENT_USER\\Brl\\Sub\\Binary' is of unsupported type 3"},
      {L"@[HKLM\\SOFTWARE\\Brl\\Sub\\Text]", L"Unknown HKEY: HKLM"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ErrorOf([&] { ExpandVariables(c.text); }), c.message) << Tamlib::ToAnsi(c.text);
  // A missing value without a default fails with the registry's own error.
  EXPECT_TRUE(ErrorOf([] { ExpandVariables(L"@[HKEY_CURRENT_USER\\Brl\\Sub\\Missing]"); }));
}

TEST_F(SessionTest, WowOptionIsIgnoredBeforeWindowsXp) {
  Machine("os_version = 5.0\nos_service_pack = 4.0\nprocessor = x64\n");
  EXPECT_EQ(ExpandVariables(L"@[HKEY_LOCAL_MACHINE:anything\\SOFTWARE\\Brl\\Bits]"), L"thirty-two");
  Machine("os_version = 5.1\nos_service_pack = 0.0\nprocessor = x64\n");
  EXPECT_EQ(ErrorOf([] { ExpandVariables(L"@[HKEY_LOCAL_MACHINE:anything\\SOFTWARE\\Brl\\Bits]"); }),
            L"Invalid WOW option 'anything' in '@[HKEY_LOCAL_MACHINE:anything\\SOFTWARE\\Brl\\Bits]'");
}

#endif
