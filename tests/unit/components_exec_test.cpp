// Running a configuration's components: Components::Exec against real
// processes (the helper program for exit codes; msiexec for packages wixl
// built, the system's under Wine and the stand-in on Linux), its log lines and
// callbacks, the supported components of a configuration, and the product
// checks against the products those packages installed.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line_info.h"
#include "base/session.h"
#include "checks_env.h"
#include "components/components.h"
#include "components/execute_callback.h"
#include "components/msi_component.h"
#include "config/configuration.h"
#include "tamlib/command_line.h"
#include "tamlib/files.h"
#include "tamlib/guid.h"
#include "tamlib/installer.h"

using namespace Brantlow;
using checks_test::TestWorld;
using checks_test::Xml;

namespace {

std::string Utf8(const std::wstring& text) { return Tamlib::ToUtf8(text); }

// The program path is quoted here, but the arguments are appended as they stand. A caller whose
// argument may contain blanks, such as a path, must quote it first.
std::wstring Helper(const std::wstring& arguments) {
  return Tamlib::QuoteProgramName(
             checks_test::HostPath("BRANTLOW_BUILD", L"tests/" + Tamlib::ToWide(BRL_PROCESS_HELPER))) +
         L" " + arguments;
}

// XML attribute text: the helper's quoted path and packages' paths go inside '...'.
std::string Attribute(const std::wstring& text) {
  // One pass over the characters keeps the ampersand of a new entity from being escaped again:
  // a'b&c becomes a&apos;b&amp;c. Double quotes may stay, since the attribute is delimited by
  // single ones; "<" is passed through, so the text must not contain it.
  std::string out;
  for (char c : Utf8(text)) out += c == '&' ? "&amp;" : c == '\'' ? "&apos;" : std::string(1, c);
  return out;
}

// A cmd component that runs the helper with the arguments.
std::string Cmd(const std::string& description, const std::wstring& arguments) {
  // The description goes in unescaped, so it must be plain text. It is also the name by which the
  // log lines and recorded calls identify the component.
  return "<component type='cmd' description='" + description + "' command='" + Attribute(Helper(arguments)) + "'/>";
}

// Records every call as "begin NAME", "wait NAME", "success NAME", "error NAME: MESSAGE";
// answers false to the one call named in `stop_at`.
class RecordingCallback : public IExecuteCallback {
 public:
  // With the default empty `stop` no call is ever refused, because each recorded call has a
  // non-empty name.
  explicit RecordingCallback(std::string stop = "") : stop_at(std::move(stop)) {}
  bool OnComponentExecBegin(const ComponentPtr& c) override { return Record("begin " + Name(c)); }
  bool OnComponentExecWait(const ComponentPtr& c) override { return Record("wait " + Name(c)); }
  bool OnComponentExecSuccess(const ComponentPtr& c) override { return Record("success " + Name(c)); }
  bool OnComponentExecError(const ComponentPtr& c, const std::exception& e) override {
    return Record("error " + Name(c), std::string(": ") + e.what());
  }

  std::vector<std::string> calls;
  std::string stop_at;

 private:
  static std::string Name(const ComponentPtr& c) { return Utf8(c->description); }
  // The detail is recorded but left out of the comparison. A test can therefore stop at "error
  // three" without knowing the message that follows it in `calls`.
  bool Record(const std::string& call, const std::string& detail = "") {
    calls.push_back(call + detail);
    return call != stop_at;
  }
};

class ChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef _WIN32
    // The msiexec and wusa.exe stand-ins lie beside brantlow, not beside this test.
    const char* path = std::getenv("PATH");
    path_.emplace("PATH", std::string(std::getenv("BRANTLOW_BUILD")) + ":" + (path ? path : ""));
#endif
  }

  // An install configuration loaded from its "component" children.
  InstallConfigurationPtr Load(const std::string& components) {
    Xml doc("<configuration type='install'>" + components + "</configuration>");
    auto configuration = std::make_shared<InstallConfiguration>();
    configuration->Load(doc.Root());
    // Loading may log lines of its own. Taking them here leaves the next reading with only what
    // the test did after the load.
    world.TakeLog();
    return configuration;
  }

  // The chain's own lines (and the components' "Executing: " lines, shortened).
  std::vector<std::string> ChainLog() {
    // Taking the log also empties it, so a second call returns only newer lines. The command line
    // after "Executing: " holds paths that differ between machines and is cut off for that reason.
    // SKIPPED and NOT RUN lines start with "--- Component" and are kept; other lines are dropped,
    // so a test that must see them reads the world's log directly.
    std::vector<std::string> lines;
    for (const std::wstring& line : world.TakeLog()) {
      const std::string text = Utf8(line);
      if (text.rfind("Executing: ", 0) == 0)
        lines.push_back("Executing");
      else if (text.rfind("--- Component", 0) == 0 || text.rfind("*** Component", 0) == 0 ||
               text.rfind("An unknown error", 0) == 0)
        lines.push_back(text);
    }
    return lines;
  }

  TestWorld world;

 private:
  std::optional<test_support::ScopedEnv> path_;
};

// Exec returns the code of the first component that failed, and later failures do not replace it:
// exit codes 0, 2 and 5 give 2. The callback here never answers false, so the components after a
// failure still run.
TEST_F(ChainTest, TheFirstFailureIsTheResultAndTheRunGoesOn) {
  const std::string missing = Utf8(world.Path(L"no-such-program"));
  // The message is built with the same formatting function and system error 2, file not found, so
  // the expectation follows the wording of the platform.
  const std::string cannot_start = "*** Component 'missing' ERROR: " +
      Utf8(Tamlib::FormatSystemError(2, L"CreateProcessW: " + Tamlib::ToWide(missing)));
  struct Case {
    std::string components;
    bool with_callback;
    // Exit codes must survive in full: 3010 is 0xbc2, and a status cut to eight bits would come
    // back as 194. The value 16777215 is the result when the process could not be started at all.
    int32_t result;
    // A cmd component logs "Executing" even when its program cannot be started, whereas an
    // openfile component has no such line.
    std::vector<std::string> log;
    std::vector<std::string> calls;
  } cases[] = {
      {Cmd("ok", L"exit 0") + Cmd("two", L"exit 2") + Cmd("five", L"exit 5"), true, 2,
       {"--- Component 'ok': EXECUTING", "Executing", "*** Component 'ok': SUCCESS",
        "--- Component 'two': EXECUTING", "Executing", "*** Component 'two' ERROR: Error executing 'two': 0x2",
        "--- Component 'five': EXECUTING", "Executing", "*** Component 'five' ERROR: Error executing 'five': 0x5"},
       {"begin ok", "wait ok", "success ok", "begin two", "wait two", "error two: Error executing 'two': 0x2",
        "begin five", "wait five", "error five: Error executing 'five': 0x5"}},
      // Without a callback the failure is logged and the next component runs.
      {"<component type='cmd' description='missing' command='" + missing + "'/>" + Cmd("after", L"exit 0"), false,
       16777215,
       {"--- Component 'missing': EXECUTING", "Executing", cannot_start, "--- Component 'after': EXECUTING",
        "Executing",
        "*** Component 'after': SUCCESS"},
       {}},
      // A file opened through the shell is not waited for; a missing one fails
      // with the shell's code.
      {"<component type='openfile' description='open' file='" + Attribute(Helper(L"sleep 10")) + "'/>"
       "<component type='openfile' description='absent' file='" + missing + "'/>", true, 2,
       {"--- Component 'open': EXECUTING", "*** Component 'open': SUCCESS", "--- Component 'absent': EXECUTING",
        "*** Component 'absent' ERROR: " +
            Utf8(Tamlib::FormatSystemError(2, L"Error running " + Tamlib::ToWide(missing)))},
       {"begin open", "wait open", "success open", "begin absent",
        "error absent: " + Utf8(Tamlib::FormatSystemError(2, L"Error running " + Tamlib::ToWide(missing)))}},
      // Full 32-bit codes, and a cmd component's reboot code is a failure.
      {Cmd("big", L"exit 3010") + Cmd("later", L"exit 1603"), true, 3010,
       {"--- Component 'big': EXECUTING", "Executing", "*** Component 'big' ERROR: Error executing 'big': 0xbc2",
        "--- Component 'later': EXECUTING", "Executing",
        "*** Component 'later' ERROR: Error executing 'later': 0x643"},
       {"begin big", "wait big", "error big: Error executing 'big': 0xbc2", "begin later", "wait later",
        "error later: Error executing 'later': 0x643"}},
  };
  for (const Case& c : cases) {
    InstallConfigurationPtr configuration = Load(c.components);
    RecordingCallback callback;
    // Without a callback Exec gets null, and the recorder, which is then never passed on, must end
    // up with no calls.
    EXPECT_EQ(configuration->components.Exec(c.with_callback ? &callback : nullptr), c.result) << c.components;
    EXPECT_EQ(ChainLog(), c.log) << c.components;
    EXPECT_EQ(callback.calls, c.calls) << c.components;
  }
}

// Each of the four callbacks can end the run by answering false. Stopping is not a failure in
// itself: the result is still the first failure seen so far, or 0 if there was none.
TEST_F(ChainTest, ACallbackAnsweringFalseStopsTheRun) {
  const std::string four = Cmd("one", L"exit 0") + Cmd("two", L"exit 0") + Cmd("three", L"exit 4") +
                           Cmd("four", L"exit 0");
  struct Case {
    std::string stop_at;
    int32_t result;
    // The EXECUTING line is logged before the begin callback is asked. A component refused at
    // "begin" therefore appears in this list although it never started.
    std::vector<std::string> executing;  // the components that got an EXECUTING line
  } cases[] = {
      {"begin two", 0, {"one", "two"}},
      {"success two", 0, {"one", "two"}},
      {"error three", 4, {"one", "two", "three"}},
      {"", 4, {"one", "two", "three", "four"}},
  };
  for (const Case& c : cases) {
    InstallConfigurationPtr configuration = Load(four);
    RecordingCallback callback(c.stop_at);
    EXPECT_EQ(configuration->components.Exec(&callback), c.result) << c.stop_at;
    std::vector<std::string> executing;
    // The name is cut out by position: "--- Component '" has 15 characters and "': EXECUTING" has
    // 12. The length test, more than 27, asks for a name of at least one character and also keeps
    // the subtraction from going below zero on short lines.
    for (const std::string& line : ChainLog())
      if (line.size() > 27 && line.substr(line.size() - 12) == "': EXECUTING")
        executing.push_back(line.substr(15, line.size() - 15 - 12));
    EXPECT_EQ(executing, c.executing) << c.stop_at;
    // The refused call must be the last one recorded, which shows that nothing was reported after
    // it. Only the start is compared, because an error call carries its message behind the name.
    EXPECT_EQ(callback.calls.back().rfind(c.stop_at.empty() ? "success four" : c.stop_at, 0), 0u) << c.stop_at;
    // Stopped before Exec: the component never started.
    if (c.stop_at == "begin two") {
      EXPECT_EQ(configuration->components[1]->GetExitCode(), 16777215u);
    }
  }

  // Stopping at the wait leaves the started process running, unwaited.
  InstallConfigurationPtr configuration = Load(Cmd("slow", L"sleep 1000") + Cmd("next", L"exit 0"));
  RecordingCallback callback("wait slow");
  // No exit code has been read when the wait is refused, so there is no failure to return. "next"
  // is not begun either.
  EXPECT_EQ(configuration->components.Exec(&callback), 0);
  EXPECT_EQ(callback.calls, (std::vector<std::string>{"begin slow", "wait slow"}));
  // This holds only while the helper is still asleep, so its sleep has to outlast the return from
  // Exec.
  EXPECT_TRUE(configuration->components[0]->IsExecuting());
  EXPECT_EQ(ChainLog(), (std::vector<std::string>{"--- Component 'slow': EXECUTING", "Executing"}));
  // Exec left the process unwaited, so the test waits itself before it reads the exit code.
  configuration->components[0]->Wait(1000);
  EXPECT_EQ(configuration->components[0]->GetExitCode(), 0u);
}

// When a failure ends the run, the components behind it still get a line each. An unselected one
// is logged as SKIPPED, as it would have been anyway, and a selected one as NOT RUN. A run ended
// at the wait, without a failure, logs nothing for the rest.
TEST_F(ChainTest, AFailureThatStopsTheRunAccountsForTheRest) {
  InstallConfigurationPtr configuration =
      Load(Cmd("one", L"exit 3") + Cmd("two", L"exit 0") + Cmd("three", L"exit 0"));
  configuration->components[1]->selected = false;
  RecordingCallback callback("error one");
  EXPECT_EQ(configuration->components.Exec(&callback), 3);
  EXPECT_EQ(ChainLog(), (std::vector<std::string>{"--- Component 'one': EXECUTING", "Executing",
                                                  "*** Component 'one' ERROR: Error executing 'one': 0x3",
                                                  "--- Component 'two': SKIPPED",
                                                  "--- Component 'three': NOT RUN (an earlier component failed)"}));
}

// The commands would exit with 1 and 2, so a result of 0 shows that neither was run. Skipped
// components are not reported to the callback at all.
TEST_F(ChainTest, UnselectedComponentsAreOnlySkipped) {
  InstallConfigurationPtr configuration =
      Load(Cmd("a", L"exit 1") + Cmd("b", L"exit 2") + "<component type='openfile' description='c' file='x'/>");
  for (const ComponentPtr& component : configuration->components) component->selected = false;
  RecordingCallback callback;
  EXPECT_EQ(configuration->components.Exec(&callback), 0);
  // The whole log is compared here, not the filtered ChainLog, so any additional line would fail
  // the test.
  EXPECT_EQ(world.TakeLog(), (std::vector<std::wstring>{L"--- Component 'a': SKIPPED", L"--- Component 'b': SKIPPED",
                                                        L"--- Component 'c': SKIPPED"}));
  EXPECT_TRUE(callback.calls.empty());

  // A skipped component keeps its place in the log between the others.
  configuration->components[1]->selected = true;
  // The same configuration can be run again after its selection changes. Only "b" starts, so its
  // exit code 2 is the result.
  EXPECT_EQ(configuration->components.Exec(&callback), 2);
  EXPECT_EQ(ChainLog(), (std::vector<std::string>{"--- Component 'a': SKIPPED", "--- Component 'b': EXECUTING",
                                                  "Executing", "*** Component 'b' ERROR: Error executing 'b': 0x2",
                                                  "--- Component 'c': SKIPPED"}));
}

// A component that throws what is no standard exception.
class ThrowingComponent : public Component {
 public:
  ThrowingComponent() : Component(ComponentCmd) { description = L"odd"; }
  // An int does not derive from std::exception, so a handler for standard exceptions lets it pass
  // and only a catch-all stops it.
  void Exec() override { throw 42; }
  bool IsExecuting() override { return false; }
  // A distinct non-zero code: if Exec took it into account, the result would be 7 instead of 0.
  uint32_t GetExitCode() override { return 7; }
};

TEST_F(ChainTest, AnUnknownErrorIsLoggedAndNeitherResultNorCallbackSeeIt) {
  InstallConfigurationPtr configuration = Load(Cmd("first", L"exit 0"));
  // The thrower goes in front so that "first" can show the run continuing after it. Its place in
  // the calls is a lone "begin odd": no wait, success or error follows.
  configuration->components.insert(configuration->components.begin(), std::make_shared<ThrowingComponent>());
  RecordingCallback callback;
  EXPECT_EQ(configuration->components.Exec(&callback), 0);
  EXPECT_EQ(ChainLog(), (std::vector<std::string>{"--- Component 'odd': EXECUTING",
                                                  "An unknown error was caught in Components::Exec()",
                                                  "--- Component 'first': EXECUTING", "Executing",
                                                  "*** Component 'first': SUCCESS"}));
  EXPECT_EQ(callback.calls, (std::vector<std::string>{"begin odd", "begin first", "wait first", "success first"}));
}

TEST_F(ChainTest, ComponentArgumentsFromTheCommandLineReachTheProgram) {
  InstallerCommandLineInfo info;
  // The pair is split at its first colon, giving the name "Tools" and the value: extra "two
  // words". The quotes are still part of the value at this stage.
  ParseCommandLine(info, {L"/ComponentArgs", L"Tools:extra \"two words\""});
  // The chain takes the arguments from the session, not from the parsed info, so they have to be
  // copied before Exec.
  Session().component_args = info.component_args;
  const std::wstring out = world.Path(L"args.txt");
  InstallConfigurationPtr configuration =
      Load(Cmd("Tools", L"args " + Tamlib::QuoteArgument(out)) + Cmd("tools", L"args " + Tamlib::QuoteArgument(out)));
  // Both components name the same output file, so the second must not run or it would write there
  // as well. The file then shows only what "Tools" received.
  configuration->components[1]->selected = false;
  EXPECT_EQ(configuration->components.Exec(nullptr), 0);
  std::ifstream written(world.Dir() / "args.txt", std::ios::binary);
  // The helper ends each argument with a zero byte, and the quotes are gone because they only
  // grouped the two words. The explicit length of 16 (5+1+9+1) is needed, since a plain literal
  // would end at the first zero.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), std::string("extra\0two words\0", 16));
}

// A component without filters fits any language, "1031" only German, and "!1031" any language but
// German. For 1031 this leaves "any" and "german"; for 1033, English, it leaves "any" and "not
// german".
TEST_F(ChainTest, SupportedComponentsAreDerivedAndLoggedOnEveryCall) {
  InstallConfigurationPtr configuration = Load(
      "<component type='cmd' description='any'/>"
      "<component type='cmd' description='german' os_filter_lcid='1031'/>"
      "<component type='cmd' description='not german' os_filter_lcid='!1031' os_filter_greater='40' "
      "os_filter_smaller='200' processor_architecture_filter='x86,x64,ia64,arm,arm64'/>");
  const std::vector<std::wstring> expected_1031 = {
      L"-- any (os_filter_lcid=, os_filter_greater=, os_filter_smaller=, processor_architecture_filter=): LOADED",
      L"-- german (os_filter_lcid=1031, os_filter_greater=, os_filter_smaller=, processor_architecture_filter=): "
      L"LOADED",
      L"-- not german (os_filter_lcid=!1031, os_filter_greater=40, os_filter_smaller=200, "
      L"processor_architecture_filter=x86,x64,ia64,arm,arm64): SKIPPED",
      L"--- Loaded 2 supported component(s)"};
  // The second round must give the same list and the same lines, so the filters are evaluated and
  // logged afresh instead of being remembered from the first call.
  for (int call = 0; call < 2; ++call) {
    Components supported = configuration->GetSupportedComponents(1031);
    ASSERT_EQ(supported.size(), 2u);
    EXPECT_EQ(supported[0], configuration->components[0]);  // the same objects, shared
    EXPECT_EQ(supported[1], configuration->components[1]);
    EXPECT_EQ(world.TakeLog(), expected_1031);
  }
  Components english = configuration->GetSupportedComponents(1033);
  // "not german" must also pass its version bounds and its processor list here, so both have to be
  // wide enough for the machine that runs the test.
  ASSERT_EQ(english.size(), 2u);
  EXPECT_EQ(english[1]->description, L"not german");
  EXPECT_EQ(world.TakeLog().back(), L"--- Loaded 2 supported component(s)");
  // A selection made through the derived list is seen through the configuration's.
  english[0]->selected = false;
  // The derived list holds pointers to the same components, so clearing the selection in one is
  // seen in the other.
  EXPECT_FALSE(configuration->components[0]->selected);
}

// Packages built by wixl from tests/data/msi: two related products of one
// upgrade code, and one whose install asks for a reboot.
constexpr const wchar_t* kAlpha = L"{1C0A0A0A-0001-4C4A-9A1B-000000000001}";
constexpr const wchar_t* kBeta = L"{1C0A0A0A-0001-4C4A-9A1B-000000000002}";
constexpr const wchar_t* kReboot = L"{1C0A0A0A-0001-4C4A-9A1B-000000000009}";
// The product checks look these codes up on the machine, so they must agree with what the packages
// declare. "Chain Alpha" is version 1.0.0 and "Chain Beta" 2.0.0, and both carry this upgrade
// code.
constexpr const wchar_t* kUpgrade = L"{5B0C7A1E-3D2F-4E6A-8B9C-C0D1E2F3A4B5}";

class PackageChainTest : public ChainTest {
 protected:
  // The base class comes first because it sets the PATH on which msiexec is looked up. One package
  // stands for the presence of all of them. Uninstalling before the test as well removes what an
  // interrupted run may have left, since the tests begin by expecting the products to be absent.
  void SetUp() override {
    ChainTest::SetUp();
    if (!Tamlib::FileExists(Package(L"chain_alpha.msi"))) GTEST_SKIP() << "no packages: wixl is missing";
    Uninstall();
  }
  void TearDown() override { Uninstall(); }

  static std::wstring Package(const std::wstring& name) {
    return checks_test::HostPath("BRANTLOW_BUILD", L"msi/" + name);
  }
  // Leaves the machine (the Wine prefix) as it was; codes do not matter here.
  // By package: Wine's msiexec wants the install source to remove a product,
  // and a product installed from elsewhere may have lost it.
  static void Uninstall() {
    // Removing a package that is not installed fails, which is the normal case before a test, so
    // the results are dropped. The quotes allow blanks in the build path.
    for (const wchar_t* package : {L"chain_alpha.msi", L"chain_beta.msi", L"chain_reboot.msi"})
      Tamlib::RunAndWait(L"msiexec /x \"" + Package(package) + L"\" /qn");
  }

  // An msi component installing the package silently.
  static std::string Msi(const std::string& description, const std::wstring& package,
                         const std::string& children = "") {
    // "/qn" keeps msiexec from showing any window, which would hold up an unattended run. The
    // children are inserted as ready XML and may be empty.
    return "<component type='msi' description='" + description + "' package='" + Attribute(Package(package)) +
           "' cmdparameters='/qn'>" + children + "</component>";
  }
  // `rest` must already be written as attributes in single quotes, because it is placed in the
  // element unchanged.
  static std::string ProductCheck(const std::wstring& id_type, const std::wstring& id,
                                  const std::string& rest) {
    return "<installedcheck type='check_product' id_type='" + Utf8(id_type) + "' id='" + Utf8(id) + "' " + rest +
           "/>";
  }
};

TEST_F(PackageChainTest, InstalledPackagesAreSeenByTheProductChecks) {
  const std::string alpha_exists = ProductCheck(L"productcode", kAlpha, "comparison='exists'");
  InstallConfigurationPtr configuration =
      Load(Msi("Alpha", L"chain_alpha.msi", alpha_exists) + Msi("Beta", L"chain_beta.msi") +
           Msi("Missing", L"no-such.msi"));
  ComponentPtr alpha = configuration->components[0];
  // This is the baseline for the later check on the same object, and it relies on SetUp having
  // removed the product.
  EXPECT_FALSE(alpha->IsInstalled());

  RecordingCallback callback;
  // msiexec cannot open a missing package: 1619 (Wine's msiexec answers 2).
  const int32_t result = configuration->components.Exec(&callback);
  EXPECT_TRUE(result == 1619 || result == 2) << result;
  // Only the first six calls, three for each package that exists, are the same everywhere. The
  // error text for the missing package contains a code that depends on the msiexec in use.
  const std::vector<std::string> calls(callback.calls.begin(), callback.calls.begin() + 6);
  EXPECT_EQ(calls, (std::vector<std::string>{"begin Alpha", "wait Alpha", "success Alpha", "begin Beta", "wait Beta",
                                             "success Beta"}));
  EXPECT_FALSE(alpha->IsRebootRequired());
  // The answer was false before the run and is now true for the same component, so the check looks
  // at the machine on each call and keeps no earlier result.
  EXPECT_TRUE(alpha->IsInstalled());

  struct Case {
    // The installed version stands on the left of a comparison and missing parts count as zero. So
    // "1.0" equals 1.0.0, and 2.0.0 is not less than "2.0".
    std::string check;
    // For a product that is not installed, "exists" stays false even with defaultvalue='true'.
    bool installed;
    std::wstring logged;  // a line the check must log, empty for none
  } cases[] = {
      {alpha_exists, true, L"Product 'Chain Alpha', id=" + std::wstring(kAlpha) + L", version=1.0.0 is installed"},
      {ProductCheck(L"productcode", kAlpha, "propertyname='VersionString' comparison='version_eq' propertyvalue='1.0'"),
       true, L"Check value '1.0' version is equal to '1.0.0'"},
      {ProductCheck(L"productcode", kBeta, "propertyname='VersionString' comparison='version_lt' propertyvalue='2.0'"),
       false, L"Check value '2.0' version no lesser match to '2.0.0'"},
      {ProductCheck(L"productcode", kBeta, "propertyname='ProductName' comparison='match' propertyvalue='Chain Beta'"),
       true, L"Check value 'Chain Beta' matches 'Chain Beta'"},
      {ProductCheck(L"productcode", kReboot, "comparison='exists' defaultvalue='true'"), false,
       L"Product id=" + std::wstring(kReboot) + L" is not installed."},
      // Two related products: any newer than 1.5 will do, but not every one is 2.0.
      {ProductCheck(L"upgradecode", kUpgrade,
                    "propertyname='VersionString' comparison='version_ge' propertyvalue='1.5'"),
       true, L"Check value '1.5' version greater or equal match to '2.0.0'"},
      {ProductCheck(L"upgradecode", kUpgrade, "propertyname='VersionString' comparison='match' propertyvalue='2.0.0'"),
       false, L"Check value '2.0.0' doesn't match '1.0.0'"},
  };
  for (const Case& c : cases) {
    // The cmd component is only a carrier for the check: it has no command and is never executed.
    InstallConfigurationPtr checked = Load("<component type='cmd' description='c'>" + c.check + "</component>");
    // The lines looked for below are written by this call, so it has to come before the log is
    // taken.
    EXPECT_EQ(checked->components[0]->IsInstalled(), c.installed) << c.check;
    const std::vector<std::wstring> log = world.TakeLog();
    // A check may log further lines, so the expected one only has to be among them, but it must
    // match in full.
    EXPECT_NE(std::find(log.begin(), log.end(), c.logged), log.end())
        << c.check << " did not log " << Utf8(c.logged) << " in " << testing::PrintToString(log);
  }
  const std::vector<Tamlib::Guid> related = Tamlib::EnumRelatedProducts(Tamlib::TextToGuid(kUpgrade));
  EXPECT_EQ(related.size(), 2u);

  // Removed again through a command component, the product is gone.
  InstallConfigurationPtr removal =
      Load("<component type='cmd' description='remove' command='msiexec /X " + Utf8(kAlpha) + " /qn'/>");
  // The product is removed by its code, not by its package. The command goes through the chain
  // like any other component, so a failed removal would show up in the result.
  EXPECT_EQ(removal->components.Exec(nullptr), 0);
  EXPECT_FALSE(alpha->IsInstalled());
  // Both products share an upgrade code, yet removing one must leave the other installed.
  EXPECT_TRUE(Tamlib::IsProductInstalled(Tamlib::TextToGuid(kBeta)));
#ifndef _WIN32
  // Wine's msi drops the whole upgrade code with its first product; Windows
  // and the stand-in keep the other one related.
  EXPECT_EQ(Tamlib::EnumRelatedProducts(Tamlib::TextToGuid(kUpgrade)),
            std::vector<Tamlib::Guid>{Tamlib::TextToGuid(kBeta)});
#endif
}

// For an msi component exit code 3010 means success with a restart still to come, unlike the same
// code from a cmd component, which is a failure. The result is therefore 0, the chain goes on to
// "next", and the wish for a reboot is kept on the component that raised it.
TEST_F(PackageChainTest, AnMsiThatAsksForARebootSucceedsAndWantsOne) {
  // The package schedules a reboot (Wine's msiexec answers 3010 for it); the
  // Linux stand-in answers 3010 for REBOOT=Force as well. Nothing reboots.
  InstallConfigurationPtr configuration = Load(
      "<component type='msi' description='Reboot' package='" + Attribute(Package(L"chain_reboot.msi")) +
      "' cmdparameters='/qn REBOOT=Force'/>" + Cmd("next", L"exit 0"));
  RecordingCallback callback;
  EXPECT_EQ(configuration->components.Exec(&callback), 0);
  EXPECT_EQ(callback.calls, (std::vector<std::string>{"begin Reboot", "wait Reboot", "success Reboot", "begin next",
                                                      "wait next", "success next"}));
  EXPECT_EQ(configuration->components[0]->GetExitCode(), 3010u);
  EXPECT_TRUE(configuration->components[0]->IsRebootRequired());
  // The request belongs to the one component and does not spread to those that run after it.
  EXPECT_FALSE(configuration->components[1]->IsRebootRequired());
  EXPECT_TRUE(Tamlib::IsProductInstalled(Tamlib::TextToGuid(kReboot)));
}

#ifndef _WIN32
// The wusa.exe stand-in records an update package where its comment says.
TEST_F(ChainTest, UpdatePackagesRunThroughTheWusaStandIn) {
  std::ofstream(world.Dir() / "Windows6.1-KB123456-x64.msu") << "MSCF";
  const std::string present = Attribute(world.Path(L"Windows6.1-KB123456-x64.msu"));
  InstallConfigurationPtr configuration = Load(
      "<component type='msu' description='absent' package='" + Attribute(world.Path(L"absent.msu")) +
      "' cmdparameters='/quiet /norestart'/>"
      "<component type='msu' description='KB123456' package='" + present + "' cmdparameters='/quiet /norestart'>"
      "<installedcheck type='check_registry_value' rootkey='HKEY_LOCAL_MACHINE' "
      "path='SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Component Based Servicing\\Packages\\"
      "Windows6.1-KB123456-x64' wowoption='WOW64_64' fieldname='CurrentState' fieldtype='REG_DWORD' "
      "comparison='match' fieldvalue='112'/></component>");
  EXPECT_FALSE(configuration->components[1]->IsInstalled());
  // The missing package fails with 2, which remains the result although the second update then
  // succeeds.
  EXPECT_EQ(configuration->components.Exec(nullptr), 2);
  const std::vector<std::string> log = ChainLog();
  // The next line reads the third entry, after the EXECUTING and "Executing" lines, so a shorter
  // log has to end the test here.
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[2], "*** Component 'absent' ERROR: " + Utf8(Tamlib::FormatSystemError(2, L"Error executing 'absent'")));
  EXPECT_EQ(log.back(), "*** Component 'KB123456': SUCCESS");
  EXPECT_TRUE(configuration->components[1]->IsInstalled());
}
#endif

}  // namespace
