// The run's log file: record shape, appending, where it lies, and the claim
// that keeps a second instance out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#endif

#include "tamlib/error.h"
#include "tamlib/files.h"
#include "tamlib/log.h"
#include "tamlib/strings.h"
#include "test_support.h"

using namespace Tamlib;

namespace {

namespace fs = std::filesystem;

using test_support::SetEnv;

class LogTest : public ::testing::Test {
 protected:
  std::wstring PathOf(const std::string& relative) const { return scratch_.PathOf(relative); }
  // Binary mode keeps the carriage returns, which Records needs to find where each record ends.
  static std::string Read(const std::wstring& path) {
    std::ifstream in(fs::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Splits at each CR LF and drops the separators. After the last one, start must equal the size
  // of the text, so an unfinished record at the end is reported. An empty text gives no records.
  static std::vector<std::string> Records(const std::string& text) {
    std::vector<std::string> records;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
      records.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "text after the last record";
    return records;
  }
  static void ExpectRecord(const std::string& record, const std::string& line) {
    static const std::regex stamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\t)");
    // The stamp takes 19 characters and the tab one, so the message starts at 20. The length is
    // asserted first because substr throws when it starts past the end.
    ASSERT_GE(record.size(), 20u) << record;
    EXPECT_TRUE(std::regex_match(record.substr(0, 20), stamp)) << record;
    EXPECT_EQ(record.substr(20), line);
  }
  // The file is opened by Write, not by SetLogFile, so the attempt has to write a line. If the
  // opening succeeds, the record "second" is in the file and the fixed text comes back in place of
  // a message.
  static std::string OpenFailure(InstallerLog& log) {
    try {
      log.Write(L"second");
    } catch (const LogFileWriteException& e) {
      return e.what();
    }
    return "(opened)";
  }

  // Must be declared before dir_, which is initialised from it.
  test_support::ScratchDir scratch_{"log_test"};
  const fs::path& dir_ = scratch_.path();
};

}  // namespace

TEST_F(LogTest, AppendsTimestampedRecordsToWhatIsThere) {
  std::wstring path = PathOf("setup.log");
  // The temporary stream is closed at the end of this statement, before the log opens the same
  // file.
  std::ofstream(fs::path(path), std::ios::binary) << "earlier run\r\n";
  {
    // The inner block destroys this log and so gives up its claim. Without that, the second log
    // further down would be refused the same path.
    InstallerLog log;
    log.SetLogFile(path);
    log.Write(L"-------------------------------------------------------------------");
    log.Write(L"Loading configuration file: C:\\setup\\configuration.xml");
    log.Write(L"caf\u00E9 \u65E5");
  }
  std::vector<std::string> records = Records(Read(path));
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0], "earlier run");
  ExpectRecord(records[1], std::string(67, '-'));
  ExpectRecord(records[2], "Loading configuration file: C:\\setup\\configuration.xml");
  // Characters the ANSI code page lacks come out as its replacement.
  ExpectRecord(records[3], ToAnsi(L"caf\u00E9 \u65E5"));

  InstallerLog again;
  again.SetLogFile(path);
  again.Write(L"next run");
  // The log is still open here, so this also checks that a record can be read from the file as
  // soon as Write returns.
  records = Records(Read(path));
  ASSERT_EQ(records.size(), 5u);
  ExpectRecord(records[4], "next run");
}

TEST_F(LogTest, EmptyLineOpensNothing) {
  std::wstring path = PathOf("deeper/setup.log");
  InstallerLog log;
  log.SetLogFile(path);
  // Neither the file nor its missing folder may appear for an empty line. The next call shows that
  // the same log still opens normally afterwards.
  log.Write(L"");
  EXPECT_FALSE(fs::exists(dir_ / "deeper"));
  log.Write(L"now");
  ExpectRecord(Records(Read(path)).at(0), "now");
}

TEST_F(LogTest, CreatesTheDirectoryChain) {
  std::wstring path = PathOf("a/b/c/setup.log");
  InstallerLog log;
  log.SetLogFile(path);
  log.Write(L"line");
  EXPECT_TRUE(fs::is_directory(dir_ / "a" / "b" / "c"));
  ExpectRecord(Records(Read(path)).at(0), "line");
}

TEST_F(LogTest, DefaultsToTheTemporaryDirectory) {
#ifdef _WIN32
  const char* variable = "TMP";
  std::string folder = dir_.string() + "\\";
#else
  const char* variable = "TMPDIR";
  std::string folder = dir_.string() + "/";
#endif
  const char* old = std::getenv(variable);
  // Copied because the pointer from getenv may no longer be valid once the variable is changed.
  std::string saved = old ? old : "";
  SetEnv(variable, folder.c_str());
  {
    InstallerLog log;
    // No SetLogFile call comes before this write, so the log has to choose the path itself.
    log.Write(L"default");
    EXPECT_EQ(fs::path(log.GetLogFile()), dir_ / "qvx16bs.log");
  }
  // A variable that was not set is removed again. Setting it to an empty text would leave a
  // different environment for later tests.
  if (old) SetEnv(variable, saved);
  else test_support::UnsetEnv(variable);
  ExpectRecord(Records(Read((dir_ / "qvx16bs.log").wstring())).at(0), "default");
}

TEST_F(LogTest, SecondClaimantOfTheSameFileFails) {
  std::wstring path = PathOf("setup.log");
  InstallerLog first;
  first.SetLogFile(path);
  // The first write makes the claim, so it must happen before the second log tries.
  first.Write(L"first");

  InstallerLog second;
  second.SetLogFile(path);
  EXPECT_EQ(OpenFailure(second), ToAnsi(path));
  // It stays refused while the first holds the file; a different file is free.
  EXPECT_EQ(OpenFailure(second), ToAnsi(path));
  InstallerLog other;
  other.SetLogFile(PathOf("other.log"));
  other.Write(L"other");

  first.Write(L"still first");
  std::vector<std::string> records = Records(Read(path));
  // Two records, both from the first log: the two refused attempts left nothing in the file.
  ASSERT_EQ(records.size(), 2u);
  ExpectRecord(records[1], "still first");
}

TEST_F(LogTest, ThreadsNeverTearRecords) {
  std::wstring path = PathOf("setup.log");
  InstallerLog log;
  log.SetLogFile(path);
  // Opens the file before the threads start and gives the record at index 0, which the loop at the
  // end leaves out.
  log.Write(L"start");
  const std::wstring line(300, L'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&log, &line, t] {
      for (int i = 0; i < 200; ++i) log.Write(line + L" " + std::to_wstring(t));
    });
  for (std::thread& thread : threads) thread.join();
  std::vector<std::string> records = Records(Read(path));
  // One start record and 4 threads with 200 lines each give 801. A lost record changes the count,
  // and a mixed one fails the pattern.
  ASSERT_EQ(records.size(), 801u);
  static const std::regex shape(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\tx{300} [0-3])");
  for (size_t i = 1; i < records.size(); ++i) EXPECT_TRUE(std::regex_match(records[i], shape)) << records[i];
}

// As long as the log is open nothing of the run deletes it, nor its folder.
TEST_F(LogTest, OpenLogSurvivesDeletes) {
  fs::create_directories(dir_ / "run" / "sub");
  std::ofstream(dir_ / "run" / "other.txt") << "x";
  InstallerLog log;
  log.SetLogFile(PathOf("run/sub/setup.log"));
  log.Write(L"kept");
  // With all three flags set, the deletion removes the other file and passes over the open log
  // without throwing. Deleting the log file by name, as the next step does, is an error.
  DirectoryDelete(PathOf("run"), DeleteFiles | DeleteSelf | DeleteSubdirectories);
  EXPECT_FALSE(fs::exists(dir_ / "run" / "other.txt"));
  EXPECT_THROW(FileDelete(PathOf("run/sub/setup.log")), std::runtime_error);
  log.Write(L"still there");
  // Reading through the path shows that the name still leads to the open file and that both
  // records are in it.
  EXPECT_EQ(Records(Read(PathOf("run/sub/setup.log"))).size(), 2u);
}

#ifndef _WIN32
TEST_F(LogTest, SymbolicLinkAtThePathIsRefused) {
  fs::path target = dir_ / "target.txt";
  std::ofstream(target) << "keep";
  fs::create_symlink(target, dir_ / "setup.log");
  InstallerLog log;
  log.SetLogFile(PathOf("setup.log"));
  // The message names the link that was configured, not the file it points to.
  EXPECT_EQ(OpenFailure(log), (dir_ / "setup.log").string());
  EXPECT_EQ(Read(target.wstring()), "keep");

  // A dangling link is not followed to create its target either.
  fs::create_symlink(dir_ / "planted.txt", dir_ / "dangling.log");
  InstallerLog dangling;
  dangling.SetLogFile(PathOf("dangling.log"));
  EXPECT_EQ(OpenFailure(dangling), (dir_ / "dangling.log").string());
  EXPECT_FALSE(fs::exists(dir_ / "planted.txt"));
}

// What another user may have planted at the log path, or its folder: each is
// refused with the log path as the message, at once and without touching it.
TEST_F(LogTest, PlantedLogsAreRefused) {
  // Each plants at `log` and answers whether it could (giving a file away needs root).
  struct Case {
    const char* name;
    // False means that the situation could not be set up here, and the case is then passed over.
    std::function<bool(const fs::path& log)> plant;
  } cases[] = {
      {"fifo", [](const fs::path& log) { return mkfifo(log.c_str(), 0666) == 0; }},
      {"group or others may write",
       [](const fs::path& log) {
         std::ofstream(log) << "theirs\n";
         // The mode is set explicitly because the umask may have removed the write permissions
         // when the file was created.
         return chmod(log.c_str(), 0666) == 0;
       }},
      {"another user's",
       [](const fs::path& log) {
         std::ofstream(log) << "theirs\n";
         // Giving the file away is tried only as root, thanks to the short circuit. The number
         // stands for both the user and the group.
         return geteuid() == 0 && chown(log.c_str(), 65534, 65534) == 0;
       }},
      {"a directory", [](const fs::path& log) { return fs::create_directory(log); }},
      {"linked folder",
       [&](const fs::path& log) {
         fs::create_directories(dir_ / "elsewhere");
         // The folder was just created and is still empty, so remove succeeds and the link can
         // take its name.
         fs::remove(log.parent_path());
         fs::create_directory_symlink(dir_ / "elsewhere", log.parent_path());
         return true;
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own folder, so what one plants, even in a case that is then skipped,
    // cannot affect the next.
    const fs::path folder = dir_ / ("case" + std::to_string(n++));
    fs::create_directories(folder);
    const fs::path log_path = folder / "setup.log";
    if (!c.plant(log_path)) continue;
    // symlink_status looks at the entry itself and not at a link's target. In the linked folder
    // case nothing exists at the path, and "not found" must still be the answer afterwards.
    const fs::file_type before = fs::symlink_status(log_path).type();
    InstallerLog log;
    log.SetLogFile(log_path.wstring());
    EXPECT_EQ(OpenFailure(log), log_path.string());  // the fifo must not hang here
    EXPECT_EQ(fs::symlink_status(log_path).type(), before);
  }
  EXPECT_FALSE(fs::exists(dir_ / "elsewhere" / "setup.log"));
}

TEST_F(LogTest, NewFileIsPrivateToTheUser) {
  InstallerLog log;
  log.SetLogFile(PathOf("setup.log"));
  log.Write(L"line");
  fs::perms perms = fs::status(dir_ / "setup.log").permissions();
  // Only the bits of the group and of others are tested: read, write and execute must all be
  // absent for both.
  EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
}

TEST_F(LogTest, WriteFailureNamesTheFile) {
  std::wstring path = PathOf("setup.log");
  InstallerLog log;
  log.SetLogFile(path);
  log.Write(L"fits");
  // A file size limit of what is there makes the next write fail (EFBIG).
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default this signal ends the process when a write goes over the limit. Ignored, it lets the
  // write fail with an error that the log can report.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = saved;
  // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
  // soft one again without special rights.
  limit.rlim_cur = static_cast<rlim_t>(fs::file_size(dir_ / "setup.log"));
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  std::string message;
  try {
    log.Write(L"does not fit");
  } catch (const std::runtime_error& e) {
    message = e.what();
  }
  // Restored before the first check, because the limit holds for every file the process writes,
  // including a test report.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  // 223 is the Windows code for a file that is too large, so the message is built from it and not
  // from the number of EFBIG. If nothing was thrown, the message is empty and the comparison
  // fails.
  EXPECT_EQ(message, ToAnsi(FormatSystemError(223, L"Error writing to \"" + path + L"\"")));
  // The file stays open and usable.
  log.Write(L"fits again");
  std::vector<std::string> records = Records(Read(path));
  // The rejected line left no bytes behind: the limit was exactly the size of the file, so not
  // even part of the record fitted.
  ASSERT_EQ(records.size(), 2u);
  ExpectRecord(records[1], "fits again");
}
#endif
