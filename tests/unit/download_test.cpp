// Downloads and copies: the "sha256" attribute, the copy that must not
// overwrite, OnProgress and ExecOnThread against a recording callback, and the
// download window's logic driven through a scripted view and worker. Transfers
// over HTTP are proven end to end (tests/e2e/test_download.py).
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <fstream>
#include <thread>

#include "app/download_dlg.h"
#include "checks_env.h"
#include "download/download_dialog.h"
#include "tamlib/download_target.h"
#include "tamlib/files.h"
#include "tamlib/sha256.h"
#include "ui/posted_queue.h"
#include "ui/ui_backend.h"

using namespace Brantlow;
using checks_test::TestWorld;
using checks_test::Xml;

namespace {

// Also used to compare a narrow exception text with the wide events and log lines.
std::wstring W(const std::string& text) { return Tamlib::ToWide(text); }

// The whole line must be equal. Where only the beginning of a line is known, the tests use
// StartsWith instead.
bool Contains(const std::vector<std::wstring>& lines, const std::wstring& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(DownloadFileTest, Sha256AttributeIsHexOfAnyCase) {
  TestWorld world;
  // The second accepted value has 22 leading characters and 42 zeros, which makes 64, and shows
  // that mixed case is stored in lower case. The refused ones are one digit short, one too long,
  // and of the right length with a letter that is not a hex digit.
  struct Case {
    std::string value;
    std::wstring stored;  // empty: the load fails
  } cases[] = {
      {"", L""},
      {std::string(64, 'A'), std::wstring(64, L'a')},
      {"0123456789abcdefABCDEF" + std::string(42, '0'), L"0123456789abcdefabcdef" + std::wstring(42, L'0')},
      {std::string(63, 'a'), L""},
      {std::string(65, 'a'), L""},
      {std::string(63, 'a') + "g", L""},
  };
  for (const Case& c : cases) {
    Xml xml("<download componentname='n' sourceurl='http://h/f' sha256='" + c.value + "'/>");
    DownloadFile file;
    const std::string error = test_support::ThrownMessage([&] { file.Load(xml.Root()); });
    // An empty stored text has two meanings: for an empty value the load succeeds and no digest is
    // set, for the other rows it must fail. Hence the value is tested first.
    if (c.value.empty() || !c.stored.empty()) {
      EXPECT_EQ(error, "(nothing thrown)") << c.value;
      EXPECT_EQ(file.sha256, c.stored) << c.value;
    } else {
      // The message repeats the value as written in the document, before any change of case.
      EXPECT_EQ(error, "Error in 'download' dialog component 'n', invalid sha256 '" + c.value +
                           "' (64 hex digits expected)");
    }
  }
}

// Records what a transfer reports; can act when the copy announces itself.
class RecordingCallback : public IDownloadCallback {
 public:
  void Connecting() override { events.push_back(L"connecting"); }
  void SendingRequest() override { events.push_back(L"sending"); }
  // The event is recorded before the hook runs, so it is in the list whatever the hook does, even
  // if it makes the copy fail afterwards.
  void DownloadStatus(uint32_t done, uint32_t total, const std::wstring& text) override {
    events.push_back(Tamlib::FormatString(L"status %u/%u ", done, total) + text);
    if (on_status) on_status();
  }
  void DownloadComplete() override { events.push_back(L"complete"); }
  void DownloadError(const std::wstring& message) override { events.push_back(L"error " + message); }
  // Returns the plain flag, so a test can cancel by setting it directly, without going through
  // DownloadCancel.
  bool IsDownloadCancelled() const override { return cancelled; }
  void DownloadCancel() override { cancelled = true; }

  std::vector<std::wstring> events;
  // Empty unless a test sets it, and tested before the call because calling an empty std::function
  // throws.
  std::function<void()> on_status;
  bool cancelled = false;
};

// Prepares a file that can only be copied: the source exists and no URL is set. The four bytes of
// "COPY" are the 4 in the expected status texts. The folder "dl" is not created here, so the
// transfer has to do that.
DownloadFilePtr CopyFile(TestWorld& world, const std::string& name) {
  auto file = std::make_shared<DownloadFile>();
  file->componentname = W(name);
  file->sourcepath = world.Path(W(name) + L".src");
  file->destinationpath = world.Path(L"dl");
  file->destinationfilename = W(name);
  file->alwaysdownload = false;
  std::ofstream(world.Dir() / (name + ".src"), std::ios::binary) << "COPY";
  return file;
}

TEST(DownloadFileTest, CopyNeverOverwritesADestinationThatAppearedMeanwhile) {
  TestWorld world;
  DownloadFilePtr file = CopyFile(world, "a.bin");
  // The hook writes into "dl", which a file stream cannot create, so the first status must be
  // reported after the folder exists. This timing places the foreign file between the check and
  // the copy.
  RecordingCallback callback;
  // The destination comes into being after the decision, before the copy.
  callback.on_status = [&] { std::ofstream(world.Dir() / "dl" / "a.bin", std::ios::binary) << "THEIRS"; };
  const std::string error = test_support::ThrownMessage([&] { file->Transfer(&callback); });
  // rfind with position 0 tests whether the text starts with the prefix. What follows the last
  // colon is not compared, as it is the system's own description. The code is the Win32 error 80,
  // file exists, in HRESULT form.
  EXPECT_EQ(error.rfind("0x80070050 - Error copying \"" + Tamlib::ToAnsi(file->sourcepath) + "\" to \"" +
                            Tamlib::ToAnsi(file->GetDestination()) + "\": ",
                        0),
            0u)
      << error;
  EXPECT_EQ(test_support::ReadText(world.Dir() / "dl" / "a.bin"), "THEIRS");
  // The failed copy must also clear away the temporary name it may have used beside the
  // destination.
  EXPECT_FALSE(Tamlib::FileExists(file->GetDestination() + L".tmp"));
}

TEST(DownloadFileTest, CopyReportsBeforeAndAfter) {
  TestWorld world;
  DownloadFilePtr file = CopyFile(world, "a.bin");
  RecordingCallback callback;
  file->Transfer(&callback);
  // A copy reports no connecting or sending stage, and no completion either: "complete" comes from
  // ExecOnThread once it is through with all files.
  EXPECT_EQ(callback.events, (std::vector<std::wstring>{L"status 0/4 a.bin (4 bytes)", L"status 4/4 a.bin (4 bytes)"}));
  EXPECT_EQ(test_support::ReadText(world.Dir() / "dl" / "a.bin"), "COPY");
  std::vector<std::wstring> log = world.TakeLog();
  // A missing digest does not stop the copy, but the log has to say that the content was not
  // checked.
  EXPECT_TRUE(Contains(log, L"Copy 'a.bin': not verified, no sha256 given"));
  EXPECT_TRUE(Contains(log, L"Copy 'a.bin', size=4 bytes: OK"));
}

TEST(DownloadFileTest, OnProgressPassesStagesOnAndAbortsOnceCancelled) {
  TestWorld world;
  DownloadFile file;
  file.componentname = L"pkg";
  // OnProgress can be called before a callback is attached, so it must cope with a null pointer
  // and let the transfer go on. The result 0 means continue.
  EXPECT_EQ(file.OnProgress(0, 0, Tamlib::BindStatus::Connecting, L""), 0);  // no callback yet
  RecordingCallback callback;
  file.callback = &callback;
  // All four stages return 0, but only the first two are passed on; the other two must leave no
  // event.
  for (uint32_t status : {Tamlib::BindStatus::Connecting, Tamlib::BindStatus::SendingRequest,
                          Tamlib::BindStatus::BeginDownloadData, Tamlib::BindStatus::None})
    EXPECT_EQ(file.OnProgress(0, 0, status, L""), 0);
  // The text is built from the component name and readable sizes: 1 becomes "1 byte" and 2048
  // becomes "2KB".
  EXPECT_EQ(file.OnProgress(1, 2048, Tamlib::BindStatus::DownloadingData, L""), 0);
  EXPECT_EQ(callback.events,
            (std::vector<std::wstring>{L"connecting", L"sending", L"status 1/2048 pkg (1 byte of 2KB)"}));
  callback.cancelled = true;
  EXPECT_EQ(file.OnProgress(2, 2048, Tamlib::BindStatus::DownloadingData, L""), Tamlib::DownloadResult::Abort);
  // Still three events: once cancelled, the progress is answered with an abort and no longer
  // shown.
  EXPECT_EQ(callback.events.size(), 3u);
}

TEST(DownloadDialogTest, ExecOnThreadStopsAtACancelOrAFailingFile) {
  TestWorld world;
  DownloadDialog dialog;
  // The order of the list matters, because the test draws its conclusions from which files exist
  // after the second one fails.
  dialog.downloadfiles = {CopyFile(world, "a.bin"), CopyFile(world, "b.bin"), CopyFile(world, "c.bin")};
  RecordingCallback callback;
  dialog.callback = &callback;

  // The cancel is set before the start, so it must be noticed before the first file. The result is
  // -2 and no event at all is sent, neither an error nor a completion.
  callback.cancelled = true;
  EXPECT_EQ(dialog.ExecOnThread(), -2);
  EXPECT_TRUE(callback.events.empty());
  callback.cancelled = false;

  // b has no source to copy and a URL nobody may fetch: it fails; c is not attempted.
  DownloadFile& b = *dialog.downloadfiles[1];
  // The missing source makes the transfer turn to the URL. Its scheme is refused as an unknown
  // protocol, so the failure does not depend on a network or a server.
  b.sourcepath = world.Path(L"absent.src");
  b.sourceurl = L"ftp://127.0.0.1/b.bin";
  // The same text has to arrive in three places: in the exception that leaves ExecOnThread, in the
  // callback's last event and in the log.
  const std::string error = test_support::ThrownMessage([&] { dialog.ExecOnThread(); });
  EXPECT_EQ(error.rfind("0x800c000d - Error downloading \"ftp://127.0.0.1/b.bin\" to \"", 0), 0u) << error;
  ASSERT_FALSE(callback.events.empty());
  EXPECT_EQ(callback.events.back(), L"error " + W(error));
  // Files finished before the failure stay where they are; there is no rollback.
  EXPECT_TRUE(Tamlib::FileExists(world.Path(L"dl/a.bin")));
  EXPECT_FALSE(Tamlib::FileExists(world.Path(L"dl/c.bin")));
  EXPECT_TRUE(Contains(world.TakeLog(), L"The following error was caught in DownloadDialog::ExecOnThread(): " + W(error)));

  // The URL is left in place, so this run also shows that an existing source is preferred to it.
  // The copy of "a.bin" from the first run is already there and must not make the second run fail.
  b.sourcepath = world.Path(L"b.bin.src");
  callback.events.clear();
  EXPECT_EQ(dialog.ExecOnThread(), 0);
  ASSERT_FALSE(callback.events.empty());
  EXPECT_EQ(callback.events.back(), L"complete");
  EXPECT_TRUE(Tamlib::FileExists(world.Path(L"dl/c.bin")));
}

// A download dialog whose worker runs a script instead of transfers.
class ScriptedDialog : public DownloadDialog {
 public:
  std::function<int32_t(IDownloadCallback&)> script;
  // Dereferences the callback, so the window must have attached one before it starts the worker,
  // and a test must have set the script.
  int32_t ExecOnThread() override { return script(*callback); }
};

// Runs the window's events on the test's thread: the posted records in order,
// then the next scripted user action, else an idle turn. Bounded.
class ScriptedView : public IDownloadView {
 public:
  void SetCaption(const std::wstring& text) override { caption = text; }
  // Messages, statuses and progress are kept as histories, because the tests check their order or
  // the last entry. For the caption and the button states the latest value is enough.
  void SetMessage(const std::wstring& text) override { messages.push_back(text); }
  void SetStatus(const std::wstring& text) override { statuses.push_back(text); }
  void SetProgress(int permille) override { progress.push_back(permille); }
  void SetButtons(const std::wstring&, const std::wstring&) override {}
  void ShowStart(bool shown) override { start_shown = shown; }
  void EnableStart(bool enabled) override { start_enabled = enabled; }
  void RunModal(IDownloadViewEvents& events) override {
    events.OnInit();
    // At 2 milliseconds or more per turn the limit is reached after eight seconds at the earliest.
    // The loop then returns with ended still false, so a window that never closes fails a check
    // instead of hanging the run.
    for (int turn = 0; turn < 4000 && !ended; ++turn) {
      for (auto& item : queue.TakeAll()) {
        // One of the records taken may have ended the window; the rest of the batch is then
        // dropped, because no event may follow the end.
        if (ended) break;
        // A null record stands for the request to close, so both kinds pass through one queue and
        // keep their order.
        if (item)
          events.OnNotice(std::move(item));
        else
          events.OnCloseRequest();
      }
      if (ended) break;
      // One action per turn at most, so whatever was posted in the meantime is handled before the
      // next click.
      if (!actions.empty()) {
        const std::string action = actions.front();
        actions.pop_front();
        if (action == "start") events.OnStart();
        if (action == "cancel") events.OnCancel();
      } else {
        events.OnIdle();
      }
      // Gives the worker's thread time to post before the next turn.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // Only sets the flag. RunModal returns when the loop next checks it, so the event that called
  // End can finish first.
  void End() override { ended = true; }
  // Posting only queues the record; it is handled later in the loop of RunModal, on the test's
  // thread, whichever thread posted it.
  void Post(std::unique_ptr<DownloadNotice> notice) override { queue.Push(std::move(notice)); }
  void PostCloseRequest() override { Post(nullptr); }

  std::deque<std::string> actions;
  std::wstring caption;
  std::vector<std::wstring> messages, statuses;
  std::vector<int> progress;
  // These start as true, so a window that never touches the Start button is seen as showing it
  // enabled.
  bool start_shown = true, start_enabled = true, ended = false;

 private:
  PostedQueue<std::unique_ptr<DownloadNotice>> queue;
};

struct WindowCase {
  const char* name;
  UiLevel level;
  bool autostart;
  bool download_required;  // the file's destination is missing
  std::deque<std::string> actions;
  // What the worker does; null: it must never run.
  std::function<int32_t(IDownloadCallback&)> script;
  bool completed;
  bool start_shown;
  // These must match whole log lines, whereas the entries of not_in_log are prefixes that no line
  // may start with.
  std::vector<std::wstring> in_log;
  std::vector<std::wstring> not_in_log;
};

int32_t Completes(IDownloadCallback& callback) {
  callback.DownloadComplete();
  return 0;
}

// As a cancelled download does: the transfer fails once the flag is seen.
int32_t FailsWhenCancelled(IDownloadCallback& callback) {
  // The wait is bounded, so a cancel that never arrives ends in a failed check and not in a
  // hanging thread.
  for (int i = 0; i < 4000 && !callback.IsDownloadCancelled(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Reports and then throws, as ExecOnThread does for a failing file. The window has to recognise
  // that the user's cancel is the cause and log that instead of an error.
  callback.DownloadError(L"0x80004004 - Error downloading: Operation aborted");
  throw std::runtime_error("0x80004004 - Error downloading: Operation aborted");
}

TEST(DownloadWindowTest, StartsWaitsAndEndsAsTheModeAndTheWorkerSay) {
  const std::vector<WindowCase> cases = {
      {"full mode waits for Start; Cancel ends it", UiLevelFull, false, true, {"cancel"}, nullptr, false, true,
       {L"*** Download CANCELED", L"Closing download dialog 'c'"}, {L"--- Download OK"}},
      {"full mode after Start", UiLevelFull, false, true, {"start"}, Completes, true, true,
       {L"--- Download OK", L"Closing download dialog 'c'"}, {}},
      {"nothing to download starts at once", UiLevelFull, false, false, {}, Completes, true, true, {}, {}},
      {"autostart", UiLevelFull, true, true, {}, Completes, true, true, {}, {}},
      {"basic mode hides Start and starts", UiLevelBasic, false, true, {}, Completes, true, false, {}, {}},
      {"a failed transfer is reported", UiLevelSilent, false, true, {},
       [](IDownloadCallback& c) {
         // Here the worker reports an error and returns normally, the other way of failing beside
         // an exception. The window must end in both.
         c.DownloadError(L"boom");
         return -1;
       },
       false, false, {L"*** Download ERROR: boom"}, {}},
      {"a cancel during the transfer is not reported as an error", UiLevelFull, false, true, {"start", "cancel"},
       FailsWhenCancelled, false, true, {L"*** Download CANCELED"}, {L"*** Download ERROR: "}},
      {"a worker that ends without a word still ends the window", UiLevelSilent, false, true, {},
       [](IDownloadCallback&) { return 0; }, false, false, {L"Closing download dialog 'c'"}, {}},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world for each case keeps the log lines of one window out of the checks of the next.
    TestWorld world;
    world.UiLevel().override_level = c.level;
    auto dialog = std::make_shared<ScriptedDialog>();
    dialog->dialog_caption = L"c";
    dialog->dialog_message_downloading = L"downloading";
    dialog->autostartdownload = c.autostart;
    auto file = std::make_shared<DownloadFile>();
    // The address is never contacted, because the script takes the place of the transfer. The name
    // "f.bin" comes from the URL, as no destination file name is set.
    file->sourceurl = L"http://127.0.0.1:9/f.bin";
    file->destinationpath = world.Path(L"");
    file->alwaysdownload = false;
    // With alwaysdownload off, an existing destination means there is nothing to fetch, which is
    // the condition for starting without a click.
    if (!c.download_required) std::ofstream(world.Dir() / "f.bin") << "here";
    dialog->downloadfiles = {file};
    // Set by the script and read only after the window is gone, so the read cannot overlap with a
    // worker still running for that window.
    bool ran = false;
    dialog->script = [&](IDownloadCallback& callback) {
      ran = true;
      return c.script ? c.script(callback) : 0;
    };
    ScriptedView view;
    view.actions = c.actions;
    bool completed = false;
    {
      // The inner block destroys the window before the checks, since some of them are about what
      // it leaves behind, such as the cleared callback.
      CDownloadDialog window(dialog, view);
      completed = window.RunModal();
    }
    EXPECT_TRUE(view.ended);
    EXPECT_EQ(completed, c.completed);
    EXPECT_EQ(ran, c.script != nullptr);
    EXPECT_EQ(view.start_shown, c.start_shown);
    // The dialog object outlives the window, so a callback left in it would point to something
    // that no longer exists.
    EXPECT_EQ(dialog->callback, nullptr);
    if (ran) {
      EXPECT_FALSE(view.start_enabled);
      EXPECT_EQ(view.messages.back(), L"downloading");
    }
    std::vector<std::wstring> log = world.TakeLog();
    EXPECT_TRUE(Contains(log, L"Opening download dialog 'c'"));
    // Cancel, completion and a silent end reach the closing by different paths, yet it must be
    // logged exactly once.
    EXPECT_EQ(std::count(log.begin(), log.end(), L"Closing download dialog 'c'"), 1);
    for (const std::wstring& line : c.in_log) EXPECT_TRUE(Contains(log, line)) << Tamlib::ToAnsi(line);
    for (const std::wstring& prefix : c.not_in_log)
      for (const std::wstring& line : log) EXPECT_FALSE(Tamlib::StartsWith(line, prefix)) << Tamlib::ToAnsi(line);
  }
}

TEST(DownloadWindowTest, StatusTextsMoveTheBarOncePerChange) {
  TestWorld world;
  world.UiLevel().override_level = UiLevelSilent;
  auto dialog = std::make_shared<ScriptedDialog>();
  dialog->dialog_message_connecting = L"connecting";
  dialog->downloadfiles = {std::make_shared<DownloadFile>()};
  // The second status has the text of the first, so its 750 must never reach the bar, although the
  // numbers differ.
  dialog->script = [](IDownloadCallback& callback) {
    callback.Connecting();
    callback.DownloadStatus(1, 4, L"a");
    callback.DownloadStatus(3, 4, L"a");  // same text: dropped
    callback.DownloadStatus(7, 0, L"b");  // no size known
    callback.DownloadStatus(4, 4, L"c");
    callback.DownloadComplete();
    return 0;
  };
  ScriptedView view;
  CDownloadDialog window(dialog, view);
  EXPECT_TRUE(window.RunModal());
  EXPECT_EQ(view.statuses, (std::vector<std::wstring>{L"", L"connecting", L"a", L"b", L"c"}));
  // The first 0 comes from the start and the second from connecting. Then 1 of 4 gives 250, an
  // unknown total gives 0 and not a division by zero, and 4 of 4 gives 1000.
  EXPECT_EQ(view.progress, (std::vector<int>{0, 0, 250, 0, 1000}));
}

TEST(DownloadWindowTest, ComponentWithoutItsFilesFailsWithTheDownloadError) {
  TestWorld world;
  world.UiLevel().override_level = UiLevelSilent;
  // RunComponentDownloads is handed no view, so the kind of interface it uses has to be chosen
  // beforehand.
  SetUiBackendChoice(ConsoleUiBackend);
  Xml xml("<component type='cmd' description='Tool' command='tool.exe'>"
          "<downloaddialog dialog_caption='c'><download componentname='f' sourcepath='absent.src' "
          "destinationpath='" + Tamlib::ToUtf8(world.Path(L"dl")) + "' destinationfilename='f' alwaysdownload='false'/>"
          "</downloaddialog></component>");
  ComponentPtr component = CreateComponent(xml.Root());
  component->Load(xml.Root());
  // Neither a copy nor a download applies: the transfer completes with nothing to do.
  RunComponentDownloads(component);
  EXPECT_TRUE(Contains(world.TakeLog(), L"--- Download OK"));

  // The same component now has something to fetch, but with a scheme that is refused, so the
  // transfer fails without a network.
  component->downloaddialog->downloadfiles[0]->sourceurl = L"ftp://127.0.0.1/f";
  // The exception names the component by its description only; the cause with its code is found in
  // the log.
  EXPECT_EQ(test_support::ThrownMessage([&] { RunComponentDownloads(component); }), "Error downloading 'Tool'");
  std::vector<std::wstring> log = world.TakeLog();
  EXPECT_TRUE(Contains(log, L"*** Component 'Tool: ERROR ON DOWNLOAD"));
  EXPECT_NE(std::find_if(log.begin(), log.end(),
                         [](const std::wstring& line) { return Tamlib::StartsWith(line, L"*** Download ERROR: 0x800c000d - "); }),
            log.end());
}

// The transfer's file: its digest is of what was written, and only the file it
// created is moved into place or removed. Someone who renames it away and
// plants another file at its name (Linux; Windows refuses the rename of an
// open file) gets neither moved nor deleted.
TEST(DownloadTargetTest, OnlyTheFileItCreatedIsMovedOrRemoved) {
  namespace fs = std::filesystem;
  test_support::ScratchDir dir("target");
  const std::string data = "DOWNLOADED";
  for (bool swap : {false, true}) {
    // Receives the error code when Create returns null, and is streamed into the assertion for
    // that reason.
    uint32_t error = 0;
    auto target = Tamlib::DownloadTarget::Create(dir.PathOf("f.tmp"), true, error);
    ASSERT_TRUE(target) << error;
    ASSERT_EQ(target->Write(reinterpret_cast<const unsigned char*>(data.data()), data.size()), 0u);
    EXPECT_EQ(target->Sha256Hex(),
              Tamlib::Sha256Hex(reinterpret_cast<const unsigned char*>(data.data()), data.size()));
    bool swapped = false;
    if (swap) {
      // The error code overload keeps a refused rename from throwing. In that case swapped stays
      // false and the round is judged like one without a swap.
      std::error_code failed;
      fs::rename(dir / "f.tmp", dir / "away", failed);
      swapped = !failed;
      if (swapped) test_support::WriteText(dir / "f.tmp", "PLANTED");
    }
    const std::string thrown = test_support::ThrownMessage([&] { target->MoveTo(dir.PathOf("f"), true); });
    // Destroyed before the checks because cleaning up happens there: only afterwards can the test
    // tell that the planted file was not deleted.
    target.reset();
    if (swapped) {
      // The move must fail as a whole: no destination appears, and the foreign content is still
      // under the temporary name.
      EXPECT_NE(thrown.find("Error moving \""), std::string::npos) << thrown;
      EXPECT_FALSE(fs::exists(dir / "f"));
      EXPECT_EQ(test_support::ReadText(dir / "f.tmp"), "PLANTED");
    } else {
      EXPECT_EQ(thrown, "(nothing thrown)");
      EXPECT_EQ(test_support::ReadText(dir / "f"), data);
      EXPECT_FALSE(fs::exists(dir / "f.tmp"));
    }
    // Clears the folder for the next round and for the final check that it is empty. Removing a
    // name that does not exist is not an error.
    for (const char* name : {"f", "f.tmp", "away"}) fs::remove(dir / name);
  }
  // Let go before the move: nothing is left.
  uint32_t error = 0;
  auto target = Tamlib::DownloadTarget::Create(dir.PathOf("g.tmp"), false, error);
  ASSERT_TRUE(target) << error;
  // Destruction without a preceding MoveTo has to delete the temporary file, so that an abandoned
  // download leaves nothing behind.
  target.reset();
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
