// The component model loaded from "component" elements: the factory, common
// attributes and children, the installed rule, filters, listing texts, the
// kinds' command lines, embedded files and download dialogs.
#include <gtest/gtest.h>


#include "base/session.h"
#include "checks/check_operator.h"
#include "checks/directory_check.h"
#include "checks_env.h"
#include "components/cmd_component.h"
#include "components/components.h"
#include "components/msi_component.h"
#include "components/msu_component.h"
#include "components/openfile_component.h"
#include "tamlib/command_line.h"
#include "tamlib/files.h"

using namespace Brantlow;
using checks_test::SetEnv;
using checks_test::TestWorld;
using checks_test::Xml;

namespace {

// The XML snippets are narrow strings while paths and component fields are wide, so wide text
// passes through here before it is spliced into an attribute or a failure message.
std::string Utf8(const std::wstring& text) { return Tamlib::ToUtf8(text); }

// The message thrown, or empty when nothing was.
template <class Action>
std::string ErrorOf(Action action) {
  // ThrownMessage reports a run without an exception through a marker text. Turning that marker
  // into an empty string lets the case tables below write "" for a load that must succeed and
  // compare both outcomes with one EXPECT_EQ.
  const std::string message = test_support::ThrownMessage(action);
  return message == "(nothing thrown)" ? "" : message;
}

// Loads the "component" elements of a configuration element as its loader does.
Components LoadComponents(const std::string& children) {
  // An XML document needs a single root, so the wrapper lets a test pass none, one or several
  // sibling elements. The document is destroyed on return, so whatever the tests read from the
  // components afterwards has to be held by the components themselves.
  Xml doc("<configuration>" + children + "</configuration>");
  Components components;
  components.Load(doc.Root());
  return components;
}

// Loads a snippet that must yield exactly one component. A wrong count throws instead of indexing
// an empty list; inside ErrorOf it then shows up as an unexpected message. Exceptions from the
// load itself pass through unchanged, which the error cases rely on.
ComponentPtr LoadComponent(const std::string& xml) {
  Components components = LoadComponents(xml);
  if (components.size() != 1) throw std::runtime_error("expected one component");
  return components[0];
}

// GoogleTest builds a new fixture for each test, so each body starts with its own TestWorld: the
// directory behind Path and Dir, the log that TakeLog drains, and the UI level override.
class ComponentsTest : public ::testing::Test {
 protected:
  TestWorld world;
};

// Pins the mapping from the type attribute to the class created. The match is case-sensitive, so
// 'MSI' fails although 'msi' loads, and a missing kind is reported with the text exactly as it was
// given, even when that is empty.
TEST_F(ComponentsTest, FactoryMakesTheFourKindsOnly) {
  struct Case {
    std::string type;
    int code;  // 0: fails
    std::string error;
  } cases[] = {
      {"msi", ComponentMsi, ""},
      {"msu", ComponentMsu, ""},
      {"cmd", ComponentCmd, ""},
      {"openfile", ComponentOpenFile, ""},
      {"MSI", 0, "Unsupported component type: MSI"},
      {"", 0, "Unsupported component type: "},
  };
  for (const Case& c : cases) {
    ComponentPtr component;
    // The lambda assigns to the outer pointer, so a single load yields both the message and the
    // object. When the load throws, the pointer stays null and the checks on the type code are
    // skipped.
    EXPECT_EQ(ErrorOf([&] { component = LoadComponent("<component type='" + c.type + "'/>"); }), c.error);
    if (c.code) {
      ASSERT_TRUE(component) << c.type;
      EXPECT_EQ(component->type, c.code);
    }
  }
  // The type code alone would not show which class was built, so the casts check the concrete
  // class as well.
  EXPECT_TRUE(std::dynamic_pointer_cast<MsiComponent>(LoadComponent("<component type='msi'/>")));
  EXPECT_TRUE(std::dynamic_pointer_cast<MsuComponent>(LoadComponent("<component type='msu'/>")));
  EXPECT_TRUE(std::dynamic_pointer_cast<CmdComponent>(LoadComponent("<component type='cmd'/>")));
  EXPECT_TRUE(std::dynamic_pointer_cast<OpenFileComponent>(LoadComponent("<component type='openfile'/>")));
  // Only "component" children belong to the list, in document order.
  Components list = LoadComponents(
      "<component type='cmd' description='one'/><downloaddialog/><component type='msi' description='two'/>");
  // ASSERT rather than EXPECT, because the lines after it index the list and would read past its
  // end if the count were wrong.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->description, L"one");
  EXPECT_EQ(list[1]->description, L"two");
}

// Loads a bare element to pin the defaults, then one with the attributes set to something else.
// The boolean values differ from their defaults, so an attribute that was ignored would fail its
// check.
TEST_F(ComponentsTest, CommonAttributesAreExpandedWithTheirDefaults) {
  ComponentPtr defaults = LoadComponent("<component type='cmd'/>");
  EXPECT_FALSE(defaults->mustreboot);
  EXPECT_FALSE(defaults->must_reboot_required);
  EXPECT_TRUE(defaults->allow_continue_on_error);
  EXPECT_TRUE(defaults->required);
  EXPECT_TRUE(defaults->show_progress_dialog);
  EXPECT_TRUE(defaults->selected);
  EXPECT_EQ(defaults->description, L"");
  EXPECT_FALSE(defaults->downloaddialog);

  SetEnv("BRL_COMP_VAR", "X");
  // Used for mustreboot below: the variable has to be expanded before the boolean is parsed, or
  // the literal %BRL_COMP_TRUE% would be rejected. The mix of TRUE, True, FALSE and false also
  // shows that case does not matter for booleans.
  SetEnv("BRL_COMP_TRUE", "TRUE");
  ComponentPtr c = LoadComponent(
      "<component type='cmd' description='d%BRL_COMP_VAR%' status_installed='s%BRL_COMP_VAR%' "
      "status_notinstalled='never read' os_filter_greater='4%BRL_COMP_VAR%' os_filter_smaller='1%BRL_COMP_VAR%' "
      "os_filter_lcid='l%BRL_COMP_VAR%' installcompletemessage='m%BRL_COMP_VAR%' mustreboot='%BRL_COMP_TRUE%' "
      "reboot_required='r%BRL_COMP_VAR%' must_reboot_required='True' allow_continue_on_error='false' "
      "failed_exec_command_continue='failed %s' required='FALSE' "
      "processor_architecture_filter='p%BRL_COMP_VAR%' show_progress_dialog='false'/>");
  EXPECT_EQ(c->description, L"dX");
  EXPECT_EQ(c->status_installed, L"sX");
  // The element does carry status_notinstalled, yet the field stays empty: the loader does not
  // take this attribute over.
  EXPECT_EQ(c->status_notinstalled, L"");
  EXPECT_EQ(c->os_filter_greater, L"4X");
  EXPECT_EQ(c->os_filter_smaller, L"1X");
  EXPECT_EQ(c->os_filter_lcid, L"lX");
  EXPECT_EQ(c->installcompletemessage, L"mX");
  EXPECT_TRUE(c->mustreboot);
  EXPECT_EQ(c->reboot_required, L"rX");
  EXPECT_TRUE(c->must_reboot_required);
  EXPECT_FALSE(c->allow_continue_on_error);
  // A lone percent sign is not a variable reference, so the %s placeholder survives expansion.
  EXPECT_EQ(c->failed_exec_command_continue, L"failed %s");
  EXPECT_FALSE(c->required);
  EXPECT_EQ(c->processor_architecture_filter, L"pX");
  EXPECT_FALSE(c->show_progress_dialog);

  // Other spellings of a boolean are an error and do not fall back to the default.
  EXPECT_EQ(ErrorOf([] { LoadComponent("<component type='cmd' required='yes'/>"); }),
            "Invalid boolean value: yes");
  // An unknown # variable also stops the load instead of staying in the text. The message gives
  // the variable first and then the whole attribute value.
  EXPECT_EQ(ErrorOf([] { LoadComponent("<component type='cmd' description='#Nope'/>"); }),
            "Invalid variable #Nope in '#Nope'");
}

// Mixes the child kinds on purpose. Comments and plain text are skipped, checks and embedded files
// each keep their document order even with other elements between them, and an unsupported element
// fails the load.
TEST_F(ComponentsTest, ChildrenAreChecksEmbeddedFilesAndTheLastDownloadDialog) {
  ComponentPtr c = LoadComponent(
      "<component type='cmd'><!-- a comment -->text"
      "<installedcheck type='check_directory' path='a'/>"
      "<embedfile sourcefilepath='s1' targetfilepath='t1'/>"
      "<downloaddialog dialog_caption='first'><download componentname='f' sourcepath='x'/></downloaddialog>"
      "<installedcheckoperator type='Not'/>"
      "<embedfile sourcefilepath='s2' targetfilepath='t2'/>"
      "<downloaddialog dialog_caption='second'><download componentname='g' sourceurl='http://h/y'/></downloaddialog>"
      "</component>");
  // A plain check and an operator check land in the same list, in document order.
  ASSERT_EQ(c->installedchecks.size(), 2u);
  EXPECT_TRUE(std::dynamic_pointer_cast<InstalledCheckDirectory>(c->installedchecks[0]));
  EXPECT_TRUE(std::dynamic_pointer_cast<InstalledCheckOperator>(c->installedchecks[1]));
  ASSERT_EQ(c->embedfiles.size(), 2u);
  EXPECT_EQ(c->embedfiles[0]->sourcefilepath, L"s1");
  EXPECT_EQ(c->embedfiles[1]->targetfilepath, L"t2");
  // A component holds one dialog, not a list, so the second element replaces the first. Both
  // dialogs have a download file because a dialog without one fails to load.
  ASSERT_TRUE(c->downloaddialog);
  EXPECT_EQ(c->downloaddialog->dialog_caption, L"second");

  // Each snippet is placed inside an otherwise valid cmd component, so the error comes from the
  // child. Components do not nest, and the failure of a nested check or dialog reaches the caller
  // with its own message. The double space in the dialog message is part of the expected text.
  struct Case {
    std::string children;
    std::string error;
  } cases[] = {
      {"<note/>", "Unexpected node 'note'"},
      {"<installedcheck type='check_registry'/>", "Invalid installed check type 'check_registry'"},
      {"<component type='cmd'/>", "Unexpected node 'component'"},
      {"<downloaddialog dialog_caption='c'/>",
       "Invalid  Download dialog 'c', requires at least one download file."},
  };
  for (const Case& k : cases)
    EXPECT_EQ(ErrorOf([&] { LoadComponent("<component type='cmd'>" + k.children + "</component>"); }), k.error)
        << k.children;
}

// IsInstalled joins its checks with a logical and, with one exception: a component without checks
// counts as not installed, where a plain loop over an empty list would answer true. In the last
// case Not turns the false of the missing folder into true, which together with the present folder
// gives true.
TEST_F(ComponentsTest, InstalledOnlyWhenEveryCheckHoldsAndAllAreEvaluated) {
  // An empty relative path yields the test's own directory, which exists; the folder named "none"
  // is not created, so its check answers false.
  const std::string present = "<installedcheck type='check_directory' path='" + Utf8(world.Path(L"")) + "'/>";
  const std::string missing = "<installedcheck type='check_directory' path='" + Utf8(world.Path(L"none")) + "'/>";
  // Evaluated even after a check answered false, so its failure shows.
  const std::string failing = "<installedcheck type='check_registry_value' rootkey='BAD' path='x' fieldname='y'/>";
  // The outcome is text so that one column can hold true, false or the message of an exception.
  struct Case {
    std::string checks;
    std::string outcome;
  } cases[] = {
      {"", "false"},
      {present, "true"},
      {present + present, "true"},
      {present + missing, "false"},
      {missing + present, "false"},
      {missing + failing, "error: Unknown HKEY: BAD"},
      {"<installedcheckoperator type='Not'>" + missing + "</installedcheckoperator>" + present, "true"},
  };
  for (const Case& c : cases) {
    ComponentPtr component = LoadComponent("<component type='cmd' description='x'>" + c.checks + "</component>");
    std::string outcome;
    // The load is outside the try block, so an exception caught here comes from evaluating the
    // checks. With missing + failing, a loop that stopped at the first false would give "false"
    // instead of the expected error.
    try {
      outcome = component->IsInstalled() ? "true" : "false";
    } catch (const std::exception& e) {
      outcome = std::string("error: ") + e.what();
    }
    EXPECT_EQ(outcome, c.outcome) << c.checks;
  }
}

TEST_F(ComponentsTest, FiltersAndListingText) {
  ComponentPtr open = LoadComponent("<component type='cmd' description='Runtime'/>");
  // Without a filter the component is supported for each of these language ids, 0 included.
  for (uint32_t lcid : {0u, 1033u, 1031u}) EXPECT_TRUE(open->IsSupported(lcid)) << lcid;
  ComponentPtr english = LoadComponent("<component type='cmd' os_filter_lcid='1033'/>");
  EXPECT_TRUE(english->IsSupported(1033));
  EXPECT_FALSE(english->IsSupported(1031));

  // ToString writes the indent as spaces, then the description, then the filters that are set, in
  // the fixed order lang, pa, os whatever the attribute order. The two os bounds share one entry
  // around a slash, and an unset bound leaves its side empty: 40 as the lower bound alone gives
  // "os=40/", 100 as the upper alone gives "os=/100", and 45 with 120 gives "os=45/120".
  struct Case {
    std::string attributes;
    int indent;
    std::wstring text;
  } cases[] = {
      {"description='Runtime'", 0, L"Runtime"},
      {"description='Runtime' os_filter_lcid='1033' os_filter_greater='40'", 2, L"  Runtime, lang=1033, os=40/"},
      {"description='R' processor_architecture_filter='x64' os_filter_smaller='100'", 1, L" R, pa=x64, os=/100"},
      {"description='R' os_filter_lcid='!1031' processor_architecture_filter='x86' os_filter_greater='45' "
       "os_filter_smaller='120'",
       0, L"R, lang=!1031, pa=x86, os=45/120"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LoadComponent("<component type='msi' " + c.attributes + "/>")->ToString(c.indent), c.text)
        << c.attributes;
  // The list passes the same indent to its components and ends each with a newline, so an empty
  // list gives an empty string.
  EXPECT_EQ(LoadComponents("<component type='cmd' description='a'/><component type='msi' description='b'/>")
                .ToString(1),
            L" a\n b\n");
  EXPECT_EQ(Components().ToString(1), L"");
}

// Covers how a command line is put together: the package or command, then the parameters chosen
// for the UI level, then the arguments the session holds for the component. Nothing is started
// here; only BuildCommandLine and the state before a start are examined.
TEST_F(ComponentsTest, KindsLogTheirLoadAndBuildTheirCommandLines) {
  // Relative package names are expected as full paths under the current directory, so the expected
  // texts are built from it instead of being fixed.
  const std::wstring here = Tamlib::CurrentDirectory();
  // For msi this is a product code and goes to msiexec unchanged; the msu case uses the same text
  // and gets it combined with the current directory.
  const std::wstring product = L"{12345678-1234-1234-1234-123456789ABC}";
  // The key is matched against the description with case: 'Tools' receives /verbose, while the
  // component described as 'tools' in the last case does not.
  Session().component_args[L"Tools"] = L"/verbose";
  struct Case {
    std::string xml;
    // Selects among the full, basic and silent variants, with a fallback when the matching one is
    // not set. Silent with only cmdparameters_basic='/qb' takes /qb, silent with only
    // cmdparameters='full' takes full, and basic with only cmdparameters_silent='/quiet' takes
    // /quiet. At the full level a silent command that is present is left alone.
    UiLevel level;
    std::wstring loaded;   // the load's log line
    std::wstring command;  // the command line built
    std::vector<std::wstring> log;  // what building it logged
  } cases[] = {
      {"<component type='msi' package='" + Utf8(product) + "' description='P'/>", UiLevelFull,
       L"Loaded 'msi' component '" + product + L"'", L"msiexec /I \"" + product + L"\"", {}},
      {"<component type='msi' package='setup.msi' cmdparameters='/qn REBOOT=ReallySuppress'/>", UiLevelFull,
       L"Loaded 'msi' component 'setup.msi'",
       L"msiexec /I \"" + Tamlib::DirectoryCombine(here, L"setup.msi") + L"\" /qn REBOOT=ReallySuppress",
       {L"-- Additional command-line parameters: /qn REBOOT=ReallySuppress"}},
      {"<component type='msi' package='a.msi' cmdparameters='full' cmdparameters_basic='/qb'/>", UiLevelSilent,
       L"Loaded 'msi' component 'a.msi'",
       L"msiexec /I \"" + Tamlib::DirectoryCombine(here, L"a.msi") + L"\" /qb",
       {L"-- Additional command-line parameters: /qb"}},
      {"<component type='msi' package='a.msi' cmdparameters='full'/>", UiLevelSilent,
       L"Loaded 'msi' component 'a.msi'", L"msiexec /I \"" + Tamlib::DirectoryCombine(here, L"a.msi") + L"\" full",
       {L"-- Additional command-line parameters: full"}},
      {"<component type='msi' package='a.msi' description='Tools'/>", UiLevelFull,
       L"Loaded 'msi' component 'a.msi'",
       L"msiexec /I \"" + Tamlib::DirectoryCombine(here, L"a.msi") + L"\" /verbose",
       {L"-- Additional component arguments: /verbose"}},
      // Update packages are always paths, even when they look like a GUID.
      {"<component type='msu' package='" + Utf8(product) + "' cmdparameters_silent='/quiet'/>", UiLevelBasic,
       L"Loaded 'msu' component '" + product + L"'",
       L"wusa.exe \"" + Tamlib::DirectoryCombine(here, product) + L"\" /quiet",
       {L"-- Additional command-line parameters: /quiet"}},
      {"<component type='cmd' description='Tools' command='full.exe' command_basic='basic.exe'/>", UiLevelBasic,
       L"Loaded 'cmd' component 'Tools'", L"basic.exe /verbose", {L"-- Additional component arguments: /verbose"}},
      {"<component type='cmd' description='tools' command='full.exe' command_silent='silent.exe'/>", UiLevelFull,
       L"Loaded 'cmd' component 'tools'", L"full.exe", {}},
  };
  for (const Case& c : cases) {
    // Set before the load, so that loading and building both see the level of this case.
    world.UiLevel().override_level = c.level;
    // Drops what earlier cases logged; the comparisons below are for the exact list of lines, not
    // for a line contained in it.
    world.TakeLog();
    // The msi, msu and cmd kinds share ProcessComponent, which is where the test reaches
    // BuildCommandLine. The openfile kind is checked separately after the loop.
    auto component = std::dynamic_pointer_cast<ProcessComponent>(LoadComponent(c.xml));
    ASSERT_TRUE(component) << c.xml;
    EXPECT_EQ(world.TakeLog(), std::vector<std::wstring>{c.loaded}) << c.xml;
    EXPECT_EQ(component->BuildCommandLine(), c.command) << c.xml;
    // Building logs only the parts that were appended, so a command line without extra parameters
    // must leave the log empty.
    EXPECT_EQ(world.TakeLog(), c.log) << c.xml;
    // Never started: no exit code yet, and only mustreboot asks for a reboot.
    EXPECT_EQ(component->GetExitCode(), 16777215u);
    EXPECT_FALSE(component->IsExecuting());
    EXPECT_FALSE(component->IsRebootRequired());
  }

  ComponentPtr open = LoadComponent("<component type='openfile' file='readme.txt' mustreboot='true'/>");
  EXPECT_EQ(world.TakeLog(), std::vector<std::wstring>{L"Loaded 'openfile' component 'readme.txt'"});
  EXPECT_EQ(std::dynamic_pointer_cast<OpenFileComponent>(open)->file, L"readme.txt");
  EXPECT_FALSE(open->IsExecuting());
  // Unlike a process component that was not started, openfile reports 0 here, so it does not look
  // like a failure. The reboot request on the next line comes from its mustreboot attribute.
  EXPECT_EQ(open->GetExitCode(), 0u);
  EXPECT_TRUE(open->IsRebootRequired());
  open->Wait(1000);  // returns at once: nothing runs
}

// An embedfile without attributes is accepted and kept with empty paths. Both of its paths are
// expanded like the component's own attributes.
TEST_F(ComponentsTest, EmbeddedFilesAreKeptAndLogged) {
  SetEnv("BRL_COMP_VAR", "X");
  ComponentPtr c = LoadComponent(
      "<component type='cmd'><embedfile/><embedfile sourcefilepath='C:\\build\\%BRL_COMP_VAR%.dll' "
      "targetfilepath='%BRL_COMP_VAR%.dll'/></component>");
  ASSERT_EQ(c->embedfiles.size(), 2u);
  EXPECT_EQ(c->embedfiles[0]->sourcefilepath, L"");
  EXPECT_EQ(c->embedfiles[1]->sourcefilepath, L"C:\\build\\X.dll");
  EXPECT_EQ(c->embedfiles[1]->targetfilepath, L"X.dll");
  // The children are logged first and the component last, because its "Loaded" line is written
  // once its children have been read.
  EXPECT_EQ(world.TakeLog(), (std::vector<std::wstring>{L"Read 'embedfile', source=, target=",
                                                        L"Read 'embedfile', source=C:\\build\\X.dll, target=X.dll",
                                                        L"Loaded 'cmd' component ''"}));
  // Load is called directly here, since the component only hands it elements already named
  // embedfile. A null node and a wrongly named one have separate messages.
  EmbedFile file;
  EXPECT_EQ(ErrorOf([&] { file.Load(nullptr); }), "Expected 'embedfile' node");
  Xml other("<embed/>");
  EXPECT_EQ(ErrorOf([&] { file.Load(other.Root()); }), "Expected 'embedfile' node, got 'embed'");
}

TEST_F(ComponentsTest, DownloadDialogsLoadTheirTextsAndFiles) {
  SetEnv("BRL_COMP_VAR", "X");
  Xml doc(
      "<downloaddialog dialog_caption='c%BRL_COMP_VAR%' dialog_message='m' dialog_message_downloading='d' "
      "dialog_message_connecting='n' dialog_message_sendingrequest='s' buttonstart_caption='b' "
      "buttoncancel_caption='q'><!-- skipped -->"
      "<download componentname='One' sourceurl='http://h/p/one.exe' destinationpath='%BRL_COMP_VAR%'/>"
      "<download componentname='Two' sourcepath='two.exe' destinationpath='d' destinationfilename='t.exe' "
      "alwaysdownload='false'/></downloaddialog>");
  // The dialog is loaded on its own, without a component around it, so the log checked below holds
  // only the lines of the dialog and its files.
  DownloadDialog dialog;
  dialog.Load(doc.Root());
  EXPECT_EQ(dialog.dialog_caption, L"cX");
  EXPECT_EQ(dialog.dialog_message, L"m");
  EXPECT_EQ(dialog.dialog_message_downloading, L"d");
  EXPECT_EQ(dialog.dialog_message_connecting, L"n");
  EXPECT_EQ(dialog.dialog_message_sendingrequest, L"s");
  EXPECT_EQ(dialog.buttonstart_caption, L"b");
  EXPECT_EQ(dialog.buttoncancel_caption, L"q");
  EXPECT_FALSE(dialog.autostartdownload);
  ASSERT_EQ(dialog.downloadfiles.size(), 2u);
  // The first element leaves out alwaysdownload and shows that its default is true; the second
  // sets it to false.
  const DownloadFile& one = *dialog.downloadfiles[0];
  EXPECT_EQ(one.sourceurl, L"http://h/p/one.exe");
  EXPECT_EQ(one.destinationpath, L"X");
  EXPECT_TRUE(one.alwaysdownload);
  EXPECT_FALSE(dialog.downloadfiles[1]->alwaysdownload);
  EXPECT_EQ(dialog.downloadfiles[1]->sourcepath, L"two.exe");
  // Each file logs its URL or, when it has only a path, that path. The dialog's summary follows,
  // as it needs the final count.
  EXPECT_EQ(world.TakeLog(), (std::vector<std::wstring>{
                                 L"Loaded 'download' dialog component 'One', source=http://h/p/one.exe",
                                 L"Loaded 'download' dialog component 'Two', source=two.exe",
                                 L"Loaded 'download' configuration 'cX' with 2 file(s)",
                             }));
  // The files sit one level below the dialog, so an indent of 1 puts two spaces before their
  // names.
  EXPECT_EQ(dialog.ToString(1), L"  One\n  Two\n");

  struct Case {
    std::string xml;
    std::string error;
  } cases[] = {
      {"<downloaddialog dialog_caption='c'/>", "Invalid  Download dialog 'c', requires at least one download file."},
      {"<downloaddialog><file/></downloaddialog>", "Expected 'download' node, got 'file'"},
      {"<downloaddialog><download componentname='n'/></downloaddialog>",
       "Error in 'download' dialog component 'n', missing source url or path"},
      {"<downloaddialog autostartdownload='on'><download sourcepath='x'/></downloaddialog>",
       "Invalid boolean value: on"},
      {"<download/>", "Expected 'downloaddialog' node, got 'download'"},
  };
  for (const Case& c : cases) {
    Xml bad(c.xml);
    // A new dialog for each case, so that nothing read before an earlier failure can affect the
    // next one.
    DownloadDialog d;
    EXPECT_EQ(ErrorOf([&] { d.Load(bad.Root()); }), c.error) << c.xml;
  }
  DownloadDialog none;
  EXPECT_EQ(ErrorOf([&] { none.Load(nullptr); }), "Expected 'downloaddialog' node");
  Xml autostart("<downloaddialog autostartdownload='TRUE'><download sourcepath='x'/></downloaddialog>");
  // The same object can still be loaded after the failed call with a null node.
  none.Load(autostart.Root());
  EXPECT_TRUE(none.autostartdownload);
}

// In these cases a copy is wanted when alwaysdownload is off, the source file exists and the
// destination file does not. A download needs a URL, and then either alwaysdownload or a
// destination that is missing with no source file to copy. With alwaysdownload and no URL neither
// applies, even though the source exists.
TEST_F(ComponentsTest, DownloadFilesDecideBetweenCopyDownloadAndNothing) {
  const std::wstring dir = world.Path(L"dest");
  const std::wstring source = world.Path(L"source.exe");
  std::ofstream(world.Dir() / "source.exe") << "payload";
  // The folder has to exist before present.exe is written, because an ofstream does not create
  // directories and would fail without throwing. The unnamed streams close at the end of their
  // statements, so both files are complete before the cases run.
  Tamlib::DirectoryCreate(dir);
  std::ofstream(world.Dir() / "dest" / "present.exe") << "old";
  struct Case {
    std::wstring url, path, name;
    bool always;
    std::wstring destination;
    bool copy, download;
  } cases[] = {
      // The URL's last segment names the file, even for a copy.
      {L"http://h/p/source.exe", source, L"", false, Tamlib::DirectoryCombine(dir, L"source.exe"), true, false},
      {L"", source, L"", false, dir, true, false},  // no name and no URL: the folder itself
      {L"", source, L"new.exe", false, Tamlib::DirectoryCombine(dir, L"new.exe"), true, false},
      {L"", source, L"new.exe", true, Tamlib::DirectoryCombine(dir, L"new.exe"), false, false},
      {L"http://h/new.exe", source, L"", true, Tamlib::DirectoryCombine(dir, L"new.exe"), false, true},
      {L"http://h/present.exe", source, L"", true, Tamlib::DirectoryCombine(dir, L"present.exe"), false, true},
      {L"http://h/present.exe", source, L"", false, Tamlib::DirectoryCombine(dir, L"present.exe"), false, false},
      {L"http://h/new.exe", world.Path(L"absent.exe"), L"", false, Tamlib::DirectoryCombine(dir, L"new.exe"), false,
       true},
      {L"", world.Path(L"absent.exe"), L"new.exe", false, Tamlib::DirectoryCombine(dir, L"new.exe"), false, false},
  };
  for (const Case& c : cases) {
    // The fields are set directly, which keeps loading and variable expansion out of the decision
    // being tested.
    DownloadFile file;
    file.sourceurl = c.url;
    file.sourcepath = c.path;
    file.destinationpath = dir;
    file.destinationfilename = c.name;
    file.alwaysdownload = c.always;
    const std::string what = Utf8(c.url + L" " + c.path + L" " + c.name) + (c.always ? " always" : "");
    EXPECT_EQ(file.GetDestination(), c.destination) << what;
    EXPECT_EQ(file.IsCopyRequired(), c.copy) << what;
    EXPECT_EQ(file.IsDownloadRequired(), c.download) << what;
  }

  // The dialog waits for its Start button only for a download, and stops asking
  // at the first file that needs one.
  SetEnv("BRL_COMP_DIR", Utf8(dir));
  // The paths reach the elements through environment variables, so this part also runs the
  // decision on values that Load expanded.
  SetEnv("BRL_COMP_SOURCE", Utf8(source));
  Xml doc(
      "<downloaddialog><download componentname='copy' sourcepath='%BRL_COMP_SOURCE%' destinationpath='%BRL_COMP_DIR%' "
      "alwaysdownload='false'/><download componentname='get' sourceurl='http://h/new.exe' "
      "destinationpath='%BRL_COMP_DIR%'/><download componentname='later' sourceurl='http://h/l.exe' "
      "destinationpath='%BRL_COMP_DIR%'/></downloaddialog>");
  DownloadDialog dialog;
  dialog.Load(doc.Root());
  // Removes the load's lines, leaving only those written while the dialog asks its files.
  world.TakeLog();
  EXPECT_TRUE(dialog.IsDownloadRequired());
  // The first file has neither a URL nor a name, so its destination is the folder; it is logged as
  // not existing because the question is about a file. The second file answers True, and the
  // absence of a third line shows that 'later' was not asked.
  EXPECT_EQ(world.TakeLog(), (std::vector<std::wstring>{
                                 L"Destination '" + dir + L"', exists=False, download=False",
                                 L"Destination '" + Tamlib::DirectoryCombine(dir, L"new.exe") +
                                     L"', exists=False, download=True",
                             }));
  // Keeps only the file to be copied. A copy alone does not count as a download, so the answer
  // changes to false.
  dialog.downloadfiles.resize(1);
  EXPECT_FALSE(dialog.IsDownloadRequired());
}

// Command components run the helper program of the process tests; only the exit
// code 0 succeeds, and the failure names the code in hexadecimal.
TEST_F(ComponentsTest, CommandsRunAndTheirExitCodesAreJudged) {
  // Quoting keeps a program path with spaces together as one argument. The added double quotes do
  // not end the command attribute, which is delimited by single quotes.
  const std::wstring helper =
      Tamlib::QuoteProgramName(checks_test::HostPath("BRANTLOW_BUILD", L"tests/" + Tamlib::ToWide(BRL_PROCESS_HELPER)));
  struct Case {
    std::wstring arguments;
    std::string error;
  } cases[] = {
      {L"exit 0", ""},
      {L"exit 1", "Error executing 'Tools': 0x1"},
      {L"exit 3010", "Error executing 'Tools': 0xbc2"},  // a reboot code is a failure for cmd
  };
  for (const Case& c : cases) {
    const std::wstring command = helper + L" " + c.arguments;
    auto component = std::dynamic_pointer_cast<CmdComponent>(
        LoadComponent("<component type='cmd' description='Tools' command='" + Utf8(command) + "'/>"));
    ASSERT_TRUE(component);
    world.TakeLog();
    component->Exec();
    EXPECT_EQ(world.TakeLog(), std::vector<std::wstring>{L"Executing: " + command});
    // Exec only starts the program; the exit code is judged in Wait, which throws for anything but
    // 0. For 3010 the hexadecimal text is bc2: 11 * 256 + 12 * 16 + 2.
    EXPECT_EQ(ErrorOf([&] { component->Wait(1000); }), c.error) << Utf8(command);
    EXPECT_FALSE(component->IsExecuting());
    // The offset 5 skips "exit ", so "exit 3010" is compared with 3010. The code stays readable
    // after Wait has thrown.
    EXPECT_EQ(component->GetExitCode(), std::stoul(c.arguments.substr(5)));
    EXPECT_FALSE(component->IsRebootRequired());
  }

  // The component's arguments from the command line reach the program.
  Session().component_args[L"Tools"] = L"/verbose";
  const std::wstring out = world.Path(L"args.txt");
  // The helper's args mode writes the arguments that follow the file name into that file, so what
  // it received can be compared byte for byte.
  auto tools = LoadComponent("<component type='cmd' description='Tools' command='" +
                             Utf8(helper + L" args \"" + out + L"\"") + "'/>");
  tools->Exec();
  // The file may be read only after the program has ended, otherwise it could be missing or
  // incomplete.
  tools->Wait(1000);
  std::ifstream written(world.Dir() / "args.txt", std::ios::binary);
  // The length is given because the expected text contains a zero byte: 8 characters of /verbose
  // plus the terminator make 9. Built from the literal alone, the string would stop before that
  // byte.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), std::string("/verbose\0", 9));

  // A program that cannot start leaves the component without an exit code.
  auto missing = LoadComponent("<component type='cmd' description='M' command='" +
                               Utf8(world.Path(L"no-such-program")) + "'/>");
  // Only the name of the failing call is compared, since the rest of the message depends on the
  // system. The exception comes from Exec itself, before there is a process to wait for.
  EXPECT_NE(ErrorOf([&] { missing->Exec(); }).find("CreateProcessW: "), std::string::npos);
  EXPECT_EQ(missing->GetExitCode(), 16777215u);
}

}  // namespace
