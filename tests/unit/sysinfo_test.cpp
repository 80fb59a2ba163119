// Operating system, processor and locale: the decision table and names on
// both builds; on Linux also the machine profile that stands in for Windows.
#include <gtest/gtest.h>

#include <filesystem>

#include "tamlib/files.h"
#include "tamlib/sysinfo.h"
#include "test_support.h"
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include "tamlib/posix/machine_profile.h"
#endif

namespace {

using test_support::ErrorOf;
using Tamlib::OsVersionInfo;

// Builds version records by hand and runs them through the decision function, so the table of
// codes and names is checked without the systems it describes; processor names, LCID types and the
// running system follow. Off Windows, a fixture points two environment variables at a profile and
// a registry file in a scratch folder, and the same public functions are asked again to show that
// their answers come from those files. A test must write its profile before its first query.
// Several tests rewrite a file between queries and expect the next call to see the new text, so
// nothing read from it may be kept for the life of the process.
OsVersionInfo Nt(uint32_t major, uint32_t minor, uint32_t sp = 0, uint32_t type = 1, bool r2 = false,
                 const wchar_t* csd = L"") {
  OsVersionInfo info;
  info.major = major;
  info.minor = minor;
  info.sp_major = sp;
  info.product_type = type;
  info.server_r2 = r2;
  info.csd = csd;
  return info;
}

// Clearing nt is what separates the two families that share major version 4: 4.0 is Windows NT 4
// with the flag and Windows 95 without it. The service pack stays 0, so only the minor version and
// the csd text tell the releases apart.
OsVersionInfo Win9x(uint32_t minor, const wchar_t* csd) {
  OsVersionInfo info = Nt(4, minor, 0, 0, false, csd);
  info.nt = false;
  return info;
}

// Service packs above the highest known one count as that one: 5.0 with pack 7 gives 65 like pack
// 4, and 5.1 with pack 4 gives 84, named Sp3. Versions after 6.1 give 120 whatever the product
// type, so 6.3 with type 3 is also named Windows 7.
TEST(OperatingSystem, DecisionTable) {
  struct Case {
    OsVersionInfo info;
    bool hotfix;
    int32_t code;
    const wchar_t* name;
  } cases[] = {
      {Win9x(0, L""), false, 5, L"Windows 95"},
      {Win9x(0, L" B"), false, 10, L"Windows 95 OSR2"},
      {Win9x(0, L" C"), false, 10, L"Windows 95 OSR2"},
      {Win9x(10, L""), false, 15, L"Windows 98"},
      {Win9x(10, L" A "), false, 20, L"Windows 98 Second Edition"},
      {Win9x(90, L""), false, 25, L"Windows ME"},
      {Nt(4, 0, 5, 1, false, L"Service Pack 5"), true, 30, L"Windows NT 4"},
      {Nt(4, 0, 6, 1, false, L"service pack 6"), false, 35, L"Windows NT 4 Sp6"},
      {Nt(4, 0, 6, 1, false, L"Service Pack 6"), true, 40, L"Windows NT 4 Sp6a"},
      {Nt(5, 0, 0), false, 45, L"Windows 2000"},
      {Nt(5, 0, 4), false, 65, L"Windows 2000 Sp4"},
      {Nt(5, 0, 7), false, 65, L"Windows 2000 Sp4"},
      {Nt(5, 1, 0), false, 75, L"Windows XP"},
      {Nt(5, 1, 2), false, 82, L"Windows XP Sp2"},
      {Nt(5, 1, 4), false, 84, L"Windows XP Sp3"},
      // XP x64 is a 5.2 workstation: a Server 2003 code.
      {Nt(5, 2, 0, 1), false, 90, L"Windows Server 2003"},
      {Nt(5, 2, 1, 1), false, 92, L"Windows Server 2003 Sp1"},
      {Nt(5, 2, 2, 1), false, 94, L"Windows Server 2003 Sp2"},
      {Nt(5, 2, 0, 3, true), false, 91, L"Windows Server 2003 R2"},
      {Nt(5, 2, 3, 3, true), false, 95, L"Windows Server 2003 R2 Sp2"},
      {Nt(6, 0, 0), false, 100, L"Windows Vista"},
      {Nt(6, 0, 2), false, 103, L"Windows Vista Sp2"},
      {Nt(6, 0, 0, 3), false, 110, L"Windows Server 2008"},
      {Nt(6, 0, 2, 2), false, 110, L"Windows Server 2008"},
      {Nt(6, 1, 1), false, 120, L"Windows 7"},
      {Nt(6, 1, 1, 3), false, 111, L"Windows Server 2008 R2"},
      {Nt(6, 2), false, 120, L"Windows 7"},
      {Nt(6, 3, 0, 3), false, 120, L"Windows 7"},
      {Nt(10, 0), false, 120, L"Windows 7"},
  };
  for (const Case& c : cases) {
    int asked = 0;
    // The hotfix lookup is passed in as a callback, so the table runs without a registry and the
    // test can count how often the decision asks.
    const int32_t code = Tamlib::DecideOperatingSystem(c.info, [&] {
      ++asked;
      return c.hotfix;
    });
    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_EQ(Tamlib::GetOperatingSystemName(code), c.name);
    // The hotfix key matters only for NT 4 with Service Pack 6.
    EXPECT_EQ(asked, c.code == 35 || c.code == 40 ? 1 : 0) << c.name;
  }
}

// Only versions from 6.2 up fall back to the newest code; 5.3 lies between known versions and is
// refused.
TEST(OperatingSystem, UnsupportedVersionsAndCodes) {
  struct Case {
    OsVersionInfo info;
    const wchar_t* message;
  } cases[] = {
      {Nt(5, 3, 1, 1), L"Unsupported operating system, , version=5.3, sp=1.0, type=1"},
      {Nt(3, 51, 0, 1), L"Unsupported operating system, , version=3.51, sp=0.0, type=1"},
      {Win9x(20, L""), L"Unsupported operating system, , version=4.20, sp=0.0, type=0"},
  };
  // ErrorOf returns an empty optional when nothing is thrown, which equals no text, so a call that
  // wrongly succeeds fails here as well.
  for (const Case& c : cases)
    EXPECT_EQ(ErrorOf([&] { Tamlib::DecideOperatingSystem(c.info, [] { return false; }); }), c.message);
  // Codes have gaps, and the lookup takes exact values only: 101 lies between 100 and 103 for
  // Vista and is not rounded to either.
  EXPECT_EQ(ErrorOf([] { Tamlib::GetOperatingSystemName(101); }), L"Unsupported operating system, os=101");
  EXPECT_EQ(ErrorOf([] { Tamlib::GetOperatingSystemName(0); }), L"Unsupported operating system, os=0");
}

TEST(Processor, NamesAndParsing) {
  // The position in the array is the numeric value, for example 9 for x64, so an entry inserted in
  // the middle would shift the ones after it.
  const wchar_t* names[] = {L"x86", L"mips",    L"alpha", L"ppc", L"shx",         L"arm",
                            L"ia64", L"alpha64", L"msil",  L"x64", L"ia32onwin64"};
  for (int32_t value = 0; value <= 10; ++value) {
    EXPECT_EQ(Tamlib::GetProcessorArchitectureName(value), names[value]);
    EXPECT_EQ(Tamlib::ParseProcessorArchitecture(names[value]), value);
  }
  // Parsing is case-sensitive, and empty text is an error here, while an empty LCID type means the
  // user's.
  EXPECT_EQ(ErrorOf([] { Tamlib::ParseProcessorArchitecture(L"X86"); }), L"Invalid processor architecture: X86");
  EXPECT_EQ(ErrorOf([] { Tamlib::ParseProcessorArchitecture(L""); }), L"Invalid processor architecture: ");
  // 11 and -1 lie just outside the valid range of 0 to 10.
  EXPECT_EQ(ErrorOf([] { Tamlib::GetProcessorArchitectureName(11); }), L"Invalid processor architecture: 11");
  EXPECT_EQ(ErrorOf([] { Tamlib::GetProcessorArchitectureName(-1); }), L"Invalid processor architecture: -1");
}

TEST(Lcid, ParseLcidType) {
  EXPECT_EQ(Tamlib::ParseLcidType(L""), Tamlib::LcidUser);
  EXPECT_EQ(Tamlib::ParseLcidType(L"User"), Tamlib::LcidUser);
  EXPECT_EQ(Tamlib::ParseLcidType(L"System"), Tamlib::LcidSystem);
  EXPECT_EQ(Tamlib::ParseLcidType(L"UserExe"), Tamlib::LcidUserExe);
  EXPECT_EQ(ErrorOf([] { Tamlib::ParseLcidType(L"user"); }), L"Invalid LCID type: user");
}

// The running system as the platform reports it: whatever it is, it is one
// the table knows (Wine reports Windows 7 SP1 unless told otherwise).
TEST(OperatingSystem, RunningSystemIsDescribed) {
  const int32_t code = Tamlib::GetOperatingSystem();
  // The name lookup throws for a code it does not know, so reaching a non-empty name proves that
  // the code is in the table.
  EXPECT_FALSE(Tamlib::GetOperatingSystemName(code).empty());
  EXPECT_TRUE(Tamlib::StartsWith(Tamlib::GetOperatingSystemBuildText(), L"Operating system build: "));
  EXPECT_NO_THROW(Tamlib::GetProcessorArchitectureName(Tamlib::GetProcessorArchitecture()));
}

#ifdef _WIN32
// A 32-bit program on 64-bit Windows reports the machine's processor, and
// user.exe (found only by 32-bit programs there) tells a language.
TEST(Windows, NativeProcessorAndUserExeLanguage) {
  // Stays FALSE for a 64-bit program, or for a 32-bit one on 32-bit Windows, and the processor
  // check is then skipped.
  BOOL wow64 = FALSE;
  IsWow64Process(GetCurrentProcess(), &wow64);
  if (wow64) {
    EXPECT_EQ(Tamlib::GetProcessorArchitecture(), Tamlib::ProcessorX64);
  }
  if (sizeof(void*) == 4) {
    // The low ten bits of an LCID hold the primary language: 0x0407 gives 7, German. Zero would
    // mean a neutral language.
    EXPECT_NE(Tamlib::GetLcid(Tamlib::LcidUserExe) & 0x3FF, 0u);
  }
  EXPECT_NE(Tamlib::GetLcid(Tamlib::LcidUser), 0u);
  EXPECT_NE(Tamlib::GetLcid(Tamlib::LcidSystem), 0u);
}
#else
// Each test writes its own profile (and registry store) in its own folder.
class MachineProfileTest : public ::testing::Test {
 protected:
  // The profile itself is not written here, so a test has to call Profile first; a missing file is
  // an error, not an empty profile.
  void SetUp() override {
    test_support::SetEnv("BRANTLOW_MACHINE", (folder_ / "machine.profile").string());
    test_support::SetEnv("BRANTLOW_REGISTRY", (folder_ / "registry.reg").string());
    // A header without keys is a valid, empty store, so the hotfix key is absent until a test adds
    // it.
    test_support::WriteText(folder_ / "registry.reg", "REGEDIT4\r\n\r\n");
  }
  // Runs before folder_ is destroyed, so the variables never name a folder that is already gone.
  void TearDown() override {
    test_support::UnsetEnv("BRANTLOW_MACHINE");
    test_support::UnsetEnv("BRANTLOW_REGISTRY");
  }
  // Replaces the whole file, so keys of an earlier profile do not carry over.
  void Profile(const std::string& text) { test_support::WriteText(folder_ / "machine.profile", text); }
  std::wstring ProfilePath() const { return (folder_ / "machine.profile").wstring(); }

  // As a member it exists before SetUp uses it, and each test gets a new fixture and with it a new
  // folder.
  test_support::ScratchDir folder_;
};

// Keys left out keep their defaults, version 6.1, service pack 1.0 and product type 1, which is
// why the 6.0 server row still reports pack 1.0. The R2 flag moves 5.2 with pack 1 from 92 to 93.
TEST_F(MachineProfileTest, VersionComesFromTheProfile) {
  struct Case {
    const char* profile;
    int32_t code;
    const wchar_t* build_text;
  } cases[] = {
      {"", 120, L"Operating system build: 6.1, ServicePack: 1.0 ProductType: 1"},
      {"# Vista\nos_version = 6.0\nos_service_pack = 2.0\n", 103,
       L"Operating system build: 6.0, ServicePack: 2.0 ProductType: 1"},
      {"os_version=6.0\r\nos_product_type=3\r\n", 110, L"Operating system build: 6.0, ServicePack: 1.0 ProductType: 3"},
      {"os_version = 5.2\nos_service_pack = 1\nos_server_r2 = 1\nos_product_type = 3\n", 93,
       L"Operating system build: 5.2, ServicePack: 1.0 ProductType: 3"},
      {"os_platform = 9x\nos_version = 4.10\nos_csd = _A\n", 20,
       L"Operating system build: 4.10, ServicePack: 1.0 ProductType: 1"},
      {"os_platform = 9x\nos_version = 4.0\nos_csd = xC\n", 10,
       L"Operating system build: 4.0, ServicePack: 1.0 ProductType: 1"},
      // The real texts, kept as written because they are quoted.
      {"os_platform = 9x\nos_version = 4.0\nos_csd = \" B\"\n", 10,
       L"Operating system build: 4.0, ServicePack: 1.0 ProductType: 1"},
      {"os_platform = 9x\nos_version = 4.10\nos_csd = \" A \"\n", 20,
       L"Operating system build: 4.10, ServicePack: 1.0 ProductType: 1"},
      {"os_platform = 9x\nos_version = 4.10\nos_csd =  A \n", 15,
       L"Operating system build: 4.10, ServicePack: 1.0 ProductType: 1"},
  };
  for (const Case& c : cases) {
    Profile(c.profile);
    // On 9x the second character of os_csd decides: _A and xC work like the real texts with a
    // leading space. An unquoted A loses its spaces, leaving the letter in first place, so 4.10
    // stays 15 instead of 20.
    EXPECT_EQ(Tamlib::GetOperatingSystem(), c.code) << c.profile;
    EXPECT_EQ(Tamlib::GetOperatingSystemBuildText(), c.build_text) << c.profile;
  }
}

TEST_F(MachineProfileTest, Nt4Sp6aNeedsTheHotfixKey) {
  Profile("os_version = 4.0\nos_service_pack = 6.0\nos_csd = Service Pack 6\nprocessor = x86\n");
  EXPECT_EQ(Tamlib::GetOperatingSystem(), Tamlib::winNT4sp6);
  // Nothing but the registry changes between the two queries, so the different code can only come
  // from the added key.
  test_support::WriteText(folder_ / "registry.reg",
                        "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\"
                        "Hotfix\\Q246009]\r\n\"Installed\"=dword:00000001\r\n\r\n");
  EXPECT_EQ(Tamlib::GetOperatingSystem(), Tamlib::winNT4sp6a);
}

// Line errors count from 1 and quote the line: an unknown key, a line without an equals sign, or a
// key given twice. A known key with a bad value is reported by key and value instead.
TEST_F(MachineProfileTest, ProfileErrorsNameTheLineOrValue) {
  struct Case {
    const char* profile;
    std::wstring message;
  } cases[] = {
      {"os_version = 6.1\ncolour = blue\n", L"Invalid machine profile " + ProfilePath() + L": line 2: colour = blue"},
      {"just words\n", L"Invalid machine profile " + ProfilePath() + L": line 1: just words"},
      {"admin = 1\nadmin = 0\n", L"Invalid machine profile " + ProfilePath() + L": line 2: admin = 0"},
      {"os_version = six\n", L"Invalid machine profile value os_version: six"},
      {"os_platform = win32s\n", L"Invalid machine profile value os_platform: win32s"},
      {"os_server_r2 = yes\n", L"Invalid machine profile value os_server_r2: yes"},
  };
  for (const Case& c : cases) {
    Profile(c.profile);
    // The repeated admin key breaks even this query, which does not use it, so the whole profile
    // is checked before a value is taken from it.
    EXPECT_EQ(ErrorOf([] { Tamlib::GetOperatingSystem(); }), c.message) << c.profile;
  }
  // A processor name goes through the same case-sensitive parsing as elsewhere and gives that
  // parser's message.
  Profile("processor = X64\n");
  EXPECT_EQ(ErrorOf([] { Tamlib::GetProcessorArchitecture(); }), L"Invalid processor architecture: X64");
  std::filesystem::remove(folder_ / "machine.profile");
  const auto missing = ErrorOf([] { Tamlib::GetOperatingSystem(); });
  // Stops the test here, since the next check dereferences the optional.
  ASSERT_TRUE(missing);
  EXPECT_TRUE(Tamlib::StartsWith(*missing, L"0x80070002 - Error getting file attributes of " + ProfilePath()))
      << *missing;
}

TEST_F(MachineProfileTest, ProcessorFoldersAdminAndWindows) {
  Profile("");
  EXPECT_EQ(Tamlib::SystemDirectory(), L"/usr/lib");
  EXPECT_EQ(Tamlib::WindowsDirectory(), L"/usr");
  EXPECT_EQ(Tamlib::SystemWindowsDirectory(), L"/usr");
  // Without the key the flag follows the effective user, so the expected value depends on who runs
  // the tests.
  EXPECT_EQ(Tamlib::MachineProfile::Flag(L"admin"), geteuid() == 0);
  EXPECT_FALSE(Tamlib::TopLevelWindowExists(L"Notepad"));

  Profile("processor = ia32onwin64\nsystem_directory = /m/sys\nwindows_directory = /m/win\nadmin = 1\n"
          "windows = Notepad, MozillaWindowClass\n");
  EXPECT_EQ(Tamlib::GetProcessorArchitecture(), Tamlib::ProcessorIa32OnWin64);
  EXPECT_EQ(Tamlib::SystemDirectory(), L"/m/sys");
  EXPECT_EQ(Tamlib::WindowsDirectory(), L"/m/win");
  // One windows_directory key answers both functions.
  EXPECT_EQ(Tamlib::SystemWindowsDirectory(), L"/m/win");
  EXPECT_TRUE(Tamlib::MachineProfile::Flag(L"admin"));
  // The list is split at commas and its spaces dropped; names match whole and without regard to
  // case, so the prefix Note and an empty name find nothing.
  EXPECT_TRUE(Tamlib::TopLevelWindowExists(L"mozillawindowclass"));
  EXPECT_TRUE(Tamlib::TopLevelWindowExists(L"Notepad"));
  EXPECT_FALSE(Tamlib::TopLevelWindowExists(L"Note"));
  EXPECT_FALSE(Tamlib::TopLevelWindowExists(L""));
}

TEST_F(MachineProfileTest, LcidsFromProfileOrLocale) {
  // Values may be decimal or hexadecimal: 0x0409 is 4 * 256 + 9 = 1033.
  Profile("lcid_user = 1031\nlcid_system = 0x0409\nlcid_userexe = 1036\n");
  EXPECT_EQ(Tamlib::GetLcid(Tamlib::LcidUser), 1031u);
  EXPECT_EQ(Tamlib::GetLcid(Tamlib::LcidSystem), 1033u);
  EXPECT_EQ(Tamlib::GetLcid(Tamlib::LcidUserExe), 1036u);

  // Without lcid_userexe the language of user.exe in the system directory counts.
  Profile("system_directory = " + folder_.path().string() + "\n");
  const auto missing = ErrorOf([] { Tamlib::GetLcid(Tamlib::LcidUserExe); });
  ASSERT_TRUE(missing);
  EXPECT_NE(missing->find(L"GetFileVersionInfoSize(" + (folder_ / "user.exe").wstring() + L")"), std::wstring::npos)
      << *missing;

  struct Case {
    // A non-empty LC_ALL wins over LANG, so de_DE gives 1031 despite en_US; an empty one counts as
    // not set. The C locale, an unknown language and no locale at all give 1033.
    const char *lc_all, *lang;
    uint32_t lcid;
  } cases[] = {
      {"de_DE.UTF-8", "en_US.UTF-8", 1031}, {"", "fr_CA.ISO-8859-1", 3084}, {"", "C", 1033},
      {"", "de_IT", 1031},  // a known language in an unknown country
      {"", "xx_YY", 1033},  {"", "", 1033},
  };
  const char* old_lc_all = std::getenv("LC_ALL");
  const char* old_lang = std::getenv("LANG");
  // Copied before any change, because setting or removing a variable can invalidate the pointers
  // getenv returned.
  const std::string saved_lc_all = old_lc_all ? old_lc_all : "", saved_lang = old_lang ? old_lang : "";
  const char* old_messages = std::getenv("LC_MESSAGES");
  const std::string saved_messages = old_messages ? old_messages : "";
  // LC_MESSAGES ranks between LC_ALL and LANG, so a value from the caller's environment could hide
  // the LANG cases.
  test_support::UnsetEnv("LC_MESSAGES");
  // Drops the system_directory line and leaves no lcid keys, so the locale decides.
  Profile("");
  for (const Case& c : cases) {
    test_support::SetEnv("LC_ALL", c.lc_all);
    test_support::SetEnv("LANG", c.lang);
    EXPECT_EQ(Tamlib::GetLcid(Tamlib::LcidUser), c.lcid) << c.lc_all << " " << c.lang;
    EXPECT_EQ(Tamlib::GetLcid(Tamlib::LcidSystem), c.lcid) << c.lc_all << " " << c.lang;
  }
  // Empty saved text stands for a variable that was not set, so it is removed.
  auto restore = [](const char* name, const std::string& value) {
    if (value.empty()) test_support::UnsetEnv(name);
    else test_support::SetEnv(name, value);
  };
  // A failed EXPECT does not end the test, so a mismatch in the loop still reaches these calls and
  // later tests get the old locale back.
  restore("LC_ALL", saved_lc_all);
  restore("LANG", saved_lang);
  restore("LC_MESSAGES", saved_messages);
}
#endif

}  // namespace
