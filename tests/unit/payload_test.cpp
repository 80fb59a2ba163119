// The payload extraction: segments counted and written out, the set extracted
// into the cab path, the statuses sent, the cabinet files removed; a gap in
// the numbering and a silent run; the table of contents; the extraction window.
#include "payload/extract_component.h"

#include <gtest/gtest.h>


#include "app/extract_cab_dlg.h"
#include "base/session.h"
#include "cab_test_support.h"
#include "base/session.h"
#include "payload/payload_resources.h"
#include "tamlib/fault.h"
#include "tamlib/log.h"
#include "tamlib/resource_writer.h"
#include "test_support.h"
#include "tools/pack_payload.h"
#include "ui/posted_queue.h"

namespace Brantlow {
namespace {

using namespace cab_test;

// The vector has no lock, so the tests read it only after ExtractPayloadTo has returned.
class RecordingSink : public IExtractStatusSink {
 public:
  void PostStatus(const std::wstring& text) override { statuses.push_back(text); }
  std::vector<std::wstring> statuses;
};

// Member order matters here. dir_ is declared first, so it exists before the environment variables
// that point into it and is destroyed after the log and the session that may still use it.
class PayloadTest : public ::testing::Test {
 protected:
  // The body runs after all members are built, so log_ and dir_ are both ready when the log file
  // is set.
  PayloadTest() { log_->SetLogFile(dir_.PathOf("run.log")); }

  // A copy of this test program carrying the resources.
  std::unique_ptr<Tamlib::ResourceFile> Module(const std::vector<Tamlib::ResourceEntry>& entries) {
    // The counter gives each module of a test its own file name, payload0.exe, then payload1.exe,
    // so a later one does not overwrite a program that is still open.
    std::wstring path = dir_.PathOf("payload" + std::to_string(modules_++) + ".exe");
    Tamlib::WriteResources(Tamlib::ModuleFileName(), path, entries);
    return std::make_unique<Tamlib::ResourceFile>(path);
  }

  // A set of three cabinets with one file spanning all three.
  static std::vector<Tamlib::ResourceEntry> ThreeSegments() {
    Pack::CabOptions options;
    // The input is 1000 + 300000 bytes and random data hardly compresses, so at 140000 bytes a
    // segment it needs three: 140000, 140000 and the remainder.
    options.segment_size = 140000;
    Pack::CabWriter writer(options);
    writer.AddData(L"readme.txt", TextBytes(1000, "readme"));
    // The seed 9 matters: the tests call RandomBytes(300000, 9) again to compare the extracted
    // file with what was packed.
    writer.AddData(L"bin\\big.bin", RandomBytes(300000, 9));
    std::vector<Tamlib::Bytes> set = writer.Finish();
    EXPECT_EQ(3u, set.size());
    std::vector<Tamlib::ResourceEntry> entries;
    // Segment numbers start at 1 while the vector starts at 0, so set[0] is stored as segment 1.
    for (size_t i = 0; i < set.size(); ++i) entries.push_back({L"RES_CAB", CabSegmentName(static_cast<int>(i) + 1), set[i]});
    return entries;
  }

  // Cuts the first 20 characters, the prefix that varies from run to run, off each record so that
  // the messages can be compared as fixed text. Records of 20 characters or fewer are dropped,
  // among them the empty piece after the last line break.
  std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    std::string text = test_support::ReadText(dir_.path() / "run.log");
    for (const std::string& record : Tamlib::Split(text, std::string("\r\n")))
      if (record.size() > 20) lines.push_back(record.substr(20));
    return lines;
  }

  test_support::ScratchDir dir_{"payload"};
  // The run folder of the CABPATH default lies in the test's own folder.
  test_support::ScopedEnv tmpdir_{"TMPDIR", dir_.path().string()};
  // TMPDIR is the Unix variable; Windows looks at TMP and TEMP. Setting all three keeps the
  // default run folder inside dir_ on both builds.
  test_support::ScopedEnv tmp_{"TMP", dir_.path().string()};
  test_support::ScopedEnv temp_{"TEMP", dir_.path().string()};
  test_support::ProcessWideScope<Tamlib::InstallerLog> log_;
  test_support::ProcessWideScope<InstallerSession> session_;
  int modules_ = 0;
};

TEST_F(PayloadTest, ThreeSegmentsExtractedWithStatusesAndCabinetsRemoved) {
  auto module = Module(ThreeSegments());
  EXPECT_EQ(3, CountCabSegments(module->module()));
  const std::wstring cab_path = dir_.PathOf("cabs");
  // Left by an earlier, longer payload: overwritten, then removed like the rest.
  WriteBytes(dir_.path() / "cabs" / "SETUP_1.CAB", RandomBytes(500000, 1));
  // Segments 4 and 5 lie beyond the three of this payload, so they disappear only if the clean-up
  // looks for more than the files it has just written.
  WriteBytes(dir_.path() / "cabs" / "SETUP_4.CAB", RandomBytes(10, 2));
  WriteBytes(dir_.path() / "cabs" / "SETUP_5.CAB", RandomBytes(10, 3));

  // The second pass runs without a sink and into the folder the first one filled, so it also shows
  // that existing payload files are overwritten without error.
  for (bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "silent" : "with statuses");
    RecordingSink sink;
    ASSERT_TRUE(ExtractPayloadTo(cab_path, silent ? nullptr : &sink, {}, module->module()));
    EXPECT_TRUE(ReadBytes(dir_.path() / "cabs" / "readme.txt") == TextBytes(1000, "readme"));
    EXPECT_TRUE(ReadBytes(dir_.path() / "cabs" / "bin" / "big.bin") == RandomBytes(300000, 9));
    for (const auto& entry : fs::directory_iterator(dir_.path() / "cabs"))
      EXPECT_EQ(std::string::npos, entry.path().filename().string().find("SETUP_")) << entry.path();
    if (!silent) {
      // The percentage is rounded down: one of three segments gives 33, two give 66 and the last
      // gives 100. The file statuses show the bare name, big.bin and not bin\big.bin.
      std::vector<std::wstring> expected = {L"Setup.cab - 33%", L"Setup.cab - 66%", L"Setup.cab - 100%",
                                            L"readme.txt - " + Tamlib::FormatBytes(1000),
                                            L"big.bin - " + Tamlib::FormatBytes(300000)};
      EXPECT_EQ(expected, sink.statuses);
    }
  }

  const std::string cabs = Tamlib::ToAnsi(cab_path);
  auto in_cabs = [&](const wchar_t* name) { return Tamlib::ToAnsi(Tamlib::DirectoryCombine(cab_path, name)); };
  std::vector<std::string> lines = LogLines();
  const std::vector<std::string> expected = {
      "Extracting CABs",
      "Cabpath: " + cabs,
      "Extracting: " + in_cabs(L"SETUP_1.CAB"),
      "Extracted: SETUP_1",
      "Extracting: " + in_cabs(L"SETUP_2.CAB"),
      "Extracted: SETUP_2",
      "Extracting: " + in_cabs(L"SETUP_3.CAB"),
      "Extracted: SETUP_3",
  };
  // This has to be an ASSERT: with fewer lines, the begin() + size() below would run past the end
  // of the vector.
  ASSERT_GE(lines.size(), expected.size());
  // Only the start of the log is compared line by line. The lines that follow are looked up one at
  // a time with has, so their order is left open.
  EXPECT_EQ(expected, std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(expected.size())));
  auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(has("Cabfile: " + in_cabs(L"SETUP_1.CAB")));
  EXPECT_TRUE(has("Extracted CAB: " + in_cabs(L"SETUP_1.CAB")));
  EXPECT_TRUE(has("Deleting: " + in_cabs(L"SETUP_5.CAB")));
  // This line comes from the second pass, which finds just the three segments it wrote itself. The
  // first pass also removed the left-over SETUP_4 and SETUP_5.
  EXPECT_TRUE(has("Deleted 3 CAB file(s)"));
}

TEST_F(PayloadTest, GapInTheNumberingStopsTheChain) {
  std::vector<Tamlib::ResourceEntry> entries = ThreeSegments();
  // The third cabinet is still in the module but under number 4. Counting stops at the first
  // missing number, so the result is 2 and not 3.
  entries[2].name = L"SETUP_4";
  auto module = Module(entries);
  EXPECT_EQ(2, CountCabSegments(module->module()));
  const std::wstring cab_path = dir_.PathOf("cabs");
  // readme.txt lies at the start of the set and is extracted, but big.bin runs on into the third
  // cabinet, which was never written. The error names SETUP_1.CAB, the cabinet the extraction
  // started from, not the one that is absent.
  std::string message = test_support::ThrownMessage([&] { ExtractPayloadTo(cab_path, nullptr, {}, module->module()); });
  EXPECT_EQ("Error extracting '" + Tamlib::ToAnsi(Tamlib::DirectoryCombine(cab_path, L"SETUP_1.CAB")) +
                "': Cabinet file (or part of splitted CAB) not found",
            message);
  // What was written stays, the cabinet files included.
  EXPECT_TRUE(fs::exists(dir_.path() / "cabs" / "SETUP_1.CAB"));
  EXPECT_TRUE(fs::exists(dir_.path() / "cabs" / "SETUP_2.CAB"));
  EXPECT_FALSE(fs::exists(dir_.path() / "cabs" / "SETUP_3.CAB"));
  EXPECT_TRUE(fs::exists(dir_.path() / "cabs" / "readme.txt"));
}

// What a run creates is told as it appears, so that the run can remove it
// again: the cab path's missing levels, the segments, the payload's folders and
// files; a second run into the same folder creates only the segments anew.
TEST_F(PayloadTest, ReportsEachFolderAndFileItCreates) {
  auto module = Module(ThreeSegments());
  // Brings reported and expected paths into one form, so that the comparison does not depend on
  // separators. Off Windows a backslash is an ordinary character to std::filesystem and has to be
  // replaced first.
  auto normal = [](std::wstring path) {
#ifndef _WIN32
    std::replace(path.begin(), path.end(), L'\\', L'/');
#endif
    return fs::path(path).make_preferred().lexically_normal();
  };
  // Neither new nor new/cabs exists yet, so the first run must report both levels, the parent
  // before the child.
  const fs::path cabs = normal(dir_.PathOf("new/cabs"));
  // The flag is true for a folder. The order is part of the check: a folder comes before what lies
  // in it, so undoing the list from the back finds each folder empty.
  std::vector<std::pair<fs::path, bool>> expected = {
      {cabs.parent_path(), true},        {cabs, true},
      {cabs / "SETUP_1.CAB", false},     {cabs / "SETUP_2.CAB", false},
      {cabs / "SETUP_3.CAB", false},     {cabs / "readme.txt", false},
      {cabs / "bin", true},              {cabs / "bin" / "big.bin", false},
  };
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ExtractCabProcessor processor(module->module(), nullptr);
    processor.cab_path = dir_.PathOf("new/cabs");
    std::vector<std::pair<fs::path, bool>> created;  // written by the worker, read after Wait
    // Set before Start, because the worker calls it from its own thread as soon as it creates
    // something.
    processor.on_created = [&](const std::wstring& path, bool folder) { created.emplace_back(normal(path), folder); };
    processor.Start();
    processor.Wait();
    EXPECT_EQ(expected, created);
    // After the first run the folders, readme.txt and big.bin exist and are not reported again.
    // The cabinets were deleted at its end, so the second run creates these three anew.
    expected = {{cabs / "SETUP_1.CAB", false}, {cabs / "SETUP_2.CAB", false}, {cabs / "SETUP_3.CAB", false}};
  }
}

// A write or a create that fails part way: the extraction fails with the
// error, and the file it was writing is gone while the complete ones stay.
TEST_F(PayloadTest, FailedWritesLeaveNothingHalfWritten) {
  if (!Tamlib::Fault::Available()) GTEST_SKIP() << "this build has no fault seam";
  auto module = Module(ThreeSegments());
  const std::wstring cab_path = dir_.PathOf("cabs");
  auto in_cabs = [&](const wchar_t* name) { return Tamlib::ToAnsi(Tamlib::DirectoryCombine(cab_path, name)); };
  const struct {
    Tamlib::Fault::Operation operation;
    // Counts from 1 among operations of the same kind. FileOpen 2 hits the second segment, so
    // SETUP_1.CAB is complete and kept. FileWrite 4 comes after the three segment writes and hits
    // readme.txt.
    uint32_t call;
    std::string message;  // the start of it
    std::vector<std::string> kept, gone;
  } cases[] = {
      {Tamlib::Fault::Operation::FileOpen, 2, "0x80070005 - Error creating '" + in_cabs(L"SETUP_2.CAB") + "'",
       {"SETUP_1.CAB"}, {"SETUP_2.CAB"}},
      {Tamlib::Fault::Operation::FileWrite, 2, "0x80070070 - Error writing 'SETUP_2.CAB'", {"SETUP_1.CAB"},
       {"SETUP_2.CAB", "SETUP_3.CAB"}},
      {Tamlib::Fault::Operation::FileWrite, 4, "Error extracting '" + in_cabs(L"SETUP_1.CAB") + "': ",
       {"SETUP_1.CAB", "SETUP_3.CAB"}, {"readme.txt"}},
      // The engine's own create: three segments come first.
      {Tamlib::Fault::Operation::FileOpen, 4, "Error extracting '" + in_cabs(L"SETUP_1.CAB") + "': Failure writing to target file",
       {"SETUP_1.CAB", "SETUP_3.CAB"}, {"readme.txt", "bin"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::error_code ignored;
    // Without this, files left by the previous case could satisfy the kept list or break the gone
    // list.
    fs::remove_all(dir_.path() / "cabs", ignored);
    // 5 is the Windows code for access denied and 112 (0x70) the one for a full disk. They return
    // in the messages as 0x80070005 and 0x80070070.
    Tamlib::Fault::Arm(c.operation, c.call, c.operation == Tamlib::Fault::Operation::FileOpen ? 5 : 112);
    std::string message = test_support::ThrownMessage([&] { ExtractPayloadTo(cab_path, nullptr, {}, module->module()); });
    // Disarmed at once, so that a fault that did not fire cannot hit a later case.
    Tamlib::Fault::DisarmAll();
    // Position 0 means the message starts with the expected text; what follows it is left open.
    EXPECT_EQ(0u, message.find(c.message)) << message;
    for (const std::string& name : c.kept) EXPECT_TRUE(fs::exists(dir_.path() / "cabs" / name)) << name;
    for (const std::string& name : c.gone) EXPECT_FALSE(fs::exists(dir_.path() / "cabs" / name)) << name;
  }
}

TEST_F(PayloadTest, NoSegmentsNoExtraction) {
  auto module = Module({{L"CUSTOM", L"OTHER", {1, 2, 3}}});
  EXPECT_EQ(0, CountCabSegments(module->module()));
  // A module without segments is not an error: the answer is false, and the cab path is not even
  // created.
  EXPECT_FALSE(ExtractPayloadTo(dir_.PathOf("cabs"), nullptr, {}, module->module()));
  EXPECT_FALSE(fs::exists(dir_.path() / "cabs"));
}

TEST_F(PayloadTest, CabPathIsExpandedAndDefaultsToTheRunFolder) {
  auto module = Module(ThreeSegments());
  // The variable is written in the Windows form and followed by a backslash, and both must work on
  // either build.
  test_support::ScopedEnv variable("BRL_PAYLOAD_TEST", dir_.path().string());
  ASSERT_TRUE(ExtractPayloadTo(L"%BRL_PAYLOAD_TEST%\\expanded", nullptr, {}, module->module()));
  EXPECT_TRUE(fs::exists(dir_.path() / "expanded" / "readme.txt"));

  ASSERT_TRUE(ExtractPayloadTo(L"", nullptr, {}, module->module()));
  // An empty cab path means the session's temporary directory. It must lie directly under dir_,
  // which shows that the environment set by the fixture was used.
  fs::path run_folder = fs::path(Session().GetTempDirectory());
  EXPECT_EQ(dir_.path(), run_folder.parent_path());
  EXPECT_TRUE(fs::exists(run_folder / "readme.txt"));
}

TEST_F(PayloadTest, TableOfContentsFromThePackager) {
  // A folder of its own, so that nothing the fixture writes to dir_ ends up in the packed input.
  test_support::ScratchDir source("payload-src");
  WriteBytes(source.path() / "setup.msi", TextBytes(2048, "msi"));
  WriteBytes(source.path() / "docs" / "readme.txt", TextBytes(10, "r"));
  Pack::PayloadOptions options;
  options.inputs = {source.path().wstring()};
  auto module = Module(Pack::PackPayload(options));
  EXPECT_EQ(1, CountCabSegments(module->module()));
  // The total is 2048 + 10 = 2058 bytes. An empty line separates it from the files, whose paths
  // are relative to the input folder and use backslashes.
  const std::vector<std::wstring> expected = {L"Total size: " + Tamlib::FormatBytes(2058), L"",
                                              L"docs\\readme.txt - 10 bytes",
                                              L"setup.msi - " + Tamlib::FormatBytes(2048)};
  EXPECT_EQ(expected, ReadCabList(module->module()));
}

// A window that records its status lines and delivers posted statuses before
// timer ticks, as a message loop does.
class RecordingView : public IProgressView {
 public:
  void SetCaption(const std::wstring&) override {}
  void SetMessage(const std::wstring&) override {}
  void SetStatus(const std::wstring& status) override { statuses.push_back(status); }
  void ShowBusy(bool) override {}
  void StopBusy() override {}
  void Show(bool) override {}
  // No real timer is started. The ticks come from the loop in RunModal, so the test does not wait
  // for any interval.
  int SetTimer(int timer_id, int) override { return timer_id; }
  void KillTimer(int) override {}
  // Hands over one queued status at a time and ticks only when the queue is empty, so a tick that
  // ends the dialog cannot overtake a status already posted. The loop stops only through End; a
  // dialog that never calls it would spin here forever.
  ProgressEnding RunModal(IProgressEvents& events) override {
    posted_.Open();
    events.OnInitDialog();
    while (!ended_) {
      if (std::unique_ptr<std::wstring> text = posted_.TakeOne()) events.OnStatus(std::move(text));
      else events.OnTimer(TimerProgressDlg::kTimerId);
    }
    posted_.Close();
    return ProgressEnding::Ok;
  }
  void End(ProgressEnding) override { ended_ = true; }
  bool IsOpen() const override { return posted_.IsOpen(); }
  void PostStatus(std::unique_ptr<std::wstring> text) override { posted_.Push(std::move(text)); }

  std::vector<std::wstring> statuses;

 private:
  bool ended_ = false;
  PostedQueue<std::unique_ptr<std::wstring>> posted_{false};
};

// The worker starts before its window opens and, on a busy machine, may have
// written and extracted everything by then: the window still shows it all.
TEST_F(PayloadTest, WindowShowsWhatTheWorkerSentBeforeItOpened) {
  auto module = Module(ThreeSegments());
  auto install = std::make_shared<InstallConfiguration>();
  install->cab_dialog_caption = L"Unpacking";
  install->cab_dialog_message = L"Extracting %s";
  // Declared before the processor, which is given its plain address and posts statuses to it from
  // the worker.
  ExtractCabDlg dialog;
  auto processor = std::make_shared<ExtractCabProcessor>(module->module(), &dialog);
  dialog.Load(install, processor);
  processor->cab_path = dir_.PathOf("cabs");
  processor->Start();
  // Lets the worker finish before the view even exists. This forces the order that otherwise
  // occurs only by chance, with all statuses sent while no window is open to take them.
  processor->Join();
  RecordingView view;
  EXPECT_EQ(ProgressEnding::Ok, dialog.DoModal(view));
  processor->Wait();
  // Each line is the message with its %s filled in. The first holds the caption, so "Extracting
  // %s" and "Unpacking" give "Extracting Unpacking"; the posted statuses follow in the order they
  // were sent.
  const std::vector<std::wstring> expected = {L"Extracting Unpacking",
                                              L"Extracting Setup.cab - 33%",
                                              L"Extracting Setup.cab - 66%",
                                              L"Extracting Setup.cab - 100%",
                                              L"Extracting readme.txt - " + Tamlib::FormatBytes(1000),
                                              L"Extracting big.bin - " + Tamlib::FormatBytes(300000)};
  EXPECT_EQ(expected, view.statuses);
}

}  // namespace
}  // namespace Brantlow
