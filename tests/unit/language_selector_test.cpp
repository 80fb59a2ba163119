// The language selector's logic driven through a scripted view, the rules of
// choosing a language, and the running-application check.
#include <gtest/gtest.h>

#include <vector>

#include "app/language_selector.h"
#include "base/session.h"
#include "base/values.h"
#include "base/session.h"
#include "tamlib/log.h"
#include "test_support.h"

using namespace Brantlow;
using test_support::ErrorOf;

namespace {

// Records what the logic shows and plays a script of user actions.
class ScriptedView : public ILanguageSelectorView {
 public:
  enum Action { Confirm, Cancel };
  // One user action: an optional change of the highlighted entry, followed by a button.
  struct Step {
    int select;  // -2: leave the selection as it is
    Action action;
  };
  std::vector<Step> script;

  std::wstring caption, prompt, ok, cancel;
  std::vector<std::wstring> entries;
  // -1 means that nothing is highlighted, which is also what SetSelection stores for a position
  // outside the list.
  int selection = -1;
  bool banner = false;
  // -3 is a value SetSelection cannot produce, so it shows that RunModal was never entered.
  // RunModal copies the selection and prompt here before the script changes them.
  int initial_selection = -3;
  std::wstring initial_prompt;
  bool ended = false;

  void SetCaption(const std::wstring& c) override { caption = c; }
  void SetTexts(const std::wstring& p, const std::wstring& o, const std::wstring& c) override {
    prompt = p;
    ok = o;
    cancel = c;
  }
  void AddEntry(const std::wstring& text) override { entries.push_back(text); }
  int EntryCount() const override { return int(entries.size()); }
  void SetBanner(const Tamlib::Bytes&) override { banner = true; }
  // Positions outside the list clear the selection. With three entries, position 2 is kept, while
  // 10 and -1 both end as -1.
  void SetSelection(int position) override { selection = position >= 0 && position < EntryCount() ? position : -1; }
  int Selection() const override { return selection; }
  // Replays the script synchronously in place of a message loop. Whatever an event handler throws
  // passes straight through to the caller of Run.
  SelectorEnding RunModal(ILanguageSelectorEvents& events) override {
    initial_selection = selection;
    initial_prompt = prompt;
    for (const Step& step : script) {
      if (step.select != -2) {
        SetSelection(step.select);
        // SetSelection comes first, so the handler gets the position as the view accepted it and
        // finds the same value when it calls Selection.
        events.OnSelectionChanged(selection);
      }
      if (step.action == Confirm) events.OnConfirm();
      if (step.action == Cancel) events.OnCancel();
      // Steps after the one that led to End are not played, as a closed dialog takes no more
      // input.
      if (ended) return ending;
    }
    // Reached when the script runs out without an End call. An empty script therefore stands for a
    // dialog that goes away unanswered.
    return SelectorEnding::Other;
  }
  // Only records the ending. RunModal returns it once the event handler that called End has come
  // back.
  void End(SelectorEnding e) override {
    ended = true;
    ending = e;
  }

 private:
  SelectorEnding ending = SelectorEnding::Other;
};

// No window is ever found, so the other two actions have no reason to run and fail the test if
// they do.
RunningApplicationActions NoApplications() {
  return {[](const std::wstring&) { return false; }, [](const std::wstring&) { ADD_FAILURE() << "informed"; },
          [](int) { ADD_FAILURE() << "ended"; }};
}

// Each choice has a display text, a language id as text and a configuration type. The order
// matters: positions 0, 1 and 2 coincide with the language indexes of German, English and French,
// which several tests rely on.
const std::vector<LanguageChoice> kThree = {
    {L"Deutsch", L"1031", 1},
    {L"English", L"1033", 1},
    {L"Fran\u00E7ais", L"1036", 1},
};

class LanguageSelectorTest : public testing::Test {
 protected:
  // The log lies in the test's own folder, so LogText sees only what this test wrote.
  LanguageSelectorTest() { log_->SetLogFile((folder_ / "run.log").wstring()); }
  std::string LogText() { return test_support::ReadText(folder_ / "run.log"); }

  // Declared before log_ so that it is destroyed after it: members go in reverse order, and the
  // log file lies in this folder.
  test_support::ScratchDir folder_;
  test_support::ProcessWideScope<Tamlib::InstallerLog> log_;
  test_support::ProcessWideScope<InstallerSession> session_;
  test_support::ProcessWideScope<InstallerUILevel> level_;
};

}  // namespace

// An LCID has the primary language in its low ten bits and the sublanguage above them. Both count:
// 0x2C09 is English with sublanguage 11 and gives 1, while 0x3009 is English with sublanguage 12
// and falls back to 0. In the same way 0x4001 is Arabic with sublanguage 16 and gives 13, but
// 0x4401 with 17 gives 0.
TEST(LanguageSelectorTexts, LanguageIndexFromLcid) {
  struct Case {
    uint32_t lcid;
    int index;
  } cases[] = {
      {0x0407, 0}, {0x0C0A, 0}, {0x0000, 0}, {0x0009, 1}, {0x0409, 1}, {0x2C09, 1}, {0x3009, 0},
      {0x140C, 2}, {0x0810, 3}, {0x040A, 4}, {0x500A, 4}, {0x0816, 5}, {0x0413, 6}, {0x040E, 7},
      {0x0408, 8}, {0x041F, 9}, {0x0819, 10}, {0x0004, 11}, {0x1004, 11}, {0x0411, 12}, {0x4001, 13},
      {0x4401, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(LanguageIndexFromLcid(c.lcid), c.index) << std::hex << c.lcid;
}

TEST(LanguageSelectorTexts, TextsAndQuitRequests) {
  // The selector texts and the quit request have separate fallbacks. Index 6 has only a quit
  // request of its own and takes English selector texts. Indexes 14 and -1 take English selector
  // texts but the German quit request.
  struct Case {
    int index;
    std::wstring prompt, ok, cancel, quit;
  } cases[] = {
      {0, L"Bitte w\u00E4hlen Sie die Sprache der Installation:", L"OK", L"Abbrechen",
       L"Bitte verlassen Sie vorher Gridwright"},
      {1, L"Please choose the installation language:", L"OK", L"Cancel", L"Please quit Gridwright"},
      {4, L"Escoja el lenguaje durante la instalaci\u00F3n:", L"Aceptar", L"Cancelar", L"Por favor salga Gridwright"},
      // No Dutch selector texts, but a Dutch quit request.
      {6, L"Please choose the installation language:", L"OK", L"Cancel", L"Sluit Gridwright af"},
      {8, L"Παρακαλώ επιλέξτε τη γλώσσα εγκατάστασης:", L"\u039F\u039A", L"Άκυρο",
       L"Παρακαλώ διακόψτε τη διαδικασία Gridwright"},
      {10, L"Пожалуйста, выберите нужный язык установки:", L"\u041E\u041A", L"Отмена",
       L"Пожалуйста, закройте Gridwright"},
      {11, L"请选择安装语言：", L"确定", L"取消", L"请退出 Gridwright"},
      {12, L"ｲﾝｽﾄｰﾙの際の言語を選んでください:", L"OK", L"キャンセル", L"Gridwright を閉じてください"},
      {13, L"من فضلك اختر لغة التثبيت:", L"موافق", L"إلغاء الأمر", L"من فضلك قم بإنهاء Gridwright"},
      // Outside the table: English selector texts, German quit request.
      {14, L"Please choose the installation language:", L"OK", L"Cancel", L"Bitte verlassen Sie vorher Gridwright"},
      {-1, L"Please choose the installation language:", L"OK", L"Cancel", L"Bitte verlassen Sie vorher Gridwright"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    SelectorTexts texts = LanguageTexts(c.index);
    EXPECT_EQ(texts.prompt, c.prompt);
    EXPECT_EQ(texts.ok, c.ok);
    EXPECT_EQ(texts.cancel, c.cancel);
    // The application's name goes where the language needs it, at the start in Japanese and in the
    // middle in Dutch, so it is not simply appended.
    EXPECT_EQ(FormatQuitRequest(L"Gridwright", c.index), c.quit);
  }
}

// The order of the check's own table decides, not the order of the running windows: the third case
// lists Mailwright's window first, yet Scriptwright is named.
TEST(RunningApplicationCheck, FirstRunningApplicationInTableOrderIsNamed) {
  struct Case {
    std::vector<std::wstring> running;
    std::wstring named;
  } cases[] = {
      {{}, L""},
      {{L"GWWMdiFrame"}, L"Gridwright"},
      {{L"MailwrightMessageWindow", L"SWWMdiFrame"}, L"Scriptwright"},
      {{L"QSWMdiFrame", L"PWWMdiFrame"}, L"Pagewright"},
      {{L"MailwrightMessageWindow"}, L"Mailwright"},
      {{L"qswmdiframe"}, L""},
  };
  for (const auto& c : cases) {
    std::vector<std::wstring> informed;
    std::vector<int> ended;
    // The fake compares window names exactly, so the lower-case name in the last case matches
    // nothing. Its end action returns, which lets the test see whether the check goes on after the
    // first hit.
    RunningApplicationActions actions{
        [&](const std::wstring& window) {
          return std::find(c.running.begin(), c.running.end(), window) != c.running.end();
        },
        [&](const std::wstring& text) { informed.push_back(text); },
        [&](int code) { ended.push_back(code); }};
    // Language index 1 selects the English quit request expected below.
    CheckRunningApplications(1, actions);
    if (c.named.empty()) {
      EXPECT_TRUE(informed.empty());
      EXPECT_TRUE(ended.empty());
    } else {
      // Exactly one message and one ending are expected even when two applications run, so the
      // check must stop at the first one it finds.
      EXPECT_EQ(informed, std::vector<std::wstring>{L"Please quit " + c.named});
      EXPECT_EQ(ended, std::vector<int>{0});
    }
  }
}

TEST_F(LanguageSelectorTest, RunningApplicationStopsBeforeAnythingIsShown) {
  ScriptedView view;
  // Thrown by the end action in place of leaving the process. It unwinds out of Run, and what had
  // been done up to then can be examined.
  struct Ended {};
  std::wstring informed;
  RunningApplicationActions actions{[](const std::wstring& w) { return w == L"PWWMdiFrame"; },
                                    [&](const std::wstring& text) { informed = text; },
                                    [](int code) { throw Ended{}; }};
  LanguageSelector selector(kThree, L"Title", L"", L"");
  // 0x0413 gives index 6, hence the Dutch request. The view has no script because RunModal must
  // not be reached.
  EXPECT_THROW(selector.Run(view, 0x0413, actions), Ended);
  EXPECT_EQ(informed, L"Sluit Pagewright af");
  EXPECT_TRUE(view.entries.empty());
  EXPECT_EQ(LogText().find("Opening language selector"), std::string::npos);
}

TEST_F(LanguageSelectorTest, ConfirmStoresTheChosenLanguageId) {
  ScriptedView view;
  // The German user starts at position 0. The script moves to position 1, which switches the texts
  // to English, and confirms, which stores the id 1033 of that entry.
  view.script = {{1, ScriptedView::Confirm}};
  LanguageSelector selector(kThree, L"Choose", L"Configured OK", L"Configured Cancel");
  EXPECT_EQ(selector.Run(view, 0x0407, NoApplications()), SelectorEnding::Ok);
  EXPECT_EQ(view.caption, L"Choose");
  EXPECT_EQ(view.entries, (std::vector<std::wstring>{L"Deutsch", L"English", L"Fran\u00E7ais"}));
  EXPECT_EQ(view.initial_selection, 0);  // German user: position 0
  EXPECT_EQ(view.initial_prompt, LanguageTexts(0).prompt);
  EXPECT_EQ(view.prompt, LanguageTexts(1).prompt);  // position 1 highlighted: English texts
  EXPECT_EQ(view.ok, L"OK");                        // never the configured texts
  EXPECT_EQ(Session().lcid, 1033);
  std::string log = LogText();
  // The tab before the text ends the record's time stamp, and the line break after it shows that
  // the message is the whole rest of the record.
  EXPECT_NE(log.find("\tOpening language selector dialog 'Choose'\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\tUser-chosen language id: 1033\r\n"), std::string::npos) << log;
}

// The language index is used directly as a list position and is not matched against the language
// ids. Russian has index 10 and Dutch index 6, so with three entries nothing is highlighted for
// either, while the texts still follow the index.
TEST_F(LanguageSelectorTest, PositionFollowsTheLanguageIndex) {
  struct Case {
    uint32_t user_lcid;
    int selected;
    std::wstring cancel;
  } cases[] = {
      {0x0C0A, 0, L"Abbrechen"},  // Spanish, modern sort: German fallback
      {0x0409, 1, L"Cancel"},
      {0x040C, 2, L"Annuler"},
      {0x0419, -1, L"\u041E\u0442\u043C\u0435\u043D\u0430"},  // index 10: past the three entries
      {0x0413, -1, L"Cancel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user_lcid);
    ScriptedView view;
    // Cancelling without touching the selection leaves the texts as they were for the user's own
    // language.
    view.script = {{-2, ScriptedView::Cancel}};
    LanguageSelector selector(kThree, L"T", L"", L"");
    EXPECT_EQ(selector.Run(view, c.user_lcid, NoApplications()), SelectorEnding::Cancel);
    EXPECT_EQ(view.initial_selection, c.selected);
    EXPECT_EQ(view.cancel, c.cancel);
  }
}

// Confirming can fail because nothing is highlighted, the id is empty or the id is not a number.
// With no entry to list, by configuration or because all texts start with "0", the selector fails
// as well.
TEST_F(LanguageSelectorTest, ConfirmationErrors) {
  struct Case {
    std::vector<LanguageChoice> choices;
    uint32_t user_lcid;
    std::wstring message;
  } cases[] = {
      {kThree, 0x0419, L"Missing configuration"},  // nothing selected at first
      {{{L"English", L"", 2}}, 0x0407, L"Chosen configuration of type '2' is missing a language_id"},
      {{{L"English", L"en", 1}}, 0x0407, L"Invalid number: en"},
      {{{L"0Hidden", L"1031", 1}, {L"0", L"1033", 1}}, 0x0407,
       L"No languages are available for language selection"},
      {{}, 0x0407, L"No languages are available for language selection"},
  };
  for (const auto& c : cases) {
    ScriptedView view;
    view.script = {{-2, ScriptedView::Confirm}};
    LanguageSelector selector(c.choices, L"T", L"", L"");
    // The script confirms without selecting, so the position set from the user's language decides
    // which choice is used. 0x0407 gives position 0, the first listed entry.
    EXPECT_EQ(ErrorOf([&] { selector.Run(view, c.user_lcid, NoApplications()); }), c.message);
    // A failed confirmation must leave the session's language unset. The session is shared by all
    // the cases, so a value left by an earlier one would show too.
    EXPECT_EQ(Session().lcid, 0);
  }
}

TEST_F(LanguageSelectorTest, HiddenEntriesKeepTheirConfiguration) {
  // "0..." texts are not listed; the entry after them still maps to its own choice.
  ScriptedView view;
  // The list shows A, the empty text and B, which are choices 1, 2 and 3. Position 1 must
  // therefore give choice 2 with id 5; using the position as an index into the choices would give
  // A's 1031.
  view.script = {{1, ScriptedView::Confirm}};
  LanguageSelector selector({{L"0 off", L"1", 1}, {L"A", L"1031", 1}, {L"", L"5", 1}, {L"B", L"1033", 1}}, L"T",
                            L"", L"");
  EXPECT_EQ(selector.Run(view, 0x0407, NoApplications()), SelectorEnding::Ok);
  EXPECT_EQ(view.entries, (std::vector<std::wstring>{L"A", L"", L"B"}));
  EXPECT_EQ(Session().lcid, 5);
}

TEST_F(LanguageSelectorTest, SelectLanguageDecidesWhetherToOffer) {
  // The selector is offered only if it is to be shown, no configuration display is asked for and
  // the override level is not set or full. Basic and silent runs suppress it.
  struct Case {
    bool display_config, show;
    UiLevel override_level, configured_level;
    bool offered;
  } cases[] = {
      {false, true, UiLevelNotSet, UiLevelNotSet, true},
      {false, true, UiLevelFull, UiLevelNotSet, true},
      {false, true, UiLevelBasic, UiLevelNotSet, false},
      {false, true, UiLevelSilent, UiLevelNotSet, false},
      {true, true, UiLevelNotSet, UiLevelNotSet, false},
      {false, false, UiLevelNotSet, UiLevelNotSet, false},
  };
  for (const auto& c : cases) {
    level_->override_level = c.override_level;
    level_->configured_level = c.configured_level;
    ScriptedView view;
    view.script = {{0, ScriptedView::Confirm}};
    LanguageSelectionRequest request{c.display_config, c.show, L"T", L"", L"", kThree};
    EXPECT_EQ(SelectLanguage(request, view, 0x0409, NoApplications()), c.offered);
    // Run sets the caption, so an empty one shows that the view was left alone when nothing was
    // offered.
    EXPECT_EQ(view.caption.empty(), !c.offered);
  }
  // The levels are process-wide, so they are reset here and the checks below do not depend on the
  // last row of the table.
  level_->override_level = UiLevelNotSet;
  level_->configured_level = UiLevelNotSet;
  ScriptedView view;
  view.script = {{-2, ScriptedView::Cancel}};
  LanguageSelectionRequest request{false, true, L"T", L"", L"", kThree};
  // Run reports a cancelled dialog as a return value, but SelectLanguage turns it into an
  // exception.
  EXPECT_EQ(ErrorOf([&] { SelectLanguage(request, view, 0x0409, NoApplications()); }),
            L"Language selection cancelled by user");
  ScriptedView unanswered;  // the view ends without OK or Cancel
  // The unanswered dialog gives the same false as one that was never offered, and no exception.
  EXPECT_FALSE(SelectLanguage(request, unanswered, 0x0409, NoApplications()));
}
