// Install and reference configurations read from their elements: every attribute
// lands in its field, defaults, reading order, the GUID of each configuration and
// the listing texts. The manager's run over the kept configurations, with a main
// dialog that records what it is handed.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "app/command_line_info.h"
#include "app/config_file_manager.h"
#include "checks_env.h"
#include "config/config_file.h"
#include "config/configuration.h"
#include "config/configurations.h"
#include "tamlib/error.h"
#include "tamlib/strings.h"
#include "tamlib/sysinfo.h"
#include "test_support.h"

using namespace Brantlow;
using checks_test::TestWorld;
using checks_test::Xml;

namespace {

// An empty result means that nothing was thrown, so comparing with a non-empty expected message
// also fails when fn succeeds. Only exceptions derived from std::exception are turned into text;
// anything else goes on to the test framework.
std::string ErrorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Both arguments are pasted into the XML unescaped, so they must already be well formed, with
// values in either kind of quote. The type attribute is written here, so callers must not pass a
// second one. A failing Load is not caught and ends the calling test.
InstallConfiguration LoadInstall(const std::string& attributes, const std::string& children = "") {
  Xml doc("<configuration type=\"install\" " + attributes + ">" + children + "</configuration>");
  InstallConfiguration configuration;
  configuration.Load(doc.Root());
  return configuration;
}

// Converts to UTF-8 so that wide fields can be compared with the narrow names and literals the
// tests are written with.
std::string Narrow(const std::wstring& text) { return Tamlib::ToUtf8(text); }

// The framework builds a new fixture object for each test, so a test gets its own TestWorld,
// constructed before its body and destroyed after it.
class ConfigurationTest : public ::testing::Test {
 protected:
  TestWorld world;
};

// The element carries nothing but its type, so each value checked here is what a configuration
// holds when the attribute is left out. Changing a default changes how existing documents behave,
// and this test is where that shows.
TEST_F(ConfigurationTest, BareInstallConfigurationHasTheDefaults) {
  InstallConfiguration c = LoadInstall("");
  EXPECT_TRUE(c.dialog_caption.empty() && c.cab_path.empty() && c.complete_command.empty());
  EXPECT_FALSE(c.must_reboot_required);
  EXPECT_TRUE(c.wait_for_complete_command);
  EXPECT_TRUE(c.auto_close_if_installed);
  EXPECT_FALSE(c.auto_close_on_error);
  EXPECT_TRUE(c.dialog_show_installed);
  EXPECT_TRUE(c.dialog_show_required);
  EXPECT_TRUE(c.allow_continue_on_error);
  EXPECT_TRUE(c.cab_path_autodelete);
  EXPECT_FALSE(c.auto_start);
  EXPECT_FALSE(c.auto_continue_on_reboot);
  EXPECT_FALSE(c.dialog_position.IsSet());
  EXPECT_FALSE(c.dialog_skip_button_position.IsSet());
  EXPECT_EQ(c.type, ConfigurationInstall);
  // Without any language attribute the answer is the user's LCID as decimal text, not an empty
  // string. The expected value is computed at run time, so the test does not depend on the locale
  // of the machine.
  EXPECT_EQ(c.GetLanguage(), Tamlib::ToText(int32_t(Tamlib::GetLcid(Tamlib::LcidUser))));
}

// Each text attribute carries its own name as value, so a field wired to the
// wrong attribute shows at once.
TEST_F(ConfigurationTest, EveryTextAttributeLandsInItsField) {
  using Field = std::wstring InstallConfiguration::*;
  // Each row pairs an attribute name with a pointer to the member it must fill. The same rows
  // build the XML and drive the checks, so a new text attribute is covered by adding one row;
  // nothing reports a row that was forgotten.
  const std::vector<std::pair<const char*, Field>> texts = {
      {"dialog_caption", &InstallConfiguration::dialog_caption},
      {"dialog_message", &InstallConfiguration::dialog_message},
      {"dialog_bitmap", &InstallConfiguration::dialog_bitmap},
      {"skip_caption", &InstallConfiguration::skip_caption},
      {"install_caption", &InstallConfiguration::install_caption},
      {"cancel_caption", &InstallConfiguration::cancel_caption},
      {"status_installed", &InstallConfiguration::status_installed},
      {"status_notinstalled", &InstallConfiguration::status_notinstalled},
      {"failed_exec_command_continue", &InstallConfiguration::failed_exec_command_continue},
      {"installation_none", &InstallConfiguration::installation_none},
      {"installation_completed", &InstallConfiguration::installation_completed},
      {"reboot_required", &InstallConfiguration::reboot_required},
      {"installing_component_wait", &InstallConfiguration::installing_component_wait},
      {"dialog_otherinfo_caption", &InstallConfiguration::dialog_otherinfo_caption},
      {"dialog_otherinfo_link", &InstallConfiguration::dialog_otherinfo_link},
      {"complete_command", &InstallConfiguration::complete_command},
      {"complete_command_silent", &InstallConfiguration::complete_command_silent},
      {"complete_command_basic", &InstallConfiguration::complete_command_basic},
      {"cab_dialog_message", &InstallConfiguration::cab_dialog_message},
      {"cab_dialog_caption", &InstallConfiguration::cab_dialog_caption},
      {"cab_cancelled_message", &InstallConfiguration::cab_cancelled_message},
      {"cab_path", &InstallConfiguration::cab_path},
      {"reboot_cmd", &InstallConfiguration::reboot_cmd},
      {"lcid_filter", &InstallConfiguration::lcid_filter},
      {"language", &InstallConfiguration::language},
      {"language_id", &InstallConfiguration::language_id},
      {"os_filter_greater", &InstallConfiguration::os_filter_greater},
      {"os_filter_smaller", &InstallConfiguration::os_filter_smaller},
      {"processor_architecture_filter", &InstallConfiguration::processor_architecture_filter},
  };
  std::string attributes;
  // Builds text such as dialog_caption="dialog_caption" dialog_message="dialog_message", so that a
  // single load fills all the fields in the table.
  for (const auto& [name, field] : texts) attributes += std::string(name) + "=\"" + name + "\" ";
  InstallConfiguration c = LoadInstall(attributes);
  // The name is streamed into the failure text because the loop runs one assertion for all rows,
  // and the line number alone would not tell which field is wrong.
  for (const auto& [name, field] : texts) EXPECT_EQ(Narrow(c.*field), name) << name;
  EXPECT_EQ(Session().cab_path, L"cab_path");  // what #CABPATH reads from now on
}

TEST_F(ConfigurationTest, EveryBoolAndPositionAttributeLandsInItsField) {
  using Flag = bool InstallConfiguration::*;
  // The flags need a table of their own because a bool cannot carry its attribute's name as a text
  // can. They are therefore judged by whether they leave their default.
  const std::vector<std::pair<const char*, Flag>> flags = {
      {"must_reboot_required", &InstallConfiguration::must_reboot_required},
      {"wait_for_complete_command", &InstallConfiguration::wait_for_complete_command},
      {"auto_close_if_installed", &InstallConfiguration::auto_close_if_installed},
      {"auto_close_on_error", &InstallConfiguration::auto_close_on_error},
      {"dialog_show_installed", &InstallConfiguration::dialog_show_installed},
      {"dialog_show_required", &InstallConfiguration::dialog_show_required},
      {"allow_continue_on_error", &InstallConfiguration::allow_continue_on_error},
      {"cab_path_autodelete", &InstallConfiguration::cab_path_autodelete},
      {"auto_start", &InstallConfiguration::auto_start},
      {"auto_continue_on_reboot", &InstallConfiguration::auto_continue_on_reboot},
  };
  using Place = WindowPosition InstallConfiguration::*;
  // Positions are parsed from four comma-separated numbers. The first number identifies the row
  // and the other three stay the same.
  const std::vector<std::pair<const char*, Place>> places = {
      {"dialog_position", &InstallConfiguration::dialog_position},
      {"dialog_components_list_position", &InstallConfiguration::dialog_components_list_position},
      {"dialog_message_position", &InstallConfiguration::dialog_message_position},
      {"dialog_bitmap_position", &InstallConfiguration::dialog_bitmap_position},
      {"dialog_otherinfo_link_position", &InstallConfiguration::dialog_otherinfo_link_position},
      {"dialog_osinfo_position", &InstallConfiguration::dialog_osinfo_position},
      {"dialog_install_button_position", &InstallConfiguration::dialog_install_button_position},
      {"dialog_cancel_button_position", &InstallConfiguration::dialog_cancel_button_position},
      {"dialog_skip_button_position", &InstallConfiguration::dialog_skip_button_position},
  };
  // Every flag flipped away from its default; every position numbered by its row.
  InstallConfiguration defaults = LoadInstall("");
  std::string attributes;
  // The value is derived from the loaded default: wait_for_complete_command is true by default and
  // gets "FALSE", auto_start is false and gets "True". A later change of a default therefore needs
  // no change here. The two spellings also show that boolean words are accepted in different
  // letter cases.
  for (const auto& [name, flag] : flags)
    attributes += std::string(name) + "=\"" + (defaults.*flag ? "FALSE" : "True") + "\" ";
  // Row 0 becomes "1,2,3,4" and row 8 becomes "9,2,3,4". A position that lands in the wrong field
  // shows a wrong x, and swapped parts within one position show too, because 2, 3 and 4 differ.
  for (size_t i = 0; i < places.size(); ++i)
    attributes += std::string(places[i].first) + "=\"" + std::to_string(i + 1) + ",2,3,4\" ";
  InstallConfiguration c = LoadInstall(attributes);
  // A flag that still equals its default was not reached by its attribute.
  for (const auto& [name, flag] : flags) EXPECT_NE(c.*flag, defaults.*flag) << name;
  for (size_t i = 0; i < places.size(); ++i) {
    const WindowPosition& p = c.*places[i].second;
    // The four parts are compared as vectors so that a failure prints all of them at once instead
    // of only the first that differs.
    EXPECT_EQ(std::vector<int32_t>({p.x, p.y, p.width, p.height}),
              std::vector<int32_t>({int32_t(i + 1), 2, 3, 4}))
        << places[i].first;
  }
}

// Each case expects the exact message, so it checks which error is found first as well as that
// there is one. The order of the attributes in the XML does not matter: in the first case
// auto_start='no' stands first, yet 'yes' is the value reported.
TEST_F(ConfigurationTest, LoadFailures) {
  const struct {
    std::string xml, message;
  } cases[] = {
      // The first invalid value in reading order decides (cab_path_autodelete is
      // read before must_reboot_required, which is read before auto_start).
      {"<configuration type='install' auto_start='no' must_reboot_required='yes'/>",
       "Invalid boolean value: yes"},
      {"<configuration type='install' must_reboot_required='yes' cab_path_autodelete='1'/>",
       "Invalid boolean value: 1"},
      {"<configuration type='install' language='#Nope'/>", "Invalid variable #Nope in '#Nope'"},
      {"<config type='install'/>", "Expected 'configuration' node, got 'config'"},
      {"<configuration type='reference'><component type='cmd'/></configuration>", "Unexpected node 'component'"},
  };
  for (const auto& c : cases) {
    Xml doc(c.xml);
    // The class to load is chosen here from the type attribute, because Load works on an object
    // that already exists. The misnamed 'config' element also has a type, so it reaches
    // InstallConfiguration and is refused there by its node name.
    std::string type = doc.Root()->Attribute("type");
    ConfigurationPtr configuration;
    if (type == "install")
      configuration = std::make_shared<InstallConfiguration>();
    else
      configuration = std::make_shared<ReferenceConfiguration>();
    // The object is new for each case, so nothing from an earlier, half-finished load can
    // influence the next message.
    EXPECT_EQ(ErrorOf([&] { configuration->Load(doc.Root()); }), c.message) << c.xml;
  }
  // A null node is refused with an exception and not dereferenced. The message lacks the "got"
  // part because there is no node whose name could be shown.
  InstallConfiguration missing;
  EXPECT_EQ(ErrorOf([&] { missing.Load(nullptr); }), "Expected 'configuration' node");
}

TEST_F(ConfigurationTest, EachConfigurationStartsANewGuid) {
  // Both loads use the same attribute text, so a difference between the two paths can only come
  // from what the variables expand to at that moment.
  InstallConfiguration first = LoadInstall("cab_path='#TEMPPATH#GUID'");
  // This must be a copy taken before the second load, since that load replaces the GUID in the
  // session.
  std::wstring first_guid = Session().guid;
  InstallConfiguration second = LoadInstall("cab_path='#TEMPPATH#GUID'");
  EXPECT_NE(first.cab_path, second.cab_path);
  // The path ends with the GUID that is current after the load. An install configuration therefore
  // takes its new GUID before it expands cab_path; with the steps reversed, the path would end
  // with the previous GUID.
  EXPECT_TRUE(Tamlib::EndsWith(first.cab_path, first_guid));
  EXPECT_TRUE(Tamlib::EndsWith(second.cab_path, Session().guid));
  // The session keeps one cab path, and the latest load overwrites it.
  EXPECT_EQ(Session().cab_path, second.cab_path);
}

TEST_F(ConfigurationTest, ReferenceReadsItsChildrenAndIgnoresNothingElse) {
  // The comment node must be passed over without an error, although an unexpected element such as
  // 'component' makes the same Load throw. Of the two configfile children the later one decides,
  // so 'first.xml' must not survive.
  Xml doc("<configuration type='reference' lcid_filter='1031'><!-- note -->"
          "<configfile filename='first.xml'/><configfile filename='#GUID.xml'/></configuration>");
  // Copied before Load because the expected file name is built from the old GUID, which is gone
  // from the session afterwards.
  std::wstring guid_before = Session().guid;
  ReferenceConfiguration reference;
  reference.Load(doc.Root());
  // The file name is expanded before the reference's own GUID step.
  EXPECT_EQ(reference.filename, guid_before + L".xml");
  EXPECT_NE(Session().guid, guid_before);
  EXPECT_EQ(reference.type, ConfigurationReference);
  EXPECT_FALSE(reference.download_dialog);
  // The argument of ToString is the indent in spaces. A reference ends with one line break,
  // whereas an install configuration ends with two.
  EXPECT_EQ(reference.ToString(2), L"  Reference , lang=1031\n");

  // An install configuration ignores children other than components.
  InstallConfiguration install = LoadInstall("", "<downloaddialog/><configfile filename='x'/>");
  EXPECT_TRUE(install.components.empty());
}

TEST_F(ConfigurationTest, ListingTexts) {
  // The rows show which attribute supplies the language: language wins over lcid_filter (Deutsch,
  // not 1031), language_id wins over it too (1033, not 1031), and otherwise the filter text itself
  // is shown. An absent lower system bound leaves its side empty, as in "os=/100", and parts
  // without any value are left out.
  const struct {
    std::string attributes;
    std::wstring text;
  } cases[] = {
      {"lcid_filter='1031' language='Deutsch' os_filter_greater='40' os_filter_smaller='60'",
       L"Install, lang=Deutsch, os=40/60\n\n"},
      {"language_id='1033' lcid_filter='1031' processor_architecture_filter='x86,x64'",
       L"Install, lang=1033, pa=x86,x64\n\n"},
      {"lcid_filter='1031,1033' os_filter_smaller='100'", L"Install, lang=1031,1033, os=/100\n\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(LoadInstall(c.attributes).ToString(0), c.text) << c.attributes;
  EXPECT_EQ(LoadInstall("language='Deutsch'").ToString(2), L"  Install, lang=Deutsch\n\n");
}

// A main dialog that records the configurations it runs and ends each with the
// answer of the test's list (OK when the list is exhausted).
class RecordingDialog : public IMainDialog {
 public:
  // The three result vectors are kept by reference, so they must outlive the dialog. This lets a
  // test read them without asking the dialog, which belongs to the manager.
  RecordingDialog(std::vector<bool> answers, std::vector<std::wstring>& ran, std::vector<bool>& has_next,
                  std::vector<UiLevel>& levels)
      : answers_(std::move(answers)), ran_(ran), has_next_(has_next), levels_(levels) {}
  bool RunConfiguration(const InstallConfigurationPtr& configuration, uint32_t lcid, bool has_next) override {
    last_lcid = lcid;
    // The language serves as the label of a configuration, so the order of the runs can be
    // compared as a plain list.
    ran_.push_back(configuration->language);
    has_next_.push_back(has_next);
    // Recorded before the level is changed below, so the entry is what the manager had set up for
    // this run.
    levels_.push_back(UiLevelSettings().configured_level);
    // The dialog may change the level; the manager restores it for the next one.
    UiLevelSettings().configured_level = UiLevelBasic;
    // The current run is already in ran_, so its answer is at size minus one. With the answers
    // {false, true} the first run reads index 0 and returns false; with an empty list 1 > 0 holds
    // and the result is true. The size test must come first because it keeps the index in range.
    bool ok = ran_.size() > answers_.size() || answers_[ran_.size() - 1];
    return ok;
  }
  void RunDownloadDialog(const DownloadDialogPtr&) override {}
  // A fixed value, which lets a test see that Run returns the dialog's result code.
  int ResultCode() const override { return 42; }

  uint32_t last_lcid = 0;

 private:
  std::vector<bool> answers_;
  std::vector<std::wstring>& ran_;
  std::vector<bool>& has_next_;
  std::vector<UiLevel>& levels_;
};

// The manager with a recording dialog; tests fill its list directly, as loading
// would leave it, or load it.
struct RunFixture {
  // Members are initialised in the order of their declaration, not in the order written here. The
  // vectors therefore exist before the dialog binds references to them, and dialog is set before
  // manager takes ownership of it. Reordering the members would break this.
  explicit RunFixture(std::vector<bool> answers)
      : dialog(new RecordingDialog(std::move(answers), ran, has_next, levels)),
        manager(std::unique_ptr<IMainDialog>(dialog)) {}
  // Puts a configuration straight into the manager's list without a document, so filters and
  // reading play no part in the tests that use it.
  void Add(const std::string& language) {
    auto configuration = std::make_shared<InstallConfiguration>();
    configuration->language = Tamlib::ToWide(language);
    manager.configurations.push_back(configuration);
  }
  std::vector<std::wstring> ran;
  std::vector<bool> has_next;
  std::vector<UiLevel> levels;
  RecordingDialog* dialog;  // owned by the manager
  // Declared last and so destroyed first: the manager and the dialog it owns are gone before the
  // vectors the dialog refers to.
  ConfigFileManager manager;
};

TEST_F(ConfigurationTest, RunGoesOnWhileTheDialogEndsWithOk) {
  RunFixture all({true, true, true});
  all.Add("a");
  all.Add("b");
  all.Add("c");
  // Set directly on the main document's object, as no document is loaded in this test. Run has to
  // put it into effect before the first dialog.
  all.manager.MainConfigFile().ui_level = UiLevelSilent;
  EXPECT_EQ(all.manager.Run(), 42);
  EXPECT_EQ(all.ran, std::vector<std::wstring>({L"a", L"b", L"c"}));
  // The flag tells the dialog whether another configuration follows, so it is false for the last
  // one only.
  EXPECT_EQ(all.has_next, std::vector<bool>({true, true, false}));
  // The document's level applies to the first; each later one gets the level
  // that was in effect before the previous dialog ran.
  EXPECT_EQ(all.levels, std::vector<UiLevel>({UiLevelSilent, UiLevelSilent, UiLevelSilent}));

  // The first answer is false, so Run must stop there. The answer true for "b" is never used,
  // which shows that the list is left and not merely skipped by one.
  RunFixture stopped({false, true});
  stopped.Add("a");
  stopped.Add("b");
  stopped.manager.Run();
  EXPECT_EQ(stopped.ran, std::vector<std::wstring>({L"a"}));
}

// The list is not checked in advance: the manager objects when it reaches the reference, so "a"
// has already run by then. The empty answer list makes "a" end with OK; otherwise the run would
// stop before the reference.
TEST_F(ConfigurationTest, RunRefusesAReferenceLeftInTheList) {
  RunFixture fixture({});
  fixture.Add("a");
  fixture.manager.configurations.push_back(std::make_shared<ReferenceConfiguration>());
  EXPECT_EQ(ErrorOf([&] { fixture.manager.Run(); }), "Unexpected configuration type 2");
  EXPECT_EQ(fixture.ran, std::vector<std::wstring>({L"a"}));
}

// References are replaced in place by what their documents contribute; with
// /DisplayConfig they stay as they are and nothing further is loaded.
TEST_F(ConfigurationTest, ReferencesAreMergedInDocumentOrder) {
  // Wraps the body in a complete document and returns its full path as UTF-8, ready to be placed
  // in the configfile element of another document.
  auto write = [&](const std::string& name, const std::string& body) {
    test_support::WriteText(world.Dir() / name,
                          "<configurations><schema version='1.7.29433.0'/>" + body + "</configurations>");
    return Narrow(world.Path(Tamlib::ToWide(name)));
  };
  // The documents are written from the inside out, because each outer one contains the path of the
  // one it refers to.
  std::string inner = write("inner.xml", "<configuration type='install' language='C'/>");
  // The entry named 'skipped' has a filter that does not fit, which shows that filters also apply
  // inside a referenced document. The last entry refers to a further document, so replacing
  // references has to work through more than one level.
  std::string middle = write("middle.xml",
                             "<configuration type='install' language='B'/>"
                             "<configuration type='install' language='skipped' lcid_filter='1'/>"
                             "<configuration type='reference'><configfile filename='" + inner + "'/></configuration>");
  std::string main = write("main.xml",
                           "<configuration type='install' language='A'/>"
                           "<configuration type='reference' language='R'><configfile filename='" + middle +
                               "'/></configuration>"
                           "<configuration type='install' language='D'/>");
  test_support::ProcessWideScope<InstallerCommandLineInfo> command_line;
  // Must be set before LoadConfigurations, which takes the document to read from the command line.
  command_line->config_file = Tamlib::ToWide(main);
  // Joining the languages checks number and order in one comparison: a lost, repeated or misplaced
  // entry changes the text.
  auto languages = [](const ConfigFileManager& manager) {
    std::wstring text;
    for (const ConfigurationPtr& c : manager.configurations) text += c->language;
    return text;
  };

  RunFixture run({});
  ConfigFileManager& manager = run.manager;
  manager.LoadConfigurations();
  // A and D come from the main document. B and C stand where the reference was, C through the
  // nested one. Neither R nor 'skipped' may appear.
  EXPECT_EQ(languages(manager), L"ABCD");
  // The components are filtered by the language the configurations were chosen for.
  manager.Run();
  EXPECT_EQ(run.ran, std::vector<std::wstring>({L"A", L"B", L"C", L"D"}));
  EXPECT_EQ(run.dialog->last_lcid, Tamlib::GetLcid(Tamlib::LcidUser));

  command_line->display_config = true;
  // A second manager starts with an empty list, so the four entries of the first load cannot mix
  // with this one. It is only loaded and listed, never run, and is given no dialog.
  ConfigFileManager listing;
  listing.LoadConfigurations();
  // R is still in its place, and B and C are missing because the referenced document was not read.
  EXPECT_EQ(languages(listing), L"ARD");
  world.TakeLog();
  // The entries follow one another without a separator of their own; the blank line comes from the
  // two line breaks that end an install configuration.
  EXPECT_EQ(Narrow(listing.ToString()), "Install, lang=A\n\nReference , lang=R\nInstall, lang=D\n\n");
}

TEST_F(ConfigurationTest, NoMatchMessageTakesTheCountWithoutBeingAFormat) {
  // An empty message selects the built-in text. In the last row the first %s becomes 3 and "%%"
  // becomes a single percent sign, while the second %s stays as written.
  const struct {
    std::string message, expected;
  } cases[] = {
      {"", "No configuration matching locale and operating system found within 3 configuration(s)"},
      {"Nothing fits among %s configurations", "Nothing fits among 3 configurations"},
      // Only the first %s is the count; other conversions are text, never read as arguments.
      {"%s of %s: 100%% %n%d", "3 of %s: 100% %n%d"},
  };
  for (const auto& c : cases) {
    std::string body;
    // All three are rejected by their filter, so the 3 in the messages is the number of
    // configurations found, not of those kept.
    for (int i = 0; i < 3; ++i) body += "<configuration type='install' lcid_filter='1'/>";
    test_support::WriteText(world.Dir() / "main.xml",
                          "<configurations configuration_no_match_message='" + c.message +
                              "'><schema version='1.7.29433.0'/>" + body + "</configurations>");
    test_support::ProcessWideScope<InstallerCommandLineInfo> command_line;
    command_line->config_file = world.Path(L"main.xml");
    ConfigFileManager manager;
    // The load itself throws when nothing is left after filtering, so no call of Run is needed.
    EXPECT_EQ(ErrorOf([&] { manager.LoadConfigurations(); }), c.expected) << c.message;
  }
}

}  // namespace
