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
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "cab_test_support.h"
#include "tamlib/fault.h"

namespace {

using namespace cab_test;
using Brantlow::Pack::CabOptions;
using Brantlow::Pack::CabWriter;
using Brantlow::Pack::DosStamp;

// Files go in in the order given, and the failure tests lean on it: a good first file has to be
// extracted before the entry after it fails. The writer's default options apply.
std::vector<Tamlib::Bytes> OneCabinet(const std::vector<std::pair<std::wstring, Tamlib::Bytes>>& files) {
  CabWriter writer;
  for (const auto& [name, data] : files) writer.AddData(name, data);
  return writer.Finish();
}

TEST(Cabinet, FailuresAndTheirTexts) {
  test_support::ScratchDir dir("cabx");
  WriteSet(dir.path(), OneCabinet({{L"a.txt", TextBytes(100, "a")}}));
  WriteBytes(dir.path() / "plain.txt", TextBytes(100, "not a cabinet"));
  // The encrypted case starts as a real cabinet and gets only its first four bytes, the signature,
  // replaced. The expected text therefore depends on the signature alone and not on damage further
  // in.
  Tamlib::Bytes crypted = ReadBytes(dir.path() / "SETUP_1.CAB");
  std::copy_n("CRYP", 4, crypted.begin());
  WriteBytes(dir.path() / "crypted.cab", crypted);
  const std::wstring out = dir.PathOf("out");
  // The first case gives a cabinet name without its folder, the second a bare word as target. Each
  // is paired with an otherwise valid partner, so only the one bad argument can cause the failure.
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
    // A failure at this stage must not leave even an empty target folder behind.
    EXPECT_FALSE(fs::exists(dir.path() / "out"));
  }
}

TEST(Cabinet, MissingNextCabinetKeepsEarlierFiles) {
  test_support::ScratchDir dir("cabx");
  CabOptions options;
  // Random bytes do not shrink, so the sizes decide the layout: big.bin ends near 200000 bytes
  // plus a little text, inside the second cabinet (up to 280000), while late.bin runs past 400000
  // and needs the third.
  options.segment_size = 140000;
  CabWriter writer(options);
  writer.AddData(L"first.txt", TextBytes(20000, "first"));
  writer.AddData(L"big.bin", RandomBytes(200000, 1));
  writer.AddData(L"late.bin", RandomBytes(200000, 2));
  std::vector<Tamlib::Bytes> set = writer.Finish();
  // An assertion that stops the test: with another count, deleting SETUP_3.CAB would not cut the
  // set inside late.bin and the checks below would mean nothing.
  ASSERT_EQ(3u, set.size());
  WriteSet(dir.path(), set);
  fs::remove(dir.path() / "SETUP_3.CAB");

  Extraction result = Extract(dir.PathOf("SETUP_1.CAB"), dir.PathOf("out"));
  EXPECT_FALSE(result.ok);
  EXPECT_EQ("Cabinet file (or part of splitted CAB) not found", result.error);
  EXPECT_TRUE(ReadBytes(dir.path() / "out" / "first.txt") == TextBytes(20000, "first"));
  // big.bin spans the first two cabinets, so its arrival shows that the chain was followed up to
  // the missing one.
  EXPECT_TRUE(ReadBytes(dir.path() / "out" / "big.bin") == RandomBytes(200000, 1));
}

TEST(Cabinet, FoldersAreCreatedAndATrailingSeparatorChangesNothing) {
  test_support::ScratchDir dir("cabx");
  WriteSet(dir.path(), OneCabinet({{L"top.txt", TextBytes(10, "t")}, {L"a\\b\\deep.txt", TextBytes(20, "d")}}));
  // Neither target nor its parent exists beforehand, so the engine has to create several levels,
  // for the target as well as for a\b inside it.
  for (const std::wstring& target : {dir.PathOf("one/two"), dir.PathOf("three/four") + L"\\"}) {
    SCOPED_TRACE(Tamlib::ToAnsi(target));
    Extraction result = Extract(dir.PathOf("SETUP_1.CAB"), target);
    ASSERT_TRUE(result.ok) << result.error;
    std::wstring base = target;
    // On Linux a backslash is an ordinary character in a path, so it has to go before the path is
    // built, or the test would look in a folder with another name.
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
  // The date holds the years since 1980 in the bits from 9 up, the month in four bits and the day
  // in five. tm counts years from 1900 and months from 0, so 2021-06 is stored as 41 and 6 and
  // becomes 121 and 5.
  parts.tm_year = 80 + (stamp.date >> 9);
  parts.tm_mon = ((stamp.date >> 5) & 15) - 1;
  parts.tm_mday = stamp.date & 31;
  parts.tm_hour = stamp.time >> 11;
  parts.tm_min = (stamp.time >> 5) & 63;
  // Five bits cannot hold 60 values, so a DOS stamp counts seconds in steps of two: a stored 15
  // means 30, and odd seconds cannot be expressed.
  parts.tm_sec = (stamp.time & 31) * 2;
  // A negative value lets mktime work out whether summer time applied on that date; zero would
  // shift summer stamps by an hour in zones that have it.
  parts.tm_isdst = -1;
#ifdef _WIN32
  return universal ? _mkgmtime(&parts) : std::mktime(&parts);
#else
  return universal ? timegm(&parts) : std::mktime(&parts);
#endif
}

std::time_t WrittenSeconds(const fs::path& path) {
  // The file clock may count from another epoch than the system clock. The file's distance from
  // now is therefore taken on the file clock and added to now on the system clock; the two
  // readings of now lie slightly apart.
  auto written = fs::last_write_time(path);
  auto system = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      written - fs::file_time_type::clock::now() + std::chrono::system_clock::now());
  return std::chrono::system_clock::to_time_t(system);
}

bool IsReadOnly(const fs::path& path) {
  // Looks at the owner's write bit alone; write permission for group or others does not make a
  // file count as writable.
  return (fs::status(path).permissions() & fs::perms::owner_write) == fs::perms::none;
}

TEST(Cabinet, ReplacesReadOnlyFilesAndRestoresTimesAndAttributes) {
#ifndef _WIN32
  // A zone away from UTC shows whether the stamp was taken as local time.
  test_support::SetEnv("TZ", "EST5");
  // Makes the C library read TZ again, so that the local time conversions from here on use the new
  // zone.
  tzset();
#endif
  test_support::ScratchDir dir("cabx");
  const DosStamp stamp{static_cast<uint16_t>((2021 - 1980) << 9 | 6 << 5 | 15),
                       static_cast<uint16_t>(10 << 11 | 20 << 5 | 15)};  // 2021-06-15 10:20:30
  CabWriter writer;
  // The attributes are DOS bits: 0x20 archive, 0x01 read-only, 0x02 hidden, 0x04 system. Only
  // universal.txt carries 0x100 as well, and it is the one whose stamp is expected to be read as
  // universal time.
  writer.AddData(L"plain.txt", TextBytes(50, "p"), stamp, 0x20);
  writer.AddData(L"locked.txt", TextBytes(60, "l"), stamp, 0x21);
  writer.AddData(L"hidden.txt", TextBytes(70, "h"), stamp, 0x22 | 0x04);
  writer.AddData(L"universal.txt", TextBytes(80, "u"), stamp, 0x120);
  WriteSet(dir.path(), writer.Finish());

  fs::path out = dir.path() / "out";
  // The old file is longer than the new one (5000 bytes against 50), so a mere overwrite in place
  // would leave a tail that the comparison of contents catches.
  WriteBytes(out / "plain.txt", TextBytes(5000, "older and longer"));
  fs::permissions(out / "plain.txt", fs::perms::owner_read | fs::perms::group_read);
  Extraction result = Extract(dir.PathOf("SETUP_1.CAB"), out.wstring());
  ASSERT_TRUE(result.ok) << result.error;

  EXPECT_TRUE(ReadBytes(out / "plain.txt") == TextBytes(50, "p"));
  // The attributes come from the cabinet: plain.txt is stored without the read-only bit, so the
  // old file's protection must not carry over.
  EXPECT_FALSE(IsReadOnly(out / "plain.txt"));
  EXPECT_TRUE(IsReadOnly(out / "locked.txt"));
  // Within a second: the file clock is converted through the present time.
  for (const char* name : {"plain.txt", "locked.txt", "hidden.txt"})
    EXPECT_NEAR(StampSeconds(stamp, false), WrittenSeconds(out / name), 1) << name;
  // In EST5, 10:20:30 local time is 15:20:30 universal, 18000 seconds apart, so a tolerance of one
  // second cannot hide a mix-up of the two readings.
  EXPECT_NEAR(StampSeconds(stamp, true), WrittenSeconds(out / "universal.txt"), 1);
#ifdef _WIN32
  EXPECT_EQ(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE,
            GetFileAttributesW((out / "hidden.txt").wstring().c_str()));
#endif
  // Windows refuses to delete a read-only file, so the protection is lifted before the scratch
  // folder goes.
  fs::permissions(out / "locked.txt", fs::perms::owner_all);
#ifndef _WIN32
  // The environment belongs to the whole process; without this the zone would stay in force for
  // the tests that run later.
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
  // The lambda captures nothing, so it can serve as a plain function pointer, and its state
  // travels through the user pointer. The bytes are copied during the call, so the test does not
  // depend on how long the engine keeps its buffer.
  engine.notifications.AfterCopyFile = [](const std::wstring& path, const Tamlib::Bytes* memory, void* user) {
    auto* s = static_cast<Seen*>(user);
    s->path = path;
    if (memory) s->bytes = *memory;
  };
  ASSERT_TRUE(engine.CreateContext());
  // The word "memory" in place of a target folder selects the mode. It still appears as the first
  // part of the path reported to the callback.
  EXPECT_TRUE(engine.ExtractFile(dir.PathOf("SETUP_1.CAB"), L"memory", &seen)) << Tamlib::ToAnsi(engine.LastErrorText());
  EXPECT_EQ(L"memory\\sub\\mem.bin", seen.path);
  EXPECT_TRUE(seen.bytes == data);
  EXPECT_FALSE(fs::exists(dir.path() / "memory"));
  // A relative folder would be created under the current directory and not beside the cabinet, so
  // both places are checked.
  EXPECT_FALSE(fs::exists(fs::current_path() / "memory"));
}

// A name from the cabinet must not lead outside the target folder: such a
// cabinet is treated as corrupt and nothing is written outside.
TEST(Cabinet, NamesLeavingTheTargetAreACorruptCabinet) {
  // The names cover both separators, a climb after going down (one level in, two out), rooted and
  // drive-relative names, and parts made of dots and spaces, which Windows trims at the end of a
  // name.
  const std::wstring names[] = {L"..\\evil.txt", L"a\\..\\..\\evil.txt", L"../evil.txt", L"\\evil.txt",
                                L"/evil.txt", L"C:evil.txt", L"a\\. .\\evil.txt", L"...\\evil.txt"};
  for (const std::wstring& name : names) {
    SCOPED_TRACE(Tamlib::ToAnsi(name));
    test_support::ScratchDir dir("cabx");
    WriteSet(dir.path(), OneCabinet({{L"fine.txt", TextBytes(10, "f")}, {name, TextBytes(10, "evil")}}));
    // The target lies two levels down, so a name that climbs one level would land in "deep", still
    // inside the scratch folder, where the search below finds it.
    Extraction result = Extract(dir.PathOf("SETUP_1.CAB"), dir.PathOf("deep/out"));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ("Corrupt cabinet", result.error);
    EXPECT_TRUE(fs::exists(dir.path() / "deep" / "out" / "fine.txt"));
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
      EXPECT_NE("evil.txt", entry.path().filename().string()) << entry.path();
  }
}

// Header bytes and the first file entry of a cabinet written by the packager.
constexpr size_t kVersionMinor = 24, kVersionMajor = 25, kFirstEntryOffset = 16;

void PutU32(Tamlib::Bytes& data, size_t at, uint32_t value) {
  // Cabinet fields are little-endian whatever the host: 0x40000000 is written as 00 00 00 40. The
  // caller must leave four bytes from `at` on.
  for (int i = 0; i < 4; ++i) data[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

uint32_t GetU32(const Tamlib::Bytes& data, size_t at) {
  // The top byte is widened to unsigned before the shift, since a value from 0x80 up moved 24
  // places would not fit a signed int.
  return data[at] | data[at + 1] << 8 | data[at + 2] << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
}

TEST(Cabinet, VersionsTheDecompressorRefuses) {
  const struct {
    unsigned char major, minor;
    const char* text;
  } cases[] = {
      {9, 3, "Unknown cabinet version"},
      {1, 9, "Unknown cabinet version"},
      {2, 0, "Unknown cabinet version"},
      {1, 4, "Unknown cabinet version"},
      {0, 9, "Success"},
      {1, 3, "Success"},
      {1, 1, "Success"},
  };
  // The limit is 1.3, compared as a whole version: 1.4 is refused, yet 0.9 passes although its
  // minor number is larger than 3.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
    test_support::ScratchDir dir("cabx");
    std::vector<Tamlib::Bytes> set = OneCabinet({{L"a.txt", TextBytes(100, "a")}});
    set[0][kVersionMajor] = c.major;
    set[0][kVersionMinor] = c.minor;
    WriteSet(dir.path(), set);
    Extraction result = Extract(dir.PathOf("SETUP_1.CAB"), dir.PathOf("out"));
    EXPECT_EQ(c.text, result.error);
    // One comparison checks both directions: the file exists exactly when the text is "Success".
    EXPECT_EQ(std::string(c.text) == "Success", fs::exists(dir.path() / "out" / "a.txt"));
  }
}

// Names Windows would open as devices, and names with control characters that
// would forge log lines, are a corrupt cabinet on both builds.
TEST(Cabinet, DeviceNamesAndControlCharactersAreACorruptCabinet) {
  // A device name counts in any letter case, with one or more extensions, inside a folder, and as
  // a folder with a trailing space. The control characters include 0x7f and 0x85, which lie
  // outside the range below 0x20.
  const std::wstring refused[] = {L"NUL",       L"com1",         L"LPT9.txt",   L"sub\\CON",  L"aux.tar.gz",
                                  L"Prn \\x.txt", L"two\nlines.txt", L"tab\t.txt", L"del\x7f.txt", L"c1\x85.txt"};
  for (const std::wstring& name : refused) {
    SCOPED_TRACE(Tamlib::ToUtf8(name));
    test_support::ScratchDir dir("cabx");
    WriteSet(dir.path(), OneCabinet({{L"fine.txt", TextBytes(10, "f")}, {name, TextBytes(10, "device")}}));
    Extraction result = Extract(dir.PathOf("SETUP_1.CAB"), dir.PathOf("out"));
    EXPECT_FALSE(result.ok);
    // The one reported file is fine.txt, stored first; the refused name must not reach the
    // callback.
    EXPECT_EQ(1u, result.extracted.size());
  }
  // Names that only look like devices are files like any other.
  for (const wchar_t* name : {L"COM10.txt", L"console.txt", L"LPT.txt", L"nul_file", L"COM0"}) {
    // Each name misses a device by a little: two digits, a longer word, no digit, a suffix without
    // a dot, or the digit zero.
    SCOPED_TRACE(Tamlib::ToUtf8(name));
    test_support::ScratchDir dir("cabx");
    WriteSet(dir.path(), OneCabinet({{name, TextBytes(10, "f")}}));
    Extraction result = Extract(dir.PathOf("SETUP_1.CAB"), dir.PathOf("out"));
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(fs::exists(dir.path() / "out" / Tamlib::ToUtf8(name)));
  }
}

// A cabinet that declares far more than it holds: the file cut short goes, on
// disk and in memory alike, and nothing reserves the declared size up front.
TEST(Cabinet, FileShorterThanDeclaredLeavesNothing) {
  // The first size is 1 GiB; the second is 16 below 2^32, which would turn into -16 if it were
  // taken as a signed 32-bit number.
  for (uint32_t declared : {1u << 30, 0xFFFFFFF0u}) {
    SCOPED_TRACE(declared);
    test_support::ScratchDir dir("cabx");
    std::vector<Tamlib::Bytes> set = OneCabinet({{L"fine.txt", TextBytes(10, "f")}, {L"big.bin", TextBytes(10, "b")}});
    size_t entry = GetU32(set[0], kFirstEntryOffset);
    // An entry is 16 fixed bytes, the name and its closing zero, so fine.txt takes 16 + 8 + 1 = 25
    // bytes. The file's size is the first field of an entry, which is why the new value goes right
    // at its start.
    entry += 16 + std::string("fine.txt").size() + 1;  // the second entry
    PutU32(set[0], entry, declared);
    WriteSet(dir.path(), set);
    Extraction result = Extract(dir.PathOf("SETUP_1.CAB"), dir.PathOf("out"));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(1u, result.extracted.size());
    EXPECT_TRUE(fs::exists(dir.path() / "out" / "fine.txt"));
    EXPECT_FALSE(fs::exists(dir.path() / "out" / "big.bin"));

    // A thread can hold one context at a time. Extract has released its own by now, and this
    // engine goes out of scope before the next round needs one.
    Cabinet::CExtract engine;
    ASSERT_TRUE(engine.CreateContext());
    EXPECT_FALSE(engine.ExtractFile(dir.PathOf("SETUP_1.CAB"), L"MEMORY", nullptr));
    EXPECT_NE("Success", Tamlib::ToAnsi(engine.LastErrorText()));
  }
}

#ifndef _WIN32
// Folders in the way and files at the target names that another user could
// have planted: the extraction fails with the reason, and nothing is written
// through them. Cases that need another user's files run as root.
TEST(Cabinet, PlantedLinksAndOpenFoldersAreRefused) {
  const uid_t stranger = 54321;
  const bool root = geteuid() == 0;
  // Each `plant` gets the fresh target folder and a file outside it, and prepares one obstacle. In
  // `reason`, %s stands for the target folder. The two writable folders differ only in the sticky
  // bit, which stops other users from renaming or deleting entries they do not own.
  const struct {
    const char* name;
    bool needs_root;
    std::function<void(const fs::path& out, const fs::path& victim)> plant;
    const char* reason;  // empty: the extraction succeeds
  } cases[] = {
      {"file link", false, [](const fs::path& out, const fs::path& victim) { fs::create_symlink(victim, out / "a.txt"); },
       "Unsafe file '%s/a.txt': it is a link"},
      {"hard link", false, [](const fs::path& out, const fs::path& victim) { fs::create_hard_link(victim, out / "a.txt"); },
       "Unsafe file '%s/a.txt': it has other hard links"},
      {"fifo", false, [](const fs::path& out, const fs::path&) { mkfifo((out / "a.txt").c_str(), 0600); },
       "Unsafe file '%s/a.txt': it is not a regular file"},
      {"folder others can write", false, [](const fs::path& out, const fs::path&) { chmod(out.c_str(), 0777); },
       "Unsafe path '%s': other users can write to it"},
      {"sticky folder others can write", false, [](const fs::path& out, const fs::path&) { chmod(out.c_str(), 01777); },
       ""},
      {"own folder link", false,
       [](const fs::path& out, const fs::path& victim) { fs::create_directory_symlink(victim.parent_path(), out / "sub"); },
       ""},
      {"planted folder link", true,
       [stranger](const fs::path& out, const fs::path& victim) {
         // lchown changes the link itself, where chown would follow it to the folder behind. The
         // owner is the only difference from the "own folder link" case, which succeeds.
         fs::create_directory_symlink(victim.parent_path(), out / "sub");
         EXPECT_EQ(0, lchown((out / "sub").c_str(), stranger, stranger));
       },
       "Unsafe path '%s/sub': it is a link"},
      {"folder of another user", true,
       [stranger](const fs::path& out, const fs::path&) { EXPECT_EQ(0, chown(out.c_str(), stranger, stranger)); },
       "Unsafe path '%s': another user owns it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && !root) continue;
    test_support::ScratchDir dir("cabx");
    WriteSet(dir.path(), OneCabinet({{L"a.txt", TextBytes(10, "a")}, {L"sub\\b.txt", TextBytes(10, "b")}}));
    // The victim is called b.txt so that a folder link named "sub" leads the cabinet's sub\b.txt
    // straight onto it.
    fs::path out = dir.path() / "out", victim = dir.path() / "elsewhere" / "b.txt";
    WriteBytes(victim, TextBytes(5, "victim"));
    fs::create_directory(out);
    c.plant(out, victim);
    Extraction result = Extract(dir.PathOf("SETUP_1.CAB"), out.wstring());
    if (!*c.reason) {
      EXPECT_TRUE(result.ok) << result.error;
      EXPECT_TRUE(ReadBytes(out / "sub" / "b.txt") == TextBytes(10, "b"));
      // The victim check is skipped here, because the user's own folder link leads to the victim's
      // folder and the file there is rightly replaced.
      continue;
    }
    EXPECT_FALSE(result.ok);
    EXPECT_EQ("Failure writing to target file\n" + Tamlib::FormatString(c.reason, out.c_str()),
              result.error);
    EXPECT_TRUE(ReadBytes(victim) == TextBytes(5, "victim"));
  }
}
#endif

TEST(Cabinet, FailureWithASystemErrorHasTwoLines) {
  test_support::ScratchDir dir("cabx");
  WriteSet(dir.path(), OneCabinet({{L"sub\\a.txt", TextBytes(10, "a")}}));
  // A plain file takes the name that sub\a.txt needs for its folder, so creating the folder fails
  // with an error of the system.
  WriteBytes(dir.path() / "out" / "sub", TextBytes(10, "a file where the folder goes"));
  Extraction result = Extract(dir.PathOf("SETUP_1.CAB"), dir.PathOf("out"));
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(0u, result.error.find("Failure writing to target file\nError 3: ")) << result.error;
  // The system's wording differs between platforms, so the test only asks that some text follows
  // the number.
  EXPECT_GT(result.error.size(), std::string("Failure writing to target file\nError 3: ").size());
}

// The output goes out in large writes gathered from the decompressor's
// blocks: a file of several of them arrives whole, and a write that fails in
// the middle or at the last of them fails the file, which is removed.
TEST(Cabinet, GatheredWritesArriveWholeAndFailCleanly) {
  if (!Tamlib::Fault::Available()) GTEST_SKIP() << "this build has no fault seam";
  test_support::ScratchDir dir("cabx");
  const Tamlib::Bytes big = RandomBytes(700000, 3);  // three writes: two full, one at the end
  WriteSet(dir.path(), OneCabinet({{L"first.bin", RandomBytes(10, 1)}, {L"big.bin", big}}));
  // Writes are counted over the whole extraction: first.bin takes number 1 and big.bin numbers 2
  // to 4. So 3 fails in the middle, 4 at the last write, and 0 is the round without a fault.
  for (uint32_t failing : {0u, 3u, 4u}) {
    SCOPED_TRACE(failing);
    std::error_code ignored;
    // An earlier round leaves its files behind; they are removed so that the checks speak of the
    // current round alone.
    fs::remove_all(dir.path() / "out", ignored);
    if (failing) Tamlib::Fault::Arm(Tamlib::Fault::Operation::FileWrite, failing, 112);
    Extraction result = Extract(dir.PathOf("SETUP_1.CAB"), dir.PathOf("out"));
    // Disarmed before anything is checked, so that no fault stays armed for later rounds or tests.
    Tamlib::Fault::DisarmAll();
    EXPECT_TRUE(ReadBytes(dir.path() / "out" / "first.bin") == RandomBytes(10, 1));
    if (!failing) {
      EXPECT_TRUE(result.ok) << result.error;
      EXPECT_TRUE(ReadBytes(dir.path() / "out" / "big.bin") == big);
      continue;
    }
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(0u, result.error.find("Failure writing to target file")) << result.error;
    EXPECT_FALSE(fs::exists(dir.path() / "out" / "big.bin"));
  }
}

// An engine that gives up while the second file is being written.
class AbortingEngine : public Cabinet::CExtract {
 public:
  uint32_t Write(intptr_t handle, const void* buffer, uint32_t size) override {
    // The 10 bytes of first.bin take the first write, so the second belongs to second.bin. The
    // call still goes on to the base class, so the failure comes from the abort request and not
    // from an invented return value.
    if (++writes_ == 2) Abort();
    return CExtract::Write(handle, buffer, size);
  }

 private:
  // Counts over the object's whole life and is not reset, so one engine serves one extraction.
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
  // Both start as true, so the checks below pass only if the thread really stored a refusal.
  bool extracted = true, cleaned = true;
  // Joined at once, so the two threads never use the engine at the same time: what is refused is
  // the foreign thread itself, not a race.
  std::thread([&] {
    extracted = engine.ExtractFile(dir.PathOf("SETUP_1.CAB"), dir.PathOf("out"), nullptr);
    cleaned = engine.CleanUp();
  }).join();
  EXPECT_FALSE(extracted);
  EXPECT_FALSE(cleaned);
  // Read on the owning thread, which shows that the text is kept with the engine and not per
  // thread.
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
  // The refusal concerns the thread, not the object: `other` is unused, but `first` still holds
  // this thread's context.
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
  // The engine refused before can be used once the thread is free, and its earlier error text
  // gives way to "Success".
  EXPECT_TRUE(other.CreateContext());
  EXPECT_EQ("Success", Tamlib::ToAnsi(other.LastErrorText()));
}

}  // namespace
