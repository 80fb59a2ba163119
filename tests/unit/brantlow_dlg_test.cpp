// The install run's logic with scripted views: the continuation command, the
// configured positions, the component list, the two progress windows, and the
// main dialog's paths that a console run cannot easily reach.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "app/brantlow_dlg.h"
#include "app/command_line_info.h"
#include "app/component_list.h"
#include "app/extract_cab_dlg.h"
#include "app/install_component_dlg.h"
#include "app/reboot.h"
#include "base/thread_component.h"
#include "checks_env.h"
#include "tamlib/error.h"
#include "tamlib/files.h"
#include "ui/posted_queue.h"

using namespace Brantlow;
using checks_test::TestWorld;

namespace {

// ---------------------------------------------------------------- continuation

TEST(ContinuationTest, CommandKeepsTheArgumentsAndAddsRebootOnce) {
  // The expected commands start with this path in quotes even where the command line had it bare,
  // so the program part is rebuilt and not copied. A launcher takes its place: then come the
  // original arguments, the launcher's arguments, the reboot command and /Reboot, in that order.
  const std::wstring exe = L"C:\\Setup\\setup.exe";
  struct Case {
    const wchar_t* command_line;
    // An empty launcher, {}, means that the setup program itself is started again.
    InstallerLauncher launcher;
    const wchar_t* reboot_cmd;
    const wchar_t* expected;
  } cases[] = {
      {L"\"C:\\Setup\\setup.exe\"", {}, L"", L"\"C:\\Setup\\setup.exe\" /Reboot"},
      {L"\"C:\\Setup\\setup.exe\" /q", {}, L"", L"\"C:\\Setup\\setup.exe\" /q /Reboot"},
      {L"C:\\Setup\\setup.exe /q  \t", {}, L"", L"\"C:\\Setup\\setup.exe\" /q /Reboot"},
      {L"\"C:\\Setup\\setup.exe\" /q /Reboot", {}, L"", L"\"C:\\Setup\\setup.exe\" /q /Reboot"},
      // The search is case-sensitive: the continued run carries both.
      {L"\"C:\\Setup\\setup.exe\" /reboot", {}, L"", L"\"C:\\Setup\\setup.exe\" /reboot /Reboot"},
      {L"\"C:\\Setup\\setup.exe\" /nq", {}, L"/qb", L"\"C:\\Setup\\setup.exe\" /nq /qb /Reboot"},
      {L"\"C:\\Setup\\setup.exe\" /Launcher C:\\L\\run.exe /LauncherArgs x",
       {L"C:\\L\\run.exe", L"x"}, L"/qb",
       L"\"C:\\L\\run.exe\" /Launcher C:\\L\\run.exe /LauncherArgs x x /qb /Reboot"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BuildContinuationCommand(c.command_line, exe, c.launcher, c.reboot_cmd), c.expected) << c.command_line;
}

TEST(ContinuationTest, FileValuesBecomeAbsolute) {
  auto resolve = [](const std::wstring& path) {
    return path.rfind(L"C:\\", 0) == 0 ? path : L"C:\\Run\\" + path;
  };
  // Pairs of the command line given and the one expected. A resolved value with a blank keeps its
  // quotes around the whole new path.
  const wchar_t* const cases[][2] = {
      // Nothing relative: the text as typed, spacing and quotes included.
      {L"\"C:\\S\\setup.exe\"  /q  \"/ConfigFile\" C:\\c.xml", L"\"C:\\S\\setup.exe\"  /q  \"/ConfigFile\" C:\\c.xml"},
      {L"setup.exe /ConfigFile c.xml /q", L"setup.exe /ConfigFile C:\\Run\\c.xml /q"},
      {L"setup.exe -LOGFILE \"my log.txt\" /configfile C:\\c.xml",
       L"setup.exe -LOGFILE \"C:\\Run\\my log.txt\" /configfile C:\\c.xml"},
      // A flag where the value would be, or no value at all: nothing to resolve.
      {L"setup.exe /LogFile /q /ConfigFile", L"setup.exe /LogFile /q /ConfigFile"},
      // Other options' values are no files of ours.
      {L"setup.exe /Launcher run.exe /ComponentArgs a:b", L"setup.exe /Launcher run.exe /ComponentArgs a:b"},
  };
  for (const auto& c : cases) EXPECT_EQ(WithAbsoluteFileValues(c[0], resolve), c[1]) << c[0];
}

// ------------------------------------------------------------------- positions

TEST(PositionTest, ZeroMembersKeepTheWindowsOwnValues) {
  // A rectangle holds edges, a position holds a corner and a size. For {10, 20, 300, 200} the
  // right edge is 10 + 300 = 310 and the bottom 20 + 200 = 220; with a zero corner the window's
  // own counts, as in 100 + 640 = 740.
  const WindowRect window{100, 50, 400, 300};
  struct Case {
    WindowPosition position;
    WindowRect expected;
  } cases[] = {
      {{0, 0, 640, 480}, {100, 50, 740, 530}},
      {{10, 20, 300, 200}, {10, 20, 310, 220}},
      {{10, 0, 0, 0}, {10, 50, 400, 300}},  // a new left edge keeps the right edge
      {{0, 0, 0, 0}, {100, 50, 400, 300}},
  };
  for (const Case& c : cases) EXPECT_EQ(ApplyPosition(window, c.position), c.expected);
}

// ------------------------------------------------------------- scripted views

class FakeComponent : public Component {
 public:
  // Passes as a command component, but Exec below is replaced, so no process is started.
  FakeComponent(const std::wstring& name, bool is_installed, bool is_required) : Component(ComponentCmd) {
    description = name;
    installed = is_installed;
    required = is_required;
  }
  // Counts before it throws, so a failed run is counted as well. It leaves installed as it is: a
  // component that was missing still answers so after its run.
  void Exec() override {
    ++runs;
    if (fail) throw Tamlib::Error(L"failed " + description);
  }
  // Throwing polls come first and do not use up running_polls. With running_polls = 2 the answers
  // are true, true, false; below zero it goes on answering false, so a second run of the same
  // component ends at its first good poll.
  bool IsExecuting() override {
    if (throw_while_polled-- > 0) throw Tamlib::Error(L"state unknown");
    return running_polls-- > 0;
  }
  bool IsInstalled() override { return installed; }
  bool IsRebootRequired() override { return reboot; }
  // Any code but 0 would do to mark the failure.
  uint32_t GetExitCode() override { return fail ? 7 : 0; }

  bool installed;
  bool fail = false;
  bool reboot = false;
  int runs = 0;
  int running_polls = 0;
  int throw_while_polled = 0;
};
using FakePtr = std::shared_ptr<FakeComponent>;

// Records what the logic sets; RunModal plays a script of user events. What a
// window held is kept by on_closed when the run destroys it.
class ScriptedMainView : public IMainWindowView {
 public:
  // Has to be spelled out, because declaring the copy constructor takes away the implicit default
  // one.
  ScriptedMainView() = default;
  ScriptedMainView(const ScriptedMainView&) = default;
  // The body runs while the members are still alive, so on_closed can copy the whole view,
  // including what OnDestroy left in it.
  ~ScriptedMainView() override {
    if (on_closed) on_closed(*this);
  }
  std::function<void(const ScriptedMainView&)> on_closed;

  struct Entry {
    std::wstring text;
    bool checked = false;
    bool enabled = true;
  };

  void SetCaption(const std::wstring& text) override { caption = text; }
  void SetMessage(const std::wstring& text) override { message = text; }
  void SetOsInfo(const std::wstring& text) override { os_info = text; }
  void SetButtonCaptions(const std::wstring&, const std::wstring&, const std::wstring&) override {}
  void ShowSkip(bool show) override { skip_shown = show; }
  void EnableInstall(bool enable) override { install_enabled = enable; }
  void EnableCancel(bool enable) override { cancel_enabled = enable; }
  void SetLink(const std::wstring& caption_text, const std::wstring&) override { link = caption_text; }
  void EnableLink(bool) override {}
  void SetPictureFile(const std::wstring& path) override { picture = path; }
  void SetPictureBytes(const Tamlib::Bytes&) override { picture = L"(bytes)"; }
  // An element that no test placed yields a rectangle of zeros, since operator[] inserts it.
  WindowRect GetPlacement(MainWindowElement element) override { return placements[element]; }
  // Besides the rectangle, the order of the calls is kept in placed, so a test can tell an element
  // that was left alone from one set to the values it already had.
  void SetPlacement(MainWindowElement element, const WindowRect& rect) override {
    placements[element] = rect;
    placed.push_back(element);
  }
  void Show(bool show) override { shown = show; }
  void ClearList() override { entries.clear(); }
  // Returns the row index that the entry methods below take. They use at(), so a wrong index
  // throws instead of touching other memory.
  int AddEntry(const std::wstring& text) override {
    entries.push_back({text});
    return static_cast<int>(entries.size()) - 1;
  }
  int EntryCount() const override { return static_cast<int>(entries.size()); }
  void SetChecked(int entry, bool checked) override { entries.at(entry).checked = checked; }
  bool IsChecked(int entry) const override { return entries.at(entry).checked; }
  void EnableEntry(int entry, bool enable) override { entries.at(entry).enabled = enable; }
  // A fixed 6 units per character makes widths predictable: "ir" is 12 wide.
  int TextWidth(const std::wstring& text) override { return static_cast<int>(text.size()) * 6; }
  void SetHorizontalExtent(int width) override { extent = width; }

  // Plays the life of a modal window: OnInitDialog, the scripted steps, OnDestroy. When
  // OnInitDialog already calls End, no step runs; when the script runs out without an End, the
  // answer is Cancel, so a test cannot hang here.
  MainWindowEnding RunModal(IMainWindowEvents& events) override {
    try {
      events.OnInitDialog();
      while (!ending && !script.empty()) {
        auto step = script.front();
        // Taken off before it runs, so a step may append further steps to the script.
        script.pop_front();
        step(events);
      }
    } catch (...) {
      // The logic sees its window destroyed on the error path too, and does so before the error
      // travels on to the caller of RunModal.
      events.OnDestroy();
      ++destroyed;
      throw;
    }
    events.OnDestroy();
    ++destroyed;
    return ending.value_or(MainWindowEnding::Cancel);
  }
  void End(MainWindowEnding how) override {
    // The first End counts; a later one does not change the answer.
    if (!ending) ending = how;
  }

  std::wstring caption, message, os_info, link, picture;
  // These start as true, so a false found in a test proves that the logic switched it off.
  bool skip_shown = true, install_enabled = true, cancel_enabled = true, shown = true;
  int extent = 0;
  int destroyed = 0;
  std::map<MainWindowElement, WindowRect> placements;
  std::vector<MainWindowElement> placed;
  std::vector<Entry> entries;
  std::optional<MainWindowEnding> ending;
  std::deque<std::function<void(IMainWindowEvents&)>> script;
};

// Ticks at once, as often as the logic keeps the window open (bounded).
class ScriptedProgressView : public IProgressView {
 public:
  void SetCaption(const std::wstring& text) override { caption = text; }
  void SetMessage(const std::wstring& text) override { message = text; }
  void SetStatus(const std::wstring& text) override { statuses.push_back(text); }
  void ShowBusy(bool) override {}
  void StopBusy() override {}
  void Show(bool show) override { visible = show; }
  // The interval is ignored, as RunModal ticks without waiting. The id is kept, and 0 means that
  // no timer runs.
  int SetTimer(int id, int) override {
    timer = id;
    return id;
  }
  void KillTimer(int) override { timer = 0; }
  // A round is before_tick, then the waiting statuses, then the timer. The round that calls End is
  // counted as well, so ending in the third round leaves ticks at 3. After 50 rounds without an
  // End the answer is Cancel, which turns an endless wait into a failed check.
  ProgressEnding RunModal(IProgressEvents& events) override {
    open = true;
    events.OnInitDialog();
    for (ticks = 0; !ending && ticks < 50; ++ticks) {
      if (before_tick) before_tick();
      // Empties the queue before the timer event, so a text posted in before_tick is shown in the
      // same round, even if that round closes the window. Each text's ownership passes to
      // OnStatus; a null pointer means the queue is empty.
      for (std::unique_ptr<std::wstring> text; (text = posted.TakeOne());) events.OnStatus(std::move(text));
      if (timer) events.OnTimer(timer);
    }
    open = false;
    return ending.value_or(ProgressEnding::Cancel);
  }
  // Unlike in the main view, a later End replaces an earlier one.
  void End(ProgressEnding how) override { ending = how; }
  bool IsOpen() const override { return open; }
  // Workers post while the test's thread drains, as with a real window's queue.
  void PostStatus(std::unique_ptr<std::wstring> text) override { posted.Push(std::move(text)); }

  std::wstring caption, message;
  std::vector<std::wstring> statuses;
  bool visible = true;
  // Atomic because a worker thread may ask IsOpen while the test's thread opens or closes the
  // window.
  std::atomic<bool> open = false;
  int timer = 0, ticks = 0;
  std::optional<ProgressEnding> ending;
  PostedQueue<std::unique_ptr<std::wstring>> posted;
  std::function<void()> before_tick;
};

class InstallRunTest : public ::testing::Test {
 protected:
  // Fixes the level to full, so the main dialog waits for scripted events; a test of the silent
  // path overrides it again.
  InstallRunTest() { world.UiLevel().override_level = UiLevelFull; }

  // The configuration shares the components with the test, so the test can set their flags and
  // read their counters before and after a run.
  InstallConfigurationPtr Configuration(const std::vector<FakePtr>& parts) {
    auto install = std::make_shared<InstallConfiguration>();
    install->status_installed = L"(ok)";
    install->status_notinstalled = L"(missing)";
    for (const FakePtr& part : parts) install->components.Add(part);
    return install;
  }

  // Members are destroyed in reverse order, so both process-wide scopes end before the world does.
  TestWorld world;
  test_support::ProcessWideScope<InstallerCommandLineInfo> command_line;
  test_support::ProcessWideScope<InstallerLauncher> launcher;
};

// -------------------------------------------------------------- component list

TEST_F(InstallRunTest, ListShowsEntriesByTheShowFlags) {
  // installed+required, missing+required, missing+optional, installed+optional
  struct Case {
    bool show_installed, show_required;
    std::vector<std::wstring> expected;  // text|checked|enabled
  } cases[] = {
      {true, true, {L"ir (ok)|0|0", L"mr (missing)|1|0", L"mo (missing)|1|1", L"io (ok)|0|0"}},
      {false, true, {L"mr (missing)|1|0", L"mo (missing)|1|1"}},
      {true, false, {L"mo (missing)|1|1", L"io (ok)|0|0"}},
      {false, false, {L"mo (missing)|1|1"}},
  };
  for (const Case& c : cases) {
    // Built anew for each case, because filling the list changes the components' selection.
    std::vector<FakePtr> parts = {std::make_shared<FakeComponent>(L"ir", true, true),
                                  std::make_shared<FakeComponent>(L"mr", false, true),
                                  std::make_shared<FakeComponent>(L"mo", false, false),
                                  std::make_shared<FakeComponent>(L"io", true, false)};
    InstallConfigurationPtr install = Configuration(parts);
    install->dialog_show_installed = c.show_installed;
    install->dialog_show_required = c.show_required;
    ScriptedMainView view;
    // Runs parallel to the rows of the view, so both must have the same size afterwards.
    std::vector<ComponentPtr> entries;
    // False because "mr" and "mo" are missing in each case, whether or not they are listed.
    EXPECT_FALSE(FillComponentsList(view, install.get(), 0, entries));
    std::vector<std::wstring> shown;
    for (const auto& e : view.entries)
      shown.push_back(e.text + L"|" + (e.checked ? L"1" : L"0") + L"|" + (e.enabled ? L"1" : L"0"));
    EXPECT_EQ(shown, c.expected);
    EXPECT_EQ(entries.size(), view.entries.size());
    // Installed components lose their selection whether listed or not; the
    // hidden missing required one stays selected for the install.
    EXPECT_FALSE(parts[0]->selected || parts[3]->selected);
    EXPECT_TRUE(parts[1]->selected && parts[2]->selected);
    // Only the widest listed description sets the scrollable width.
    EXPECT_EQ(view.extent, 12);
  }
}

TEST_F(InstallRunTest, ListOfInstalledOnlyAnswersAllInstalled) {
  std::vector<FakePtr> parts = {std::make_shared<FakeComponent>(L"a", true, false)};
  InstallConfigurationPtr install = Configuration(parts);
  // The one component is installed and installed ones are hidden, so the list stays empty while
  // the answer is still "all installed".
  install->dialog_show_installed = false;
  ScriptedMainView view;
  std::vector<ComponentPtr> entries;
  EXPECT_TRUE(FillComponentsList(view, install.get(), 0, entries));
  EXPECT_TRUE(view.entries.empty());
  EXPECT_EQ(view.extent, 0);
  // A null configuration is reported as an error and not taken as an empty list.
  EXPECT_EQ(test_support::ErrorOf([&] { FillComponentsList(view, nullptr, 0, entries); }), L"Invalid configuration");
}

// ----------------------------------------------------------- progress windows

TEST_F(InstallRunTest, ComponentWindowStaysHiddenUntilTheComponentEnds) {
  auto part = std::make_shared<FakeComponent>(L"Runtime", false, false);
  // Two polls answer "running" and the third "ended", which gives the three ticks checked below.
  part->running_polls = 2;
  InstallConfigurationPtr install = Configuration({part});
  install->installing_component_wait = L"Installing %s, %d%% done";
  install->cab_dialog_caption = L"Tools & More";
  InstallComponentDlg dialog;
  dialog.Load(install, part);
  ScriptedProgressView view;
  EXPECT_EQ(dialog.DoModal(view), ProgressEnding::Ok);
  EXPECT_EQ(view.caption, L"Runtime");
  // Three rules show here: %s becomes the caption, %% becomes a single %, and %d stays as typed.
  // The & is doubled because a Windows label would otherwise take it as the mark of an access key.
  EXPECT_EQ(view.message, L"Installing Tools && More, %d% done");
  EXPECT_EQ(view.statuses, std::vector<std::wstring>{L""});
  EXPECT_FALSE(view.visible);
  EXPECT_EQ(view.ticks, 3);
  // The timer has to be stopped by the time the window ends.
  EXPECT_EQ(view.timer, 0);

  // A tick that cannot read the state is logged and the next one tries again.
  part->throw_while_polled = 1;
  // Empties the log, so the check below sees the lines of the second run alone.
  world.TakeLog();
  ScriptedProgressView again;
  EXPECT_EQ(dialog.DoModal(again), ProgressEnding::Ok);
  // The first tick throws; running_polls was used up by the run before, so the second tick already
  // finds the component ended.
  EXPECT_EQ(again.ticks, 2);
  EXPECT_EQ(world.TakeLog(), std::vector<std::wstring>{
                                 L"The following error was caught in InstallComponentDlg::OnTimer(): state unknown"});

  InstallComponentDlg unloaded;
  // Load takes the null configuration without complaint; the error comes from DoModal.
  unloaded.Load(nullptr, part);
  ScriptedProgressView none;
  EXPECT_EQ(test_support::ErrorOf([&] { unloaded.DoModal(none); }), L"Invalid configuration");
}

// A worker that posts one status and then stays alive until the test lets it go, so the test
// decides in which tick it ends.
class Extraction : public ThreadComponent {
 public:
  // Keeps a reference, so the dialog has to outlive the thread that posts to it.
  explicit Extraction(ExtractCabDlg& dialog) : dialog_(dialog) {}
  // The thread uses release and dialog_, so it must be joined here, before these members are
  // destroyed.
  ~Extraction() override { JoinQuietly(); }
  std::atomic<bool> release{false};

 protected:
  // Spins until released. Without the flag the thread could end at any tick and the tick count
  // would vary from run to run.
  int32_t ExecOnThread() override {
    dialog_.PostStatus(L"Setup.cab - 100%");
    while (!release) std::this_thread::yield();
    return 0;
  }

 private:
  ExtractCabDlg& dialog_;
};

TEST_F(InstallRunTest, ExtractionWindowShowsStatusesAndEndsAfterTheWorker) {
  InstallConfigurationPtr install = Configuration({});
  install->cab_dialog_caption = L"Unpacking";
  install->cab_dialog_message = L"Extracting %ls";  // the wide form takes the text as well
  ExtractCabDlg dialog;
  auto extraction = std::make_shared<Extraction>(dialog);
  dialog.Load(install, extraction);
  // Posted while no window is open, so it must not turn up among the statuses checked below.
  dialog.PostStatus(L"dropped: no window yet");
  ScriptedProgressView view;
  // Ticks 0 and 1 find the worker alive. Tick 2 releases and joins it before the timer event of
  // the same round, which therefore sees it ended: three ticks in all.
  view.before_tick = [&] {
    if (view.ticks == 0) {
      // Started here because the window is open by now. The wait that follows makes sure the text
      // is queued before this round empties the queue.
      extraction->Start();
      while (view.posted.Empty()) std::this_thread::yield();
    }
    if (view.ticks == 2) {
      extraction->release = true;
      // Setting the flag is not enough: without the join the timer event could still find the
      // thread running and a fourth tick would follow.
      extraction->Join();
    }
  };
  EXPECT_EQ(dialog.DoModal(view), ProgressEnding::Ok);
  extraction->Wait();
  EXPECT_EQ(view.caption, L"Unpacking");
  // The caption fills the message first, then the worker's text does. The % in that text comes
  // through unchanged.
  EXPECT_EQ(view.statuses, (std::vector<std::wstring>{L"Extracting Unpacking", L"Extracting Setup.cab - 100%"}));
  EXPECT_TRUE(view.visible);
  EXPECT_EQ(view.ticks, 3);
}

// ----------------------------------------------------------------- main dialog

struct Scripted {
  // Starts from the default services; the constructor then replaces those for windows, message
  // boxes and the restart, so no real one is used.
  MainDialogServices services;
  std::vector<ScriptedMainView> windows;  // as each run left its window
  std::vector<std::wstring> boxes;
  int reboots = 0;
  bool reboot_fails = false;
  // Runs for each main window as it is created, so a second run gets its own fresh script.
  std::function<void(ScriptedMainView&)> prepare;

  Scripted() {
    services = MainDialogServices::Default();
    // The lambdas keep this, so the object must stay in place and outlive the dialog that uses its
    // services. The tests declare it before the dialog for that reason.
    services.create_main_window = [this] {
      auto view = std::make_unique<ScriptedMainView>();
      view->on_closed = [this](const ScriptedMainView& closed) {
        // Called from the view's destructor, so this copy is the last state of the window.
        windows.push_back(closed);
        // The copy carries the callback along. Left in place, it would record the window once more
        // when the vector destroys or moves the copy.
        windows.back().on_closed = nullptr;
      };
      if (prepare) prepare(*view);
      return view;
    };
    services.create_progress_window = [] { return std::make_unique<ScriptedProgressView>(); };
    // Gives back the answer the caller passed in, as if the user had accepted the default.
    services.message_box = [this](const std::wstring& text, unsigned, int answer) {
      boxes.push_back(text);
      return answer;
    };
    services.reboot_system = [this] {
      // Counted before the failure, so reboots is the number of attempts.
      ++reboots;
      if (reboot_fails) throw Tamlib::Error(L"no restart");
    };
  }
};

TEST_F(InstallRunTest, FailedRebootPathReportsAndTheNextConfigurationDoesNotReboot) {
  // At the silent level the run goes on without user events, so no script is prepared.
  world.UiLevel().override_level = UiLevelSilent;
  auto first = std::make_shared<FakeComponent>(L"a", false, false);
  first->reboot = true;
  // The component's own question, which is the first box expected below.
  first->reboot_required = L"Restart?";
  auto second = std::make_shared<FakeComponent>(L"b", false, false);
  Scripted scripted;
  scripted.reboot_fails = true;
  CBrantlowDlg dialog(scripted.services);
  // The restart fails: reported, -1, and the dialog ends with OK.
  EXPECT_TRUE(dialog.RunConfiguration(Configuration({first}), 0, true));
  EXPECT_EQ(dialog.result_code, -1);
  EXPECT_EQ(scripted.boxes, (std::vector<std::wstring>{L"Restart?", L"no restart"}));
  EXPECT_EQ(scripted.reboots, 1);
  // The next configuration's components ask for no reboot: none happens.
  EXPECT_TRUE(dialog.RunConfiguration(Configuration({second}), 0, false));
  EXPECT_EQ(second->runs, 1);
  EXPECT_EQ(scripted.reboots, 1);
  EXPECT_EQ(dialog.result_code, -1);  // its success does not hide the earlier failure
  // Clears the command stored for after a restart, so it does not outlive the test.
  RemoveContinuation();
}

TEST_F(InstallRunTest, CompulsoryRebootStopsTheChainAndEndsWithoutOk) {
  auto first = std::make_shared<FakeComponent>(L"a", false, false);
  // The first component asks for the restart, and the configuration makes it compulsory, so the
  // second must be left for the continued run.
  first->reboot = true;
  auto second = std::make_shared<FakeComponent>(L"b", false, false);
  InstallConfigurationPtr install = Configuration({first, second});
  install->must_reboot_required = true;
  install->reboot_required = L"Restarting now";
  Scripted scripted;
  scripted.prepare = [](ScriptedMainView& view) {
    // Stands for the user pressing Install; without this step the script would be empty and the
    // window would end with Cancel.
    view.script.push_back([](IMainWindowEvents& events) { events.OnInstall(); });
  };
  CBrantlowDlg dialog(scripted.services);
  EXPECT_FALSE(dialog.RunConfiguration(install, 0, false));
  EXPECT_EQ(scripted.windows.size(), 1u);
  EXPECT_EQ(scripted.boxes, std::vector<std::wstring>{L"Restarting now"});  // a notice, not a question
  EXPECT_EQ(scripted.reboots, 1);
  EXPECT_EQ(second->runs, 0);
  // The dialog does not end with OK, yet the code is 0: a restart that was started is not a
  // failure.
  EXPECT_EQ(dialog.result_code, 0);
  // The continuation is stored under the Run key, so setup goes on after the restart. The pair of
  // checks around RemoveContinuation shows that it finds the same value name.
  EXPECT_TRUE(Tamlib::KeyOrValueExists(Tamlib::RootKey::LocalMachine, kRunKey, ContinuationValueName(),
                                       Tamlib::ViewDefault));
  RemoveContinuation();
  EXPECT_FALSE(Tamlib::KeyOrValueExists(Tamlib::RootKey::LocalMachine, kRunKey, ContinuationValueName(),
                                        Tamlib::ViewDefault));
}

TEST_F(InstallRunTest, InitialisationSetsUpTheWindowFromTheConfiguration) {
  auto part = std::make_shared<FakeComponent>(L"a", false, false);
  InstallConfigurationPtr install = Configuration({part});
  install->dialog_caption = L"Setup";
  install->dialog_message = L"Hello";
  install->dialog_otherinfo_link = L"http://example.invalid/";  // no caption: hidden
  // The zero corner keeps the window at 100, 50 and the size gives 740 and 530 as the new right
  // and bottom edges.
  install->dialog_position = {0, 0, 640, 480};
  // One member other than zero is enough for the button to be placed; elements whose position is
  // all zeros are not touched, as the placed list shows.
  install->dialog_skip_button_position = {5, 0, 0, 0};
  install->dialog_bitmap = world.Path(L"missing.bmp");
  Scripted scripted;
  scripted.prepare = [](ScriptedMainView& view) {
    view.placements[MainWindowElement::Dialog] = {100, 50, 400, 300};
    view.script.push_back([](IMainWindowEvents& events) { events.OnCancel(); });
  };
  CBrantlowDlg dialog(scripted.services);
  EXPECT_FALSE(dialog.RunConfiguration(install, 0, false));
  // Refers into the windows vector, so it must not be used after the next RunConfiguration:
  // recording another window may move the elements.
  const ScriptedMainView& view = scripted.windows.at(0);
  EXPECT_EQ(view.caption, L"Setup");
  EXPECT_EQ(view.message, L"Hello");
  EXPECT_FALSE(view.skip_shown);
  EXPECT_TRUE(view.link.empty());
  EXPECT_TRUE(view.picture.empty());  // a missing file and no banner resource
  EXPECT_EQ(view.placed, (std::vector<MainWindowElement>{MainWindowElement::Dialog, MainWindowElement::SkipButton}));
  EXPECT_EQ(view.placements.at(MainWindowElement::Dialog), (WindowRect{100, 50, 740, 530}));
  // Cancelling gives -2, apart from the -1 of a failure.
  EXPECT_EQ(dialog.result_code, -2);

  // A picture file that exists is used.
  Tamlib::FileWriteAll(world.Path(L"banner.bmp"), Tamlib::Bytes{'B', 'M'});
  // The same dialog and configuration run again; prepare hands the second window its own Cancel
  // step, and its record is at index 1.
  install->dialog_bitmap = world.Path(L"banner.bmp");
  dialog.RunConfiguration(install, 0, false);
  EXPECT_EQ(scripted.windows.at(1).picture, world.Path(L"banner.bmp"));
}

TEST_F(InstallRunTest, MissingConfigurationLeavesTheRunAndTheWindowIsDestroyed) {
  Scripted scripted;
  CBrantlowDlg dialog(scripted.services);
  EXPECT_EQ(test_support::ErrorOf([&] { dialog.RunConfiguration(nullptr, 0, false); }), L"Invalid configuration");
  // The error leaves RunConfiguration as an exception, yet the window is recorded, so it was
  // destroyed on the way out. ASSERT stops here if it was not.
  ASSERT_EQ(scripted.windows.size(), 1u);
  // The clean-up reports the same error when the window goes.
  EXPECT_EQ(scripted.boxes, std::vector<std::wstring>{L"Invalid configuration"});
}

}  // namespace
