// Version numbers, and file versions read from the PE fixtures the build makes
// (tests/data/version/*.rc): through version.dll under Wine, straight from the
// PE file on Linux; both must tell the same.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tamlib/error.h"
#include "tamlib/platform/version_platform.h"
#include "tamlib/strings.h"
#include "tamlib/version.h"
#include "tamlib/platform/version_platform.h"
#include "test_support.h"

using namespace Tamlib;

namespace {

namespace fs = std::filesystem;

using test_support::ThrownMessage;

// Checks version texts, the version data of image files and the search inside a version block.
// Texts go through ParseVersion and CompareVersions; files go through ReadFileVersionInfo, whose
// array holds the thirteen fixed words followed by the translation, and GetFileVersion, which
// gives the file version as text. The files are either fixtures found under the build folder or
// bytes assembled here and written to a scratch folder. The damage test reuses both kinds, cutting
// and overwriting them.
std::wstring Fixture(const std::wstring& name) {
  return test_support::HostPath("BRANTLOW_BUILD", L"tests/data/version/" + name);
}

bool HaveFixture(const std::wstring& name) { return fs::exists(fs::path(Fixture(name))); }

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body;
// inside a helper it would leave only the helper.
#define REQUIRE_FIXTURE(name) \
  if (!HaveFixture(name)) GTEST_SKIP() << "fixture not built: " << ToUtf8(Fixture(name))

std::string ReadErrorOf(const std::wstring& path) {
  return ThrownMessage([&] { ReadFileVersionInfo(path); });
}

// A scratch folder of the test's own, with files written into it.
class TempDir : public test_support::ScratchDir {
 public:
  TempDir() : ScratchDir("version_test") {}
  // Binary mode keeps line ends and zero bytes as given. The stream is a temporary, destroyed at
  // the end of its statement, so the file is closed before its path is returned.
  std::wstring Write(const std::string& name, const std::string& bytes) const {
    fs::path file = path() / name;
    std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return file.wstring();
  }
};

// Writes the low byte first and grows the string with zeros when it is too short: on an empty
// string, Put16(out, 2, 0x1234) gives 00 00 34 12. Bits above the lower sixteen are dropped.
void Put16(std::string& out, size_t at, uint32_t value) {
  if (out.size() < at + 2) out.resize(at + 2, '\0');
  out[at] = char(value & 0xFF);
  out[at + 1] = char((value >> 8) & 0xFF);
}

// Low half first, so 0x03B60000 becomes 00 00 B6 03.
void Put32(std::string& out, size_t at, uint32_t value) {
  Put16(out, at, value & 0xFFFF);
  Put16(out, at + 2, value >> 16);
}

// A node of the 16-bit version block: cbBlock, cbValue, narrow key, value, children.
std::string Node16(const std::string& key, const std::string& value, const std::string& children) {
  // Room for the two lengths, which are filled in last because the block length includes the
  // children.
  std::string node(4, '\0');
  node += key;
  node.push_back('\0');
  while (node.size() % 4) node.push_back('\0');
  node += value;
  while (node.size() % 4) node.push_back('\0');
  node += children;
  // The block length counts header, key, padding, value and children; the value length leaves
  // padding out. For the Translation node: 4 + 11 + 1 = 16 needs no padding, and 4 value bytes
  // make 20, so the lengths are 20 and 4.
  Put16(node, 0, uint32_t(node.size()));
  Put16(node, 2, uint32_t(value.size()));
  return node;
}

// A 16-bit NE image, as Windows still carries user.exe: file version
// 4.0.950.0, translation US English / Windows-1252.
std::string SixteenBitImage() {
  std::string fixed;
  // Versions are stored as two words of two parts each: 0x00040000 is 4 and 0, 0x03B60000 is 950
  // and 0, which together read 4.0.950.0.
  const uint32_t words[13] = {0xFEEF04BD, 0x00010000, 0x00040000, 0x03B60000, 0x00040000, 0x03B60000,
                              0x3F,       0,          0x1,        0x1,        0,          0,          0};
  for (int i = 0; i < 13; ++i) Put32(fixed, size_t(i) * 4, words[i]);
  std::string translation;
  // The language goes in the low half and the code page in the high half, so the language comes
  // first in the file.
  Put32(translation, 0, (1252u << 16) | 0x0409u);
  std::string block =
      Node16("VS_VERSION_INFO", fixed, Node16("VarFileInfo", "", Node16("Translation", translation, "")));

  // The first 0x100 bytes hold the headers and the resource table; the version block is appended
  // behind them.
  std::string image(0x100, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  // The DOS header keeps the offset of the next header at 0x3C, here 0x40.
  Put32(image, 0x3C, 0x40);
  image[0x40] = 'N';
  image[0x41] = 'E';
  const size_t table = 0x40;  // after the 64-byte header, relative to it
  size_t t = 0x40 + table;
  Put16(image, t, 4);                          // alignment shift: 16-byte units
  Put16(image, t + 2, 0x8000 | 16);            // RT_VERSION
  Put16(image, t + 4, 1);                      // one resource
  // Offsets and lengths in this table count units of 16 bytes: 0x100 >> 4 is 16, and 16 * 16 leads
  // back to 0x100.
  Put16(image, t + 10, 0x100 >> 4);            // its offset
  // Rounded up so that the last partial unit counts: the block is 108 bytes, which gives 7 units
  // or 112 bytes. The padding at the end of the image supplies the missing 4.
  Put16(image, t + 12, uint32_t((block.size() + 15) >> 4));
  Put16(image, t + 14, 0x30);                  // flags
  Put16(image, t + 16, 0x8000 | 1);            // named 1
  // The shift takes 2 bytes, the type record 8 and its one entry 12, which puts the end mark at 22
  // and the end of the table at 24.
  Put16(image, t + 22, 0);                     // end of the types
  // Both offsets are relative to the NE header at 0x40, not to the start of the file.
  Put16(image, 0x40 + 0x24, uint32_t(table));
  Put16(image, 0x40 + 0x26, uint32_t(table + 24));
  image.resize(0x100, '\0');
  // Must land exactly at 0x100, the place the resource entry points to.
  image += block;
  while (image.size() % 16) image.push_back('\0');
  return image;
}

}  // namespace

TEST(ParseVersion, MissingPartsAreZero) {
  struct Case {
    const wchar_t* text;
    Version version;
  };
  // Leading zeros do not make a number octal: \"007.08\" is 7 and 8. Parts go up to the largest
  // int32_t, beyond the 16 bits a file version has for each.
  const Case cases[] = {
      {L"", {0, 0, 0, 0}},          {L"7", {7, 0, 0, 0}},           {L"1.2", {1, 2, 0, 0}},
      {L"1.2.3", {1, 2, 3, 0}},     {L"1.2.3.4", {1, 2, 3, 4}},     {L"10.0.19041.1", {10, 0, 19041, 1}},
      {L"2147483647.0.0.2147483647", {2147483647, 0, 0, 2147483647}}, {L"007.08", {7, 8, 0, 0}},
  };
  for (const Case& c : cases) {
    Version v = ParseVersion(c.text);
    EXPECT_EQ(v.major, c.version.major) << ToUtf8(c.text);
    EXPECT_EQ(v.minor, c.version.minor) << ToUtf8(c.text);
    EXPECT_EQ(v.build, c.version.build) << ToUtf8(c.text);
    EXPECT_EQ(v.revision, c.version.revision) << ToUtf8(c.text);
  }
}

TEST(ParseVersion, FailuresNameWhatIsWrong) {
  struct Case {
    const wchar_t* text;
    const char* message;
  };
  // The characters are judged first, and a bad one puts the whole text in the message. After that
  // the parts are read one by one and only the bad part is named. The split stops at four parts,
  // so in \"1.2.3.4.5\" the last part is \"4.5\", which is no number.
  const Case cases[] = {
      {L"1.2.3.4.5", "Invalid number: 4.5"},
      {L"1..2", "Missing number"},
      {L"1.2.", "Missing number"},
      {L".1", "Missing number"},
      {L".", "Missing number"},
      {L"1.2a", "Invalid version format: 1.2a"},
      {L" 1.2", "Invalid version format:  1.2"},
      {L"1.2 ", "Invalid version format: 1.2 "},
      {L"-1", "Invalid version format: -1"},
      {L"+1", "Invalid version format: +1"},
      {L"2147483648", "Invalid number: 2147483648"},
      {L"1.99999999999", "Invalid number: 99999999999"},
  };
  for (const Case& c : cases) {
    try {
      ParseVersion(c.text);
      // Reached only when nothing was thrown; without it, accepted bad text would pass unnoticed.
      ADD_FAILURE() << "accepted " << ToUtf8(c.text);
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.message) << ToUtf8(c.text);
    }
  }
}

TEST(CompareVersions, ComparesPartByPartAsNumbers) {
  struct Case {
    const wchar_t *left, *right;
    int result;
  };
  // The results are exactly -1, 0 or 1, not just a sign. \"1.10\" is above \"1.9\" because 10 is
  // above 9, where a comparison of characters would say the opposite. Absent parts count as 0.
  const Case cases[] = {
      {L"1.2", L"1.2.0.0", 0},   {L"1.2", L"1.2.0.1", -1}, {L"1.2.0.1", L"1.2", 1},
      {L"10.0", L"9.9.9.9", 1},  {L"9.9.9.9", L"10.0", -1}, {L"", L"0.0.0.0", 0},
      {L"1.10", L"1.9", 1},      {L"2", L"1.99.99.99", 1},   {L"1.2.3.4", L"1.2.3.4", 0},
      {L"1.2.4", L"1.2.3.9", 1}, {L"007", L"7", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CompareVersions(c.left, c.right), c.result) << ToUtf8(c.left) << " vs " << ToUtf8(c.right);
  // Either side can be the one that fails, and the message is that of ParseVersion.
  EXPECT_EQ(ThrownMessage([] { CompareVersions(L"1.0", L"1.x"); }), "Invalid version format: 1.x");
  EXPECT_EQ(ThrownMessage([] { CompareVersions(L"1..0", L"1.0"); }), "Missing number");
}

TEST(FileVersion, ReadsTheFixedInformationAndTheTranslation) {
  for (const wchar_t* name : {L"fixed_version.dll", L"fixed_version64.dll"}) {
    // A missing fixture is a failure here, not a skip, and the loop goes on so that the other file
    // is still checked.
    if (!HaveFixture(name)) {
      ADD_FAILURE() << "fixture not built: " << ToUtf8(Fixture(name));
      continue;
    }
    std::wstring path = Fixture(name);
    EXPECT_EQ(GetFileVersion(path), L"6.1.7601.17514") << ToUtf8(name);
    FileVersionInfo info = ReadFileVersionInfo(path);
    EXPECT_EQ(info[0], 0xFEEF04BDu);                   // dwSignature
    EXPECT_EQ(info[1], 0x00010000u);                   // dwStrucVersion
    // Two parts share a word: 6 and 1 give 0x00060001.
    EXPECT_EQ(info[2], (6u << 16) | 1u);               // file version, high
    EXPECT_EQ(info[3], (7601u << 16) | 17514u);        // file version, low
    EXPECT_EQ(info[4], (6u << 16) | 1u);               // product version, high
    // The product version differs from the file version, 7600.16385 against 7601.17514, so
    // swapping the two pairs would show.
    EXPECT_EQ(info[5], (7600u << 16) | 16385u);        // product version, low
    EXPECT_EQ(info[6], 0x3Fu);                         // flags mask
    EXPECT_EQ(info[7], 0x2u);                          // flags
    EXPECT_EQ(info[8], 0x40004u);                      // OS
    EXPECT_EQ(info[9], 0x2u);                          // type: DLL
    // Index 13 comes after the fixed words 0 to 12; the low half is the language, the high half
    // the code page.
    EXPECT_EQ(info[13], (1200u << 16) | 0x0409u);      // US English, Unicode
  }
}

TEST(FileVersion, TwoTranslationsAreAnInvalidSize) {
  REQUIRE_FIXTURE(L"two_translations.dll");
  std::wstring path = Fixture(L"two_translations.dll");
  // Each translation takes 4 bytes, so two make 8, which does not fit the single word kept for it.
  // The query itself succeeded, hence no system error code in front of the message.
  EXPECT_EQ(ReadErrorOf(path), ToAnsi(L"VerQueryValue(" + path + L", \"\\VarFileInfo\\Translation\"): invalid size"));
}

TEST(FileVersion, WithoutTranslationFailsAtThatQuery) {
  REQUIRE_FIXTURE(L"no_translation.dll");
  std::wstring path = Fixture(L"no_translation.dll");
  // Only the start and the query's name are compared; the code between them is left open.
  std::string prefix = "0x";
  std::string context = ToAnsi(L" - VerQueryValue(" + path + L", \"\\VarFileInfo\\Translation\"): ");
  std::string message = ReadErrorOf(path);
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(message.rfind(prefix, 0), 0u) << message;
  EXPECT_NE(message.find(context), std::string::npos) << message;
}

TEST(FileVersion, FilesWithoutVersionResourceFailAtTheSizeQuery) {
  TempDir temp;
  std::wstring text = temp.Write("readme.txt", "just text, no image\r\n");
  std::wstring missing = Fixture(L"does_not_exist.dll");
  for (const std::wstring& path :
       {Fixture(L"no_version.dll"), Fixture(L"no_resources.dll"), text, missing}) {
    std::string message = ReadErrorOf(path);
    std::string context = ToAnsi(L" - GetFileVersionInfoSize(" + path + L"): ");
    // 0x8007 begins an HRESULT made from a Win32 error; the digits behind it are the error itself
    // and differ between these files.
    EXPECT_EQ(message.rfind("0x8007", 0), 0u) << message;
    EXPECT_NE(message.find(context), std::string::npos) << message;
  }
  // Error 2 is \"file not found\", and for a missing path the whole message must match on both
  // platforms.
  EXPECT_EQ(ReadErrorOf(missing), ToAnsi(FormatSystemError(2, L"GetFileVersionInfoSize(" + missing + L")")));
#ifndef _WIN32
  // Windows says "resource type not found"; Wine says 1812 instead.
  if (HaveFixture(L"no_version.dll")) {
    std::wstring path = Fixture(L"no_version.dll");
    EXPECT_EQ(ReadErrorOf(path), ToAnsi(FormatSystemError(1813, L"GetFileVersionInfoSize(" + path + L")")));
  }
#endif
}

TEST(FileVersion, ReadsSixteenBitImages) {
  TempDir temp;
  std::wstring path = temp.Write("user.exe", SixteenBitImage());
  EXPECT_EQ(GetFileVersion(path), L"4.0.950.0");
  FileVersionInfo info = ReadFileVersionInfo(path);
  EXPECT_EQ(info[0], 0xFEEF04BDu);
  // The translation is widened from a 16-bit block into the same slot as for the other images.
  EXPECT_EQ(info[13], (1252u << 16) | 0x0409u);
}

#ifndef _WIN32
static std::string ReadBytes(const std::wstring& path) {
  std::ifstream in(fs::path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every cut of a real image, and images with their header fields turned to
// nonsense, must end in an error, never in a read past the data. (On Windows
// the image is version.dll's to read; Wine's crashes on some of these.)
TEST(FileVersion, DamagedImagesFailCleanly) {
  REQUIRE_FIXTURE(L"fixed_version.dll");
  TempDir temp;
  // A new file each time: rewriting one file in place makes ext4 flush it.
  int count = 0;
  // Passes on a normal return and on a runtime_error. Another type of exception leaves the lambda
  // and fails the test, and a read far out of bounds can crash it.
  auto read = [&](const std::string& bytes) {
    std::wstring path = temp.Write("damaged" + std::to_string(count++) + ".dll", bytes);
    try {
      ReadFileVersionInfo(path);
    } catch (const std::runtime_error&) {
    }
    fs::remove(fs::path(path));
  };
  for (const std::string& image : {ReadBytes(Fixture(L"fixed_version.dll")), SixteenBitImage()}) {
    // Cuts lie close together in the first 1024 bytes and wider apart behind them. Neither 7 nor
    // 61 is a multiple of 4, so cuts also fall inside fields.
    for (size_t length = 0; length < image.size(); length += (length < 1024 ? 7 : 61)) read(image.substr(0, length));
    // Adding 4 to the offset, not subtracting it from the size, avoids unsigned wrap-around on a
    // short image.
    for (size_t offset = 0; offset + 4 <= image.size(); offset += 4) {
      // A fresh copy each time, so just one group of four bytes is damaged at once.
      std::string damaged = image;
      for (int i = 0; i < 4; ++i) damaged[offset + i] = static_cast<char>(0xFF);
      read(damaged);
    }
  }
}
#endif

// The walk of a VS_VERSIONINFO block that stands in for VerQueryValue on Linux.
TEST(VersionBlock, FindsSubBlocksWithCaseInsensitiveKeys) {
  // VS_VERSIONINFO { VarFileInfo { Translation = 09 04 b0 04 } } with no fixed part.
  auto node = [](const std::u16string& key, uint16_t value_length, uint16_t type, const std::string& rest) {
    // Three 16-bit fields: block length, value length, type. Unlike the 16-bit form above, this
    // one has a type field and a key of two-byte characters.
    std::string header(6, '\0');
    std::string body;
    for (char16_t c : key + u'\0') {
      body.push_back(char(c & 0xFF));
      body.push_back(char(c >> 8));
    }
    while ((6 + body.size()) % 4) body.push_back('\0');
    body += rest;
    // For Translation: 6 + 24 bytes of key with its terminator is 30, padded to 32, plus 4 value
    // bytes makes 36. The padding counts from the start of the node, header included.
    size_t total = 6 + body.size();
    header[0] = char(total & 0xFF);
    header[1] = char(total >> 8);
    // Only the low byte is written, so a value length must stay below 256.
    header[2] = char(value_length & 0xFF);
    header[4] = char(type);
    return header + body;
  };
  std::string translation = node(u"Translation", 4, 0, std::string("\x09\x04\xb0\x04", 4));
  std::string block = node(u"VS_VERSION_INFO", 0, 0, node(u"VarFileInfo", 0, 1, translation));
  Bytes bytes(block.begin(), block.end());

  const unsigned char* value = nullptr;
  uint32_t length = 0;
  ASSERT_TRUE(FindVersionValue(bytes.data(), bytes.size(), L"\\varfileinfo\\TRANSLATION", value, length));
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(value[0], 0x09);
  EXPECT_EQ(value[3], 0x04);
  // A lone backslash names the root block, which is found even though its value is empty: success
  // and length 0 go together.
  ASSERT_TRUE(FindVersionValue(bytes.data(), bytes.size(), L"\\", value, length));
  EXPECT_EQ(length, 0u);
  EXPECT_FALSE(FindVersionValue(bytes.data(), bytes.size(), L"\\StringFileInfo", value, length));
  // Going one level below a node without children must fail, not return the parent's value.
  EXPECT_FALSE(FindVersionValue(bytes.data(), bytes.size(), L"\\VarFileInfo\\Translation\\x", value, length));
  // Every shorter block is malformed somewhere and must be refused, never over-read.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    // A copy of exactly this size puts an over-read outside the allocation, where a memory checker
    // can notice it; passing the full buffer with a smaller size would hide it. The first round
    // has no bytes at all.
    Bytes shorter(bytes.begin(), bytes.begin() + cut);
    FindVersionValue(shorter.data(), shorter.size(), L"\\VarFileInfo\\Translation", value, length);
  }
}
