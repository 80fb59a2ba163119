// The file services meet injected system failures as they meet real ones: the
// operation fails with its message and the system's code, and leaves nothing
// half-written where it was going.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tamlib/fault.h"
#include "tamlib/files.h"
#include "tamlib/log.h"
#include "tamlib/strings.h"
#include "test_support.h"

namespace {

using Tamlib::Fault::Operation;
using test_support::ScratchDir;

// These codes are used twice: they are armed as the injected error, then turned back into system
// text and searched for in the thrown message.
constexpr uint32_t kDiskFull = 112;     // ERROR_DISK_FULL
constexpr uint32_t kAccessDenied = 5;   // ERROR_ACCESS_DENIED

class FaultTest : public ::testing::Test {
 protected:
  // GTEST_SKIP in SetUp keeps the test body from running, so nothing is armed where the seam does
  // not exist. TearDown still runs.
  void SetUp() override {
    if (!Tamlib::Fault::Available()) GTEST_SKIP() << "this build has no fault seam";
  }
  // Armed faults live outside the fixture object. Without this, the sticky LogWrite fault armed
  // below would still be set when the next test writes a log.
  void TearDown() override { Tamlib::Fault::DisarmAll(); }
};

TEST_F(FaultTest, FileOperationsFailAsTheSystemWouldAndLeaveNothingHalfDone) {
  struct Case {
    const char* name;
    Operation operation;
    uint32_t error;
    std::function<void(ScratchDir&)> action;
    const char* message;      // part of the thrown text
    // Null skips the check, as in the two plain write cases.
    const char* destination;  // must not exist afterwards
  };
  const Case cases[] = {
      {"write cannot open", Operation::FileOpen, kAccessDenied,
       [](ScratchDir& d) { Tamlib::FileWriteAll(d.PathOf("out.bin"), Tamlib::Bytes(10, 'x')); },
       "Error opening", nullptr},
      {"write runs out of disk", Operation::FileWrite, kDiskFull,
       [](ScratchDir& d) { Tamlib::FileWriteAll(d.PathOf("out.bin"), Tamlib::Bytes(10, 'x')); },
       "Error writing 10 byte(s) to", nullptr},
      {"copy runs out of disk", Operation::FileWrite, kDiskFull,
       [](ScratchDir& d) {
         // The fault is armed before the action runs, so the input is made by the test helper. A
         // write through the tested services here would use up the fault meant for the copy.
         test_support::WriteText(d / "in.bin", "data");
         Tamlib::FileCopy(d.PathOf("in.bin"), d.PathOf("copy.bin"));
       },
       "Error copying", "copy.bin"},
      {"move is refused", Operation::FileRename, kAccessDenied,
       [](ScratchDir& d) {
         test_support::WriteText(d / "in.bin", "data");
         Tamlib::FileMove(d.PathOf("in.bin"), d.PathOf("moved.bin"));
       },
       "Error moving", "moved.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    // Count 1 makes the very next call of this operation fail. Arming comes after the scratch
    // folder is made and before the action.
    Tamlib::Fault::Arm(c.operation, 1, c.error);
    std::string thrown = test_support::ThrownMessage([&] { c.action(dir); });
    EXPECT_NE(std::string::npos, thrown.find(c.message)) << thrown;
    // The system's text is looked up at run time, since its wording depends on the system.
    EXPECT_NE(std::string::npos, thrown.find(Tamlib::ToAnsi(Tamlib::SystemMessageText(static_cast<int32_t>(c.error)))))
        << thrown;
    if (c.destination) {
      EXPECT_FALSE(std::filesystem::exists(dir / c.destination));
    }
    // Armed once: the next call goes through.
    EXPECT_EQ(0u, Tamlib::Fault::Check(c.operation));
  }
}

TEST_F(FaultTest, TheNthCallFailsAndStickyFaultsStay) {
  // With count 3 the calls give 0, 0, 112, 0: the fault fires on the third call and is then spent.
  Tamlib::Fault::Arm(Operation::FileWrite, 3, kDiskFull);
  EXPECT_EQ(0u, Tamlib::Fault::Check(Operation::FileWrite));
  EXPECT_EQ(0u, Tamlib::Fault::Check(Operation::FileWrite));
  EXPECT_EQ(kDiskFull, Tamlib::Fault::Check(Operation::FileWrite));
  EXPECT_EQ(0u, Tamlib::Fault::Check(Operation::FileWrite));
  // The last argument makes the fault sticky, so the second check fails like the first. Faults are
  // kept per operation: FileOpen still answers 0.
  Tamlib::Fault::Arm(Operation::LogWrite, 1, kDiskFull, true);
  EXPECT_EQ(kDiskFull, Tamlib::Fault::Check(Operation::LogWrite));
  EXPECT_EQ(kDiskFull, Tamlib::Fault::Check(Operation::LogWrite));
  EXPECT_EQ(0u, Tamlib::Fault::Check(Operation::FileOpen));
}

TEST_F(FaultTest, AShortLogWriteIsReportedAsAFullDisk) {
  ScratchDir dir;
  Tamlib::InstallerLog log;
  log.SetLogFile(dir.PathOf("setup.log"));
  log.Write(L"first");
  // Armed after the first line is written, so the fault hits "second".
  Tamlib::Fault::Arm(Operation::LogWrite, 1, kDiskFull);
  std::string thrown = test_support::ThrownMessage([&] { log.Write(L"second"); });
  EXPECT_NE(std::string::npos, thrown.find("Error writing to \"" + Tamlib::ToAnsi(dir.PathOf("setup.log")) + "\""))
      << thrown;
  EXPECT_NE(std::string::npos, thrown.find(Tamlib::ToAnsi(Tamlib::SystemMessageText(kDiskFull)))) << thrown;
  // The log stays usable after a failed write: the fault is spent, and "third" lands in the same
  // file with no trace of "second".
  log.Write(L"third");
  std::string text = test_support::ReadText(dir / "setup.log");
  EXPECT_NE(std::string::npos, text.find("first"));
  EXPECT_EQ(std::string::npos, text.find("second"));
  EXPECT_NE(std::string::npos, text.find("third"));
}

}  // namespace
