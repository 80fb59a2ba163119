// Cabinet::CExtract over the platform's decompressor (libmspack on Linux,
// Cabinet.dll under Wine): failures and their texts, chains with a missing
// cabinet, folders, replaced read-only files, times and attributes, memory
// mode, names that would leave the target, and the thread rules.
#include "payload/cabinet_extract.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

#include "cab_test_support.h"

namespace {

using namespace cab_test;
using Brantlow::Pack::CabOptions;
using Brantlow::Pack::CabWriter;
using Brantlow::Pack::DosStamp;

std::vector<Tamlib::Bytes> OneCabinet(const std::vector<std::pair<std::wstring, Tamlib::Bytes>>& files) {
  CabWriter writer;
  for (const auto& [name, data] : files) writer.AddData(name, data);
  return writer.Finish();
}

TEST(Cabinet, FailuresAndTheirTexts) {
  test_support::ScratchDir dir("cabx");
  WriteSet(dir.path(), OneCabinet({{L"a.txt", TextBytes(100, "a")}}));
  WriteBytes(dir.path() / "plain.txt", TextBytes(100, "not a cabinet"));
  Tamlib::Bytes crypted = ReadBytes(dir.path() / "SETUP_1.CAB");
  std::copy_n("CRYP", 4, crypted.begin());
  WriteBytes(dir.path() / "crypted.cab", crypted);
  const std::wstring out = dir.PathOf("out");
  const struct {
    std::wstring cabinet, target;
    const char* text;
  } cases[] = {
      {L"SETUP_1.CAB", out, "Invalid parameters passed to extraction function. Read the documentation!"},
      {dir.PathOf("SETUP_1.CAB"), L"x", "Invalid parameters passed to extraction function. Read the documentation!"},
      {dir.PathOf("plain.txt"), out, "The file is not a cabinet"},
      {dir.PathOf("crypted.cab"), out, "The CAB archive is encrypted but no decryption key was set."},
      {dir.PathOf("missing.cab"), out, "Cabinet file (or part of splitted CAB) not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Extraction result = Extract(c.cabinet, c.target);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(c.text, result.error);
    EXPECT_FALSE(fs::exists(dir.path() / "out"));
  }
}

TEST(Cabinet, MissingNextCabinetKeepsEarlierFiles) {
  test_support::ScratchDir dir("cabx");
  CabOptions options;
  options.segment_size = 140000;
  CabWriter writer(options);
  writer.AddData(L"first.txt", TextBytes(20000, "first"));
  writer.AddData(L"big.bin", RandomBytes(200000, 1));
  writer.AddData(L"late.bin", RandomBytes(200000, 2));
  std::vector<Tamlib::Bytes> set = writer.Finish();
  ASSERT_EQ(3u, set.size());
  WriteSet(dir.path(), set);
  fs::remove(dir.path() / "SETUP_3.CAB");

  Extraction result = Extract(dir.PathOf("SETUP_1.CAB"), dir.PathOf("out"));
  EXPECT_FALSE(result.ok);
  EXPECT_EQ("Cabinet file (or part of splitted CAB) not found", result.error);
  EXPECT_TRUE(ReadBytes(dir.path() / "out" / "first.txt") == TextBytes(20000, "first"));
  EXPECT_TRUE(ReadBytes(dir.path() / "out" / "big.bin") == RandomBytes(200000, 1));
}

TEST(Cabinet, FoldersAreCreatedAndATrailingSeparatorChangesNothing) {
  test_support::ScratchDir dir("cabx");
  WriteSet(dir.path(), OneCabinet({{L"top.txt", TextBytes(10, "t")}, {L"a\\b\\deep.txt", TextBytes(20, "d")}}));
  for (const std::wstring& target : {dir.PathOf("one/two"), dir.PathOf("three/four") + L"\\"}) {
    SCOPED_TRACE(Tamlib::ToAnsi(target));
    Extraction result = Extract(dir.PathOf("SETUP_1.CAB"), target);
    ASSERT_TRUE(result.ok) << result.error;
    std::wstring base = target;
    if (base.back() == L'\\') base.pop_back();
    fs::path folder = fs::path(base).make_preferred();
    ASSERT_EQ(2u, result.extracted.size());
    EXPECT_TRUE(ReadBytes(folder / "top.txt") == TextBytes(10, "t"));
    EXPECT_TRUE(ReadBytes(folder / "a" / "b" / "deep.txt") == TextBytes(20, "d"));
  }
}

// Seconds since 1970 of a DOS stamp, read as local or universal time.
std::time_t StampSeconds(DosStamp stamp, bool universal) {
  std::tm parts = {};
  parts.tm_year = 80 + (stamp.date >> 9);
  parts.tm_mon = ((stamp.date >> 5) & 15) - 1;
  parts.tm_mday = stamp.date & 31;
  parts.tm_hour = stamp.time >> 11;
  parts.tm_min = (stamp.time >> 5) & 63;
  parts.tm_sec = (stamp.time & 31) * 2;
  parts.tm_isdst = -1;
#ifdef _WIN32
  return universal ? _mkgmtime(&parts) : std::mktime(&parts);
#else
  return universal ? timegm(&parts) : std::mktime(&parts);
#endif
}

std::time_t WrittenSeconds(const fs::path& path) {
  auto written = fs::last_write_time(path);
  auto system = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      written - fs::file_time_type::clock::now() + std::chrono::system_clock::now());
  return std::chrono::system_clock::to_time_t(system);
}

bool IsReadOnly(const fs::path& path) {
  return (fs::status(path).permissions() & fs::perms::owner_write) == fs::perms::none;
}

TEST(Cabinet, ReplacesReadOnlyFilesAndRestoresTimesAndAttributes) {
#ifndef _WIN32
  // A zone away from UTC shows whether the stamp was taken as local time.
  test_support::SetEnv("TZ", "EST5");
  tzset();
#endif
  test_support::ScratchDir dir("cabx");
  const DosStamp stamp{static_cast<uint16_t>((2021 - 1980) << 9 | 6 << 5 | 15),
                       static_cast<uint16_t>(10 << 11 | 20 << 5 | 15)};  // 2021-06-15 10:20:30
  CabWriter writer;
  writer.AddData(L"plain.txt", TextBytes(50, "p"), stamp, 0x20);
  writer.AddData(L"locked.txt", TextBytes(60, "l"), stamp, 0x21);
  writer.AddData(L"hidden.txt", TextBytes(70, "h"), stamp, 0x22 | 0x04);
  writer.AddData(L"universal.txt", TextBytes(80, "u"), stamp, 0x120);
  WriteSet(dir.path(), writer.Finish());

  fs::path out = dir.path() / "out";
  WriteBytes(out / "plain.txt", TextBytes(5000, "older and longer"));
  fs::permissions(out / "plain.txt", fs::perms::owner_read | fs::perms::group_read);
  Extraction result = Extract(dir.PathOf("SETUP_1.CAB"), out.wstring());
  ASSERT_TRUE(result.ok) << result.error;

  EXPECT_TRUE(ReadBytes(out / "plain.txt") == TextBytes(50, "p"));
  EXPECT_FALSE(IsReadOnly(out / "plain.txt"));
  EXPECT_TRUE(IsReadOnly(out / "locked.txt"));
  // Within a second: the file clock is converted through the present time.
  for (const char* name : {"plain.txt", "locked.txt", "hidden.txt"})
    EXPECT_NEAR(StampSeconds(stamp, false), WrittenSeconds(out / name), 1) << name;
  EXPECT_NEAR(StampSeconds(stamp, true), WrittenSeconds(out / "universal.txt"), 1);
#ifdef _WIN32
  EXPECT_EQ(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE,
            GetFileAttributesW((out / "hidden.txt").wstring().c_str()));
#endif
  fs::permissions(out / "locked.txt", fs::perms::owner_all);
#ifndef _WIN32
  test_support::UnsetEnv("TZ");
  tzset();
#endif
}

TEST(Cabinet, MemoryModeWritesNothingToDisk) {
  test_support::ScratchDir dir("cabx");
  const Tamlib::Bytes data = RandomBytes(100000, 3);
  WriteSet(dir.path(), OneCabinet({{L"sub\\mem.bin", data}}));
  Cabinet::CExtract engine;
  struct Seen {
    std::wstring path;
    Tamlib::Bytes bytes;
  } seen;
  engine.notifications.AfterCopyFile = [](const std::wstring& path, const Tamlib::Bytes* memory, void* user) {
    auto* s = static_cast<Seen*>(user);
    s->path = path;
    if (memory) s->bytes = *memory;
  };
  ASSERT_TRUE(engine.CreateContext());
  EXPECT_TRUE(engine.ExtractFile(dir.PathOf("SETUP_1.CAB"), L"memory", &seen)) << Tamlib::ToAnsi(engine.LastErrorText());
  EXPECT_EQ(L"memory\\sub\\mem.bin", seen.path);
  EXPECT_TRUE(seen.bytes == data);
  EXPECT_FALSE(fs::exists(dir.path() / "memory"));
  EXPECT_FALSE(fs::exists(fs::current_path() / "memory"));
}

// A name from the cabinet must not lead outside the target folder: such a
// cabinet is treated as corrupt and nothing is written outside.
TEST(Cabinet, NamesLeavingTheTargetAreACorruptCabinet) {
  const std::wstring names[] = {L"..\\evil.txt", L"a\\..\\..\\evil.txt", L"../evil.txt", L"\\evil.txt",
                                L"/evil.txt", L"C:evil.txt", L"a\\. .\\evil.txt", L"...\\evil.txt"};
  for (const std::wstring& name : names) {
    SCOPED_TRACE(Tamlib::ToAnsi(name));
    test_support::ScratchDir dir("cabx");
    WriteSet(dir.path(), OneCabinet({{L"fine.txt", TextBytes(10, "f")}, {name, TextBytes(10, "evil")}}));
    Extraction result = Extract(dir.PathOf("SETUP_1.CAB"), dir.PathOf("deep/out"));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ("Corrupt cabinet", result.error);
    EXPECT_TRUE(fs::exists(dir.path() / "deep" / "out" / "fine.txt"));
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
      EXPECT_NE("evil.txt", entry.path().filename().string()) << entry.path();
  }
}

TEST(Cabinet, FailureWithASystemErrorHasTwoLines) {
  test_support::ScratchDir dir("cabx");
  WriteSet(dir.path(), OneCabinet({{L"sub\\a.txt", TextBytes(10, "a")}}));
  WriteBytes(dir.path() / "out" / "sub", TextBytes(10, "a file where the folder goes"));
  Extraction result = Extract(dir.PathOf("SETUP_1.CAB"), dir.PathOf("out"));
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(0u, result.error.find("Failure writing to target file\nError 3: ")) << result.error;
  EXPECT_GT(result.error.size(), std::string("Failure writing to target file\nError 3: ").size());
}

// An engine that gives up while the second file is being written.
class AbortingEngine : public Cabinet::CExtract {
 public:
  uint32_t Write(intptr_t handle, const void* buffer, uint32_t size) override {
    if (++writes_ == 2) Abort();
    return CExtract::Write(handle, buffer, size);
  }

 private:
  int writes_ = 0;
};

TEST(Cabinet, AbortDeletesThePartlyWrittenFile) {
  test_support::ScratchDir dir("cabx");
  WriteSet(dir.path(), OneCabinet({{L"first.bin", RandomBytes(10, 1)}, {L"second.bin", RandomBytes(100000, 2)}}));
  AbortingEngine engine;
  ASSERT_TRUE(engine.CreateContext());
  EXPECT_FALSE(engine.ExtractFile(dir.PathOf("SETUP_1.CAB"), dir.PathOf("out"), nullptr));
  EXPECT_EQ("User aborted", Tamlib::ToAnsi(engine.LastErrorText()));
  EXPECT_TRUE(fs::exists(dir.path() / "out" / "first.bin"));
  EXPECT_FALSE(fs::exists(dir.path() / "out" / "second.bin"));
}

TEST(Cabinet, EngineIsBoundToItsThread) {
  test_support::ScratchDir dir("cabx");
  WriteSet(dir.path(), OneCabinet({{L"a.txt", TextBytes(10, "a")}}));
  const char* foreign = "Cabinet.dll does not support calling the same CAB context from two different threads.";
  Cabinet::CExtract engine;
  ASSERT_TRUE(engine.CreateContext());
  bool extracted = true, cleaned = true;
  std::thread([&] {
    extracted = engine.ExtractFile(dir.PathOf("SETUP_1.CAB"), dir.PathOf("out"), nullptr);
    cleaned = engine.CleanUp();
  }).join();
  EXPECT_FALSE(extracted);
  EXPECT_FALSE(cleaned);
  EXPECT_EQ(foreign, Tamlib::ToAnsi(engine.LastErrorText()));
  EXPECT_FALSE(fs::exists(dir.path() / "out"));
  // The context is still there for its own thread.
  EXPECT_TRUE(engine.ExtractFile(dir.PathOf("SETUP_1.CAB"), dir.PathOf("out"), nullptr));
  EXPECT_TRUE(fs::exists(dir.path() / "out" / "a.txt"));
  EXPECT_TRUE(engine.CleanUp());
}

TEST(Cabinet, OneEngineWithAContextPerThread) {
  const char* second =
      "There must be only one CExtract instance per thread at the same time! Call CleanUp() before you use another "
      "instance in the same thread!";
  Cabinet::CExtract first, other;
  ASSERT_TRUE(first.CreateContext());
  EXPECT_FALSE(other.CreateContext());
  EXPECT_EQ(second, Tamlib::ToAnsi(other.LastErrorText()));
  // Another thread is free to hold its own.
  bool elsewhere = false;
  std::thread([&] {
    Cabinet::CExtract engine;
    elsewhere = engine.CreateContext();
  }).join();
  EXPECT_TRUE(elsewhere);
  EXPECT_TRUE(first.CleanUp());
  EXPECT_TRUE(other.CreateContext());
  EXPECT_EQ("Success", Tamlib::ToAnsi(other.LastErrorText()));
}

}  // namespace
