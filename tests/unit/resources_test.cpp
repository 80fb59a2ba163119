// Embedded resources: lookups and copies from a copy of this test program that
// carries resources (Linux: the appended table; Windows: UpdateResourceW).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "tamlib/files.h"
#include "tamlib/resource_table.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::ErrorOf;
using Tamlib::Bytes;
using Tamlib::ResourceTable::Resource;

// 185 bytes: 92 UTF-16 units and an odd byte.
Bytes TextBytes() {
  Bytes bytes;
  for (int i = 0; i < 92; ++i) {
    // The low byte comes first, so unit 3 pairs 'D' (0x44) with the high byte 0x04 and reads as
    // U+0444, the character the text lookup expects between C and E.
    bytes.push_back(static_cast<unsigned char>('A' + i % 26));
    bytes.push_back(i == 3 ? 0x04 : 0);  // one unit above 0xFF
  }
  // Makes the size odd: the text lookup must drop this byte and give 92 units, while the byte
  // lookup must return all 185 bytes.
  bytes.push_back('z');
  return bytes;
}

// SETUP_1 stands under RES_CAB but not under CUSTOM, which lets the tests tell a lookup by type
// and name from one by name alone. The order counts too, since a test reads the second entry's
// data by index.
const std::vector<Resource> kResources = {
    {L"CUSTOM", L"RES_CAB_LIST", TextBytes()},
    {L"RES_CAB", L"SETUP_1", {'M', 'S', 'C', 'F', 0, 1, 2}},
};

// A copy of this program carrying the resources.
void MakeResourceFile(const std::wstring& path, const std::vector<Resource>& resources) {
#ifdef _WIN32
  ASSERT_TRUE(CopyFileW(Tamlib::ModuleFileName().c_str(), path.c_str(), FALSE));
  // FALSE keeps the resources that the copy already has and adds to them.
  HANDLE update = BeginUpdateResourceW(path.c_str(), FALSE);
  ASSERT_NE(update, nullptr);
  for (const Resource& r : resources)
    ASSERT_TRUE(UpdateResourceW(update, r.type.c_str(), r.name.c_str(), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                                const_cast<unsigned char*>(r.data.data()), static_cast<DWORD>(r.data.size())));
  // The updates are collected until this call; FALSE writes them to the file instead of discarding
  // them.
  ASSERT_TRUE(EndUpdateResourceW(update, FALSE));
#else
  Tamlib::ResourceTable::Write(Tamlib::ModuleFileName(), resources, path);
#endif
}

// The message without the system's text, which differs between systems.
std::wstring WithoutSystemText(const std::optional<std::wstring>& message) {
  // A call that did not throw becomes a text that matches no expected message, so the comparison
  // itself reports it.
  if (!message) return L"(no error)";
  // Cuts at the last ": " because the message has an earlier one: "Invalid CUSTOM resource:
  // RES_BANNER: text" must keep everything through RES_BANNER.
  return message->substr(0, message->rfind(L": "));
}

class ResourcesTest : public ::testing::Test {
 protected:
  std::wstring Path(const std::string& name) const { return (folder_.path() / name).wstring(); }
  test_support::ScratchDir folder_;
};

TEST_F(ResourcesTest, LoadsByTypeAndNameWithoutRegardToCase) {
  MakeResourceFile(Path("carrier.exe"), kResources);
  Tamlib::ResourceFile file(Path("carrier.exe"));

  const std::u16string text = Tamlib::ResourceLoadText(file.module(), L"CUSTOM", L"RES_CAB_LIST");
  ASSERT_EQ(text.size(), 92u);
  EXPECT_EQ(text.substr(0, 5), u"ABC\u0444E");
  EXPECT_EQ(Tamlib::ResourceLoadBytes(file.module(), L"custom", L"res_cab_list"), TextBytes());
  EXPECT_EQ(Tamlib::ResourceLoadBytes(file.module(), L"RES_CAB", L"Setup_1"), kResources[1].data);

  EXPECT_TRUE(Tamlib::ResourceExists(L"RES_CAB", L"SETUP_1", file.module()));
  EXPECT_FALSE(Tamlib::ResourceExists(L"RES_CAB", L"SETUP_2", file.module()));
  EXPECT_FALSE(Tamlib::ResourceExists(L"CUSTOM", L"SETUP_1", file.module()));
}

TEST_F(ResourcesTest, MissingResourcesNameTypeAndName) {
  MakeResourceFile(Path("carrier.exe"), kResources);
  Tamlib::ResourceFile file(Path("carrier.exe"));
  // 0x716 is 1814, the Windows code for a missing resource name, as the type CUSTOM exists. The
  // next case asks for an unknown type and gets 1813 (0x715), although SETUP_1 exists under
  // another type.
  EXPECT_EQ(WithoutSystemText(ErrorOf([&] { Tamlib::ResourceLoadBytes(file.module(), L"CUSTOM", L"RES_BANNER"); })),
            L"0x80070716 - Invalid CUSTOM resource: RES_BANNER");
  EXPECT_EQ(WithoutSystemText(ErrorOf([&] { Tamlib::ResourceLoadText(file.module(), L"RES_NONE", L"SETUP_1"); })),
            L"0x80070715 - Invalid RES_NONE resource: SETUP_1");
  // The constructor already opens the file, so a missing one fails here with code 2 and not at the
  // first lookup.
  EXPECT_EQ(WithoutSystemText(ErrorOf([&] { Tamlib::ResourceFile missing(Path("missing.exe")); })),
            L"0x80070002 - Error opening \"" + Path("missing.exe") + L"\"");
}

// This test program carries no resources of its own, unless it is the copy
// that OwnTableOfTheRunningProgram starts.
TEST(Resources, RunningProgramWithoutResources) {
  if (std::getenv("BRANTLOW_OWN_TABLE")) GTEST_SKIP();
  EXPECT_FALSE(Tamlib::ResourceExists(L"CUSTOM", L"RES_CONFIGURATION"));
  const std::wstring message =
      WithoutSystemText(ErrorOf([] { Tamlib::ResourceLoadBytes(nullptr, L"CUSTOM", L"RES_CONFIGURATION"); }));
  EXPECT_TRUE(Tamlib::EndsWith(message, L" - Invalid CUSTOM resource: RES_CONFIGURATION")) << message;
}

#ifndef _WIN32
TEST(Resources, OwnTable) {
  if (!std::getenv("BRANTLOW_OWN_TABLE")) GTEST_SKIP() << "runs in the copy that carries a table";
  EXPECT_EQ(Tamlib::ResourceLoadText(nullptr, L"CUSTOM", L"RES_CAB_LIST").size(), 92u);
  EXPECT_TRUE(Tamlib::ResourceExists(L"RES_CAB", L"SETUP_1"));
}

// The table rides on the ELF file, which still runs and finds it through its module nullptr.
TEST_F(ResourcesTest, OwnTableOfTheRunningProgram) {
  MakeResourceFile(Path("carrier"), kResources);
  const fs::path output = folder_.path() / "output.txt";
  // The variable is set for the child process alone; without it OwnTable would skip itself there.
  const std::string command = "BRANTLOW_OWN_TABLE=1 '" + (folder_.path() / "carrier").string() +
                              "' --gtest_filter=Resources.OwnTable >'" + output.string() + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
  // A run whose test was skipped also exits with 0, so the output must show that OwnTable really
  // ran and passed.
  EXPECT_NE(test_support::ReadText(output).find("[       OK ] Resources.OwnTable"), std::string::npos)
      << test_support::ReadText(output);
}

TEST_F(ResourcesTest, WriterReplacesTheTableAndKeepsTheProgram) {
  const std::wstring program = Tamlib::ModuleFileName();
  const Bytes original = Tamlib::FileReadAll(program);
  MakeResourceFile(Path("carrier"), kResources);
  // Rewritten in place with a smaller set: the old entries are gone.
  Tamlib::ResourceTable::Write(Path("carrier"), {{L"CUSTOM", L"RES_CONFIGURATION", {'<', 'x', '/', '>'}}},
                               Path("carrier"));
  const auto resources = Tamlib::ResourceTable::Read(Path("carrier"));
  ASSERT_EQ(resources.size(), 1u);
  EXPECT_EQ(resources[0].name, L"RES_CONFIGURATION");
  const Bytes written = Tamlib::FileReadAll(Path("carrier"));
  // The program part must end where the original did; a second table appended behind the first
  // would make it longer.
  EXPECT_EQ(Tamlib::ResourceTable::ProgramSize(written), original.size());
  EXPECT_TRUE(std::equal(original.begin(), original.end(), written.begin()));
  // Without the execute permission the copy could not be started.
  EXPECT_EQ(fs::status(folder_.path() / "carrier").permissions(), fs::status(program).permissions());
  EXPECT_TRUE(Tamlib::ResourceTable::Read(program).empty());

  // Names that differ in case alone collide, as lookups ignore case. The message shows the second
  // spelling, A/B, and no output file may remain.
  EXPECT_EQ(ErrorOf([&] {
              Tamlib::ResourceTable::Write(program, {{L"a", L"b", {}}, {L"A", L"B", {}}}, Path("dup"));
            }),
            L"Duplicate resource A/B");
  EXPECT_FALSE(fs::exists(folder_.path() / "dup"));
}

TEST_F(ResourcesTest, FailedWriteLeavesNothingBehind) {
  // A directory stands where the output file should go, so the write has to fail.
  fs::create_directories(folder_.path() / "out" / "occupied");
  EXPECT_TRUE(
      ErrorOf([&] { Tamlib::ResourceTable::Write(Tamlib::ModuleFileName(), kResources, Path("out/occupied")); })
          .has_value());
  // The one entry is that directory; a leftover temporary file would make it two.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path() / "out"), fs::directory_iterator()), 1);
}

TEST_F(ResourcesTest, DamagedTablesAreRejected) {
  const Bytes program = {0x7F, 'E', 'L', 'F', 1, 2, 3};
  const Bytes good = Tamlib::ResourceTable::Append(program, {{L"CUSTOM", L"X", {1, 2, 3}}});
  EXPECT_EQ(Tamlib::ResourceTable::ProgramSize(good), program.size());

  struct Case {
    const char* what;
    size_t offset_from_end;  // byte changed, counted from the end
    uint32_t error;          // of the lookup
  } cases[] = {
      {"entry size beyond the data", Tamlib::ResourceTable::kTrailerSize + 1, 11},
      {"index offset", 16 + 1, 1812},
      {"magic", 1, 1812},
  };
  for (const Case& c : cases) {
    Bytes damaged = good;
    // Flipping one bit makes sure the byte changes whatever its value was. Offset 1 is the last
    // byte of the file.
    damaged[damaged.size() - c.offset_from_end] ^= 0x40;
    Tamlib::FileWriteAll(Path("damaged"), damaged);
    // Opening stands outside ErrorOf: a damaged table must not stop the file from opening, and the
    // error has to come from the lookup.
    Tamlib::ResourceFile file(Path("damaged"));
    EXPECT_EQ(WithoutSystemText(ErrorOf([&] { Tamlib::ResourceLoadBytes(file.module(), L"CUSTOM", L"X"); })),
              Tamlib::FormatString(L"0x%08x - Invalid CUSTOM resource: X", 0x80070000u | c.error))
        << c.what;
  }
  Tamlib::FileWriteAll(Path("short"), {'B', 'R'});
  Tamlib::ResourceFile file(Path("short"));
  // A file too short for a trailer counts as one without resources, so the answer is false and not
  // an error.
  EXPECT_FALSE(Tamlib::ResourceExists(L"CUSTOM", L"X", file.module()));
}
#endif

}  // namespace
