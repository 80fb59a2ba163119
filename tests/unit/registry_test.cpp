// Registry access: root names, existence, the three readers with their byte
// counts, the Run-key writer, and their messages. The shared cases write their
// values into the platform's real registry (the BRANTLOW_REGISTRY store on
// Linux, a test-only key under Windows that is deleted afterwards); the store's
// own cases (regedit exports, views, atomic writes) run on Linux.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "tamlib/posix/registry_store.h"
#endif

#include "tamlib/error.h"
#include "tamlib/fault.h"
#include "tamlib/process.h"
#include "tamlib/registry.h"
#include "tamlib/strings.h"
#include "test_support.h"

namespace {

using namespace std::string_literals;

namespace fs = std::filesystem;
using test_support::ErrorOf;
using Tamlib::RootKey;
using Bytes = std::vector<unsigned char>;

// The expected messages spell the root out before the key, and the store functions take one whole
// path that starts with it, so both are built from this name.
const std::wstring kMachine = L"HKEY_LOCAL_MACHINE";
#ifdef _WIN32
// A constant rather than a macro, so a shared test can branch with a plain if and both branches
// are compiled on either platform.
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif


// UTF-16LE bytes of the units, zeros included: u"AB\0" is the 6 bytes of a
// terminated AB.
template <size_t N>
Bytes Utf16(const char16_t (&units)[N]) {
  // N counts the zero the compiler adds to a literal, and the loop stops before it. So u"AB" has N
  // = 3 and gives 4 bytes, and u"\0" has N = 2 and gives 2. A terminator that should be stored
  // must be written out.
  Bytes bytes;
  for (size_t i = 0; i + 1 < N; ++i) {
    bytes.push_back(static_cast<unsigned char>(units[i] & 0xFF));
    // The low byte goes first whatever the byte order of the host, because the bytes are split off
    // by value and not copied from memory.
    bytes.push_back(static_cast<unsigned char>(units[i] >> 8));
  }
  return bytes;
}

// The failed-system-call message as this platform words it.
std::wstring SystemText(uint32_t code, const std::wstring& context) {
  // The text comes from the library's own formatter, so these tests pin the error code and the
  // context around it, not the system's wording.
  return Tamlib::FormatSystemError(static_cast<int32_t>(code), context);
}

// A key of its own under HKEY_LOCAL_MACHINE\SOFTWARE for each test, with the
// values written the platform's way.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time apart. Tests within one process
    // share the name, so under Windows each depends on the one before having deleted its keys.
    key_ = L"SOFTWARE\\Brantlow Registry Test " + std::to_wstring(Tamlib::CurrentProcessId());
#ifndef _WIN32
    store_ = folder_ / "registry.reg";
    machine_ = folder_ / "machine.txt";
    // Both variables must be set before a test's first library call, since they lead the library
    // to this test's own files.
    test_support::SetEnv("BRANTLOW_REGISTRY", store_.string());
    test_support::SetEnv("BRANTLOW_MACHINE", machine_.string());
    // On x86 the SOFTWARE key is not redirected, so a path given to the library is also the path
    // in the store. Tests about views choose another processor themselves.
    SetProcessor("x86");
#endif
  }
  void TearDown() override {
#ifdef _WIN32
    // The whole tree goes, subkeys included. Results are ignored because a test that never made
    // one of these keys has nothing to delete there.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, key_.c_str());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, (L"SOFTWARE\\Classes\\" + ClassName()).c_str());
    RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\Classes\\" + ClassName()).c_str());
#else
    // The environment belongs to the whole process, so a value left here would reach the tests
    // that follow.
    test_support::UnsetEnv("BRANTLOW_REGISTRY");
    test_support::UnsetEnv("BRANTLOW_MACHINE");
#endif
  }

  // Without a subkey the value goes into the test's own key; with L"Sub" it goes into key_\Sub.
  // The root is HKEY_LOCAL_MACHINE in both cases.
  void Put(const std::wstring& name, uint32_t type, const Bytes& data, const std::wstring& subkey = L"") {
    PutAt(RootKey::LocalMachine, subkey.empty() ? key_ : key_ + L"\\" + subkey, name, type, data);
  }
  // Type and bytes are stored as given, without the library's typed writers. That is what lets a
  // test create malformed values such as a DWORD of three bytes. Under Windows a root other than
  // CurrentUser is taken as the machine's.
  void PutAt(RootKey root, const std::wstring& key, const std::wstring& name, uint32_t type, const Bytes& data) {
#ifdef _WIN32
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root == RootKey::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, key.c_str(), 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
              0);
    // Windows adds a terminator the count left out when a zero character
    // follows the data in memory; a non-zero tail keeps the data as given.
    Bytes padded = data;
    // The count passed below is still that of the data, so the four characters are never stored.
    // For the unterminated AB the buffer holds 8 bytes and 4 are written.
    padded.insert(padded.end(), {'X', 'X', 'X', 'X'});
    RegSetValueExW(handle, name.c_str(), 0, type, padded.data(), static_cast<DWORD>(data.size()));
    RegCloseKey(handle);
#else
    Tamlib::StoreSetValue(Tamlib::RootKeyName(root) + L"\\" + key, name, type, data);
#endif
  }
  // Creates a key that holds no values, not even a default one, which shows whether an existence
  // check looks at the key or at its default value.
  void PutKey(const std::wstring& subkey) {
#ifdef _WIN32
    HKEY handle = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, (key_ + L"\\" + subkey).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    &handle, nullptr);
    RegCloseKey(handle);
#else
    Tamlib::StoreCreateKey(kMachine + L"\\" + key_ + L"\\" + subkey);
#endif
  }

  // The part after the first backslash: SOFTWARE\Brantlow Registry Test 12 gives Brantlow Registry
  // Test 12. Class keys made under this name are the ones TearDown deletes.
  std::wstring ClassName() const { return key_.substr(key_.find(L'\\') + 1); }

#ifndef _WIN32
  void SetProcessor(const std::string& processor) {
    // The file is written anew on each call. A test may call this between two reads, and the later
    // read is expected to follow the new processor.
    test_support::WriteText(machine_, "processor = " + processor + "\n");
  }
  fs::path store_, machine_;
#endif
  // Constructed after the two paths above it, which works because they are filled only in SetUp.
  test_support::ScratchDir folder_;
  std::wstring key_;
};

TEST(RegistryRoots, NamesAreExactAndInTableOrder) {
  const std::pair<const wchar_t*, uint32_t> roots[] = {
      {L"HKEY_LOCAL_MACHINE", 0x80000002}, {L"HKEY_CURRENT_USER", 0x80000001},
      {L"HKEY_CURRENT_CONFIG", 0x80000005}, {L"HKEY_CLASSES_ROOT", 0x80000000}, {L"HKEY_USERS", 0x80000003},
  };
  // Each pair is checked in both directions, so name and handle stay each other's inverse.
  for (const auto& [name, handle] : roots) {
    EXPECT_EQ(static_cast<uint32_t>(Tamlib::RootKeyFromName(name)), handle) << name;
    EXPECT_EQ(Tamlib::RootKeyName(static_cast<RootKey>(handle)), name);
  }
  // The lookup takes no other letter case, abbreviation, empty name or trailing blank. The store's
  // parser is more lenient: a hand-written file may say HKLM or use lower case.
  for (const wchar_t* name : {L"hkey_local_machine", L"HKLM", L"", L"HKEY_LOCAL_MACHINE "})
    EXPECT_EQ(ErrorOf([&] { Tamlib::RootKeyFromName(name); }), std::wstring(L"Unknown HKEY: ") + name);
  // The handle appears in decimal in the message: 0x80000004 is 2147483648 + 4.
  EXPECT_EQ(ErrorOf([] { Tamlib::RootKeyName(static_cast<RootKey>(0x80000004)); }),
            L"Unknown HKEY: 2147483652");
}

// The values the reading cases share.
class RegistryReadTest : public RegistryTest {
 protected:
  void SetUp() override {
    // The base must run first, because Put needs the key name and, on Linux, the store path that
    // it sets.
    RegistryTest::SetUp();
    Put(L"AB", Tamlib::RegSz, Utf16(u"AB\0"));
    Put(L"AB unterminated", Tamlib::RegSz, Utf16(u"AB"));
    // Five bytes: two whole characters and a single zero byte.
    Put(L"Odd", Tamlib::RegSz, {'A', 0, 'B', 0, 0});  // half a terminator
    Put(L"Terminator only", Tamlib::RegSz, Utf16(u"\0"));
    Put(L"No data", Tamlib::RegSz, {});
    Put(L"Expand", Tamlib::RegExpandSz, Utf16(u"%PATH%\\bin\0"));
    Put(L"", Tamlib::RegSz, Utf16(u"default\0"));
    Put(L"Dword", Tamlib::RegDword, {0x78, 0x56, 0x34, 0x12});
    // The right type with the wrong size. Binary4 below is the reverse, the right size with the
    // wrong type, and the number reader must refuse both.
    Put(L"Dword3", Tamlib::RegDword, {1, 2, 3});
    Put(L"Binary4", Tamlib::RegBinary, {1, 2, 3, 4});
    Put(L"Qword", Tamlib::RegQword, {1, 0, 0, 0, 0, 0, 0, 0});
    Put(L"Multi", Tamlib::RegMultiSz, Utf16(u"a\0b\0\0"));
    Put(L"Multi empty", Tamlib::RegMultiSz, Utf16(u"\0"));
    // The empty string between a and b is an element of its own and must not end the list.
    Put(L"Multi gaps", Tamlib::RegMultiSz, Utf16(u"a\0\0b\0\0"));
    Put(L"Multi unterminated", Tamlib::RegMultiSz, Utf16(u"a\0b"));
    Put(L"Multi no data", Tamlib::RegMultiSz, {});
    // Has no values at all, so it exists only as a key.
    PutKey(L"Sub");
  }
  // Serves for value names and for subkeys alike, since the messages join both to the key with a
  // backslash.
  std::wstring Path(const std::wstring& name) const { return kMachine + L"\\" + key_ + L"\\" + name; }
};

TEST_F(RegistryReadTest, Strings) {
  // The last character is dropped by count, without checking that it is a zero: 6 bytes are 3
  // characters and give AB, while the 4 bytes of the unterminated AB give only A. An odd count is
  // rounded up, so 5 bytes also count as 3 characters and give AB. No data gives an empty string.
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"AB", L"AB"},           {L"AB unterminated", L"A"}, {L"Terminator only", L""},
      {L"No data", L""},        {L"Expand", L"%PATH%\\bin"},  // never expanded
      {L"", L"default"},        {L"Odd", L"AB"},
  };
  for (const auto& [name, text] : cases)
    EXPECT_EQ(Tamlib::ReadStringValue(RootKey::LocalMachine, key_, name, 0), text) << name;
  EXPECT_EQ(ErrorOf([&] { Tamlib::ReadStringValue(RootKey::LocalMachine, key_, L"Dword", 0); }),
            L"Error quering '" + Path(L"Dword") + L"' value, unexpected type 4");
  // Code 2 is the system's "file not found". It is the same for a missing value and a missing key,
  // so only the context tells which step failed.
  EXPECT_EQ(ErrorOf([&] { Tamlib::ReadStringValue(RootKey::LocalMachine, key_, L"Missing", 0); }),
            SystemText(2, L"Error quering '" + Path(L"Missing") + L"' value size"));
  EXPECT_EQ(ErrorOf([&] { Tamlib::ReadStringValue(RootKey::LocalMachine, key_ + L"\\Nowhere", L"AB", 0); }),
            SystemText(2, L"Error opening " + Path(L"Nowhere")));
}

TEST_F(RegistryReadTest, Dwords) {
  // The stored bytes 78 56 34 12 are little-endian, which makes 0x12345678.
  EXPECT_EQ(Tamlib::ReadDwordNumber(RootKey::LocalMachine, key_, L"Dword", 0), 0x12345678u);
  // A wrong type and a wrong size get the same message, and unlike the string reader's it names no
  // type number.
  for (const wchar_t* name : {L"Binary4", L"Dword3", L"AB"})
    EXPECT_EQ(ErrorOf([&] { Tamlib::ReadDwordNumber(RootKey::LocalMachine, key_, name, 0); }),
              L"Error quering '" + Path(name) + L"', unexpected type");
  EXPECT_EQ(ErrorOf([&] { Tamlib::ReadDwordNumber(RootKey::LocalMachine, key_, L"Missing", 0); }),
            SystemText(2, L"Error quering '" + Path(L"Missing") + L"' size"));
  // This reader puts the key path in quotes when opening fails, while the string and multi-string
  // readers do not. The wordings differ per reader and each is checked exactly.
  EXPECT_EQ(ErrorOf([&] { Tamlib::ReadDwordNumber(RootKey::LocalMachine, key_ + L"\\Nowhere", L"Dword", 0); }),
            SystemText(2, L"Error opening '" + Path(L"Nowhere") + L"'"));
}

TEST_F(RegistryReadTest, MultiStrings) {
  using List = std::vector<std::wstring>;
  // A string counts only once its zero has been seen, so the unterminated a, b gives just a. A
  // lone zero and no data both give an empty list.
  const std::pair<const wchar_t*, List> cases[] = {
      {L"Multi", {L"a", L"b"}},        {L"Multi empty", {}},          {L"Multi gaps", {L"a", L"", L"b"}},
      {L"Multi unterminated", {L"a"}}, {L"Multi no data", {}},
  };
  for (const auto& [name, strings] : cases)
    EXPECT_EQ(Tamlib::ReadMultiStringValue(RootKey::LocalMachine, key_, name, 0), strings) << name;
  EXPECT_EQ(ErrorOf([&] { Tamlib::ReadMultiStringValue(RootKey::LocalMachine, key_, L"AB", 0); }),
            L"Error quering '" + Path(L"AB") + L"' value, unexpected type 1");
  EXPECT_EQ(ErrorOf([&] { Tamlib::ReadMultiStringValue(RootKey::LocalMachine, key_, L"Missing", 0); }),
            SystemText(2, L"Error quering '" + Path(L"Missing") + L"' value size"));
  // The key is opened before the value is looked up, so the empty value name plays no part in this
  // error.
  EXPECT_EQ(ErrorOf([&] { Tamlib::ReadMultiStringValue(RootKey::LocalMachine, key_ + L"\\Nowhere", L"", 0); }),
            SystemText(2, L"Error opening " + Path(L"Nowhere")));
}

TEST_F(RegistryReadTest, TypesAndExistence) {
  // The types are written as numbers rather than with the library's constants, so a wrong constant
  // would show up here.
  const std::pair<const wchar_t*, uint32_t> types[] = {
      {L"AB", 1}, {L"Expand", 2}, {L"Binary4", 3}, {L"Dword", 4}, {L"Multi", 7}, {L"Qword", 11}, {L"", 1},
  };
  for (const auto& [name, type] : types)
    EXPECT_EQ(Tamlib::GetValueType(RootKey::LocalMachine, key_, name, 0), type) << name;
  EXPECT_EQ(ErrorOf([&] { Tamlib::GetValueType(RootKey::LocalMachine, key_, L"Missing", 0); }),
            SystemText(2, L"Error quering '" + Path(L"Missing") + L"'"));
  EXPECT_EQ(ErrorOf([&] { Tamlib::GetValueType(RootKey::LocalMachine, key_ + L"\\Nowhere", L"AB", 0); }),
            SystemText(2, L"Error opening " + Path(L"Nowhere")));

  // An empty value name asks about the key itself: Sub has no default value and still exists. A
  // missing key answers false here, where GetValueType above fails with an error.
  struct Case {
    std::wstring key, value;
    bool exists;
  };
  const Case cases[] = {
      {key_, L"", true},          {key_, L"AB", true},          {key_, L"ab", true},  // names ignore case
      {key_, L"No data", true},   {key_, L"Missing", false},    {key_ + L"\\Sub", L"", true},
      {key_ + L"\\Sub", L"AB", false}, {key_ + L"\\Nowhere", L"", false}, {key_ + L"\\Nowhere", L"AB", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Tamlib::KeyOrValueExists(RootKey::LocalMachine, c.key, c.value, 0), c.exists) << c.key << L" " << c.value;
}

TEST_F(RegistryTest, NamesMatchAsWindowsMatchesThem) {
  Put(L"Größe", Tamlib::RegSz, Utf16(u"x\0"), L"Äudit");
  const std::wstring name = ClassName();
  // Names are compared character by character after simple upper-casing. Accents count, so Audit
  // is not Äudit, and one character never matches two, so ß is not SS.
  struct Case {
    std::wstring key, value;
    bool exists;
  } cases[] = {
      {key_ + L"\\äudit", L"größe", true},  // letter case beyond ASCII
      {key_ + L"\\ÄUDIT", L"GRÖßE", true},
      {key_ + L"\\ÄUDIT", L"GRÖSSE", false},  // ß has no simple upper case
      {key_ + L"\\Audit", L"", false},
      {L"SOFTWARE\\\\" + name + L"\\Äudit", L"Größe", true},  // empty pieces are skipped
      {key_ + L"\\\\Äudit\\", L"Größe", true},
  };
  // The label is converted to UTF-8 because these names go beyond ASCII.
  for (const Case& c : cases)
    EXPECT_EQ(Tamlib::KeyOrValueExists(RootKey::LocalMachine, c.key, c.value, 0), c.exists)
        << Tamlib::ToUtf8(c.key + L" " + c.value);
}

TEST_F(RegistryTest, ClassesRootIsTheUsersClassesOverTheMachines) {
  const std::wstring name = ClassName();
  PutAt(RootKey::LocalMachine, L"SOFTWARE\\Classes\\" + name, L"Shared", Tamlib::RegSz, Utf16(u"machine\0"));
  PutAt(RootKey::LocalMachine, L"SOFTWARE\\Classes\\" + name, L"Machine", Tamlib::RegSz, Utf16(u"m\0"));
  PutAt(RootKey::LocalMachine, L"SOFTWARE\\Classes\\" + name + L"\\OnlyMachine", L"", Tamlib::RegSz, Utf16(u"\0"));
  // The user has no such class yet, so this key can be found only through the machine's classes.
  EXPECT_TRUE(Tamlib::KeyOrValueExists(RootKey::ClassesRoot, name + L"\\OnlyMachine", L"", 0));
  EXPECT_EQ(Tamlib::ReadStringValue(RootKey::ClassesRoot, name, L"Shared", 0), L"machine");
  // Added only after the machine's value was read, so the same name must now give a different
  // answer.
  PutAt(RootKey::CurrentUser, L"Software\\Classes\\" + name, L"Shared", Tamlib::RegSz, Utf16(u"user\0"));
  // Windows reads the user's value first; Wine does not merge the user's classes.
  if (!kWindows) {
    EXPECT_EQ(Tamlib::ReadStringValue(RootKey::ClassesRoot, name, L"Shared", 0), L"user");
  }
  // The merge works per value: the user's key exists by now but lacks this name, so the machine's
  // value still shows through.
  EXPECT_EQ(Tamlib::ReadStringValue(RootKey::ClassesRoot, name, L"Machine", 0), L"m");
  EXPECT_FALSE(Tamlib::KeyOrValueExists(RootKey::ClassesRoot, name + L"\\Nowhere", L"", 0));
}

TEST_F(RegistryTest, SetAndDeleteTheRunValue) {
  // The key does not exist yet; the first write has to create it.
  const std::wstring run = key_ + L"\\Run";
  Tamlib::SetStringValue(run, L"Entry", L"\"C:\\setup.exe\" /continue");
  EXPECT_EQ(Tamlib::GetValueType(RootKey::LocalMachine, run, L"Entry", 0), Tamlib::RegSz);
  // The terminating zero is stored: otherwise the last character would be lost.
  EXPECT_EQ(Tamlib::ReadStringValue(RootKey::LocalMachine, run, L"Entry", 0), L"\"C:\\setup.exe\" /continue");
  // Replaces the earlier text. An empty string must read back as empty, with nothing of the longer
  // value left.
  Tamlib::SetStringValue(run, L"Entry", L"");
  EXPECT_EQ(Tamlib::ReadStringValue(RootKey::LocalMachine, run, L"Entry", 0), L"");

  Tamlib::DeleteValue(run, L"Entry");
  EXPECT_FALSE(Tamlib::KeyOrValueExists(RootKey::LocalMachine, run, L"Entry", 0));
  // Deleting the last value leaves the key in place.
  EXPECT_TRUE(Tamlib::KeyOrValueExists(RootKey::LocalMachine, run, L"", 0));
  // Deleting twice is an error, and its context differs from that of a key that cannot be opened,
  // checked next.
  EXPECT_EQ(ErrorOf([&] { Tamlib::DeleteValue(run, L"Entry"); }),
            SystemText(2, L"Error deleting '" + kMachine + L"\\" + run + L"\\Entry'"));
  EXPECT_EQ(ErrorOf([&] { Tamlib::DeleteValue(key_ + L"\\Nowhere", L"Entry"); }),
            SystemText(2, L"Error opening '" + kMachine + L"\\" + key_ + L"\\Nowhere'"));
}

#ifndef _WIN32

// Parses the file directly, past the public operations and their view redirection, so a test can
// see where a value really lies. A parse error is recorded as a failure but does not stop the
// test.
Tamlib::RegistryStore LoadStore(const fs::path& file) {
  Tamlib::RegistryStore store;
  std::string text = test_support::ReadText(file);
  std::wstring error;
  EXPECT_TRUE(Tamlib::RegistryStore::Parse(Bytes(text.begin(), text.end()), store, error)) << error;
  return store;
}

fs::path Fixture(const std::string& name) {
  // Without the variable the path is relative, so the tests then have to start in the directory
  // that holds tests/data.
  const char* data = std::getenv("BRANTLOW_TEST_DATA");
  return fs::path(data ? data : "tests/data") / "registry" / name;
}

// What both fixtures hold, read through the public operations.
void ExpectFixtureValues(bool version5) {
  const std::wstring key = L"SOFTWARE\\Brantlow Test";
  const RootKey hklm = RootKey::LocalMachine;
  EXPECT_EQ(Tamlib::ReadStringValue(hklm, key, L"", 0), L"default text");
  EXPECT_EQ(Tamlib::ReadStringValue(hklm, key, L"Quoted", 0), L"say \"hi\" in C:\\Temp\\");
  EXPECT_EQ(Tamlib::ReadDwordNumber(hklm, key, L"Count", 0), 42u);
  EXPECT_EQ(Tamlib::GetValueType(hklm, key, L"Path", 0), Tamlib::RegExpandSz);
  EXPECT_EQ(Tamlib::ReadStringValue(hklm, key, L"Path", 0), L"%TEMP%\\x");
  EXPECT_EQ(Tamlib::ReadMultiStringValue(hklm, key, L"List", 0), (std::vector<std::wstring>{L"a", L"b"}));
  EXPECT_EQ(Tamlib::GetValueType(hklm, key, L"Blob", 0), Tamlib::RegBinary);
  EXPECT_EQ(Tamlib::ReadMultiStringValue(hklm, key, L"Long", 0),
            (std::vector<std::wstring>{L"one", L"two", L"three"}));
  EXPECT_EQ(Tamlib::ReadStringValue(hklm, key, L"Empty", 0), L"");
  EXPECT_EQ(Tamlib::ReadStringValue(hklm, key, L"Grüße", 0), L"Größe €");
  // Key names match in any letter case, here written unlike the constant above.
  EXPECT_TRUE(Tamlib::KeyOrValueExists(hklm, L"software\\brantlow test\\SUB KEY", L"", 0));
  EXPECT_EQ(Tamlib::ReadStringValue(RootKey::CurrentUser, L"Software\\Brantlow", L"Name", 0), L"user value");
  EXPECT_FALSE(Tamlib::KeyOrValueExists(RootKey::CurrentUser, key, L"", 0));
  if (version5) {
    EXPECT_EQ(Tamlib::GetValueType(hklm, key, L"Big", 0), Tamlib::RegQword);
    // The missing terminator costs the last character here too, so the parser must keep the byte
    // count as exported and not add a zero.
    EXPECT_EQ(Tamlib::ReadStringValue(hklm, key, L"NoTerminator", 0), L"A");
  }
}

TEST_F(RegistryTest, RegeditExportsAreReadAndRewrittenAsVersion5) {
  for (const char* name : {"regedit5.reg", "regedit4.reg"}) {
    SCOPED_TRACE(name);
    const bool version5 = std::string(name) == "regedit5.reg";
    // The second round finds the store left by the first, so copying has to be allowed to
    // overwrite it.
    fs::copy_file(Fixture(name), store_, fs::copy_options::overwrite_existing);
    ExpectFixtureValues(version5);

    // One write is enough to turn the whole file into version 5, even when it began as REGEDIT4.
    Tamlib::SetStringValue(L"SOFTWARE\\Brantlow Test", L"Added", L"new");
    const std::string bytes = test_support::ReadText(store_);
    // The s suffix keeps the embedded zeros; as a plain C string the text would end after the
    // first W. The first two bytes are the UTF-16LE byte order mark.
    const std::string header = "\xFF\xFEW\0i\0n\0d\0o\0w\0s\0"s;
    EXPECT_EQ(bytes.substr(0, header.size()), header);
    EXPECT_NE(bytes.find("\r\0\n\0"s), std::string::npos);
    ExpectFixtureValues(version5);
    EXPECT_EQ(Tamlib::ReadStringValue(RootKey::LocalMachine, L"SOFTWARE\\Brantlow Test", L"Added", 0), L"new");
    // Writing what was read gives the same file again.
    EXPECT_EQ(LoadStore(store_).Serialize(), Bytes(bytes.begin(), bytes.end()));
  }
}

// UTF-16LE with its mark, as regedit writes a file.
std::string Utf16File(const std::u16string& text) {
  // Built byte by byte with the low byte first, so the result does not depend on the host's byte
  // order.
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

TEST_F(RegistryTest, ExportsRoundTripByteForByteWithTheirEscapes) {
  // As Wine's regedit /E writes them: line breaks and zeros escaped, long
  // binary data wrapped, keys in its order (not sorted).
  const std::u16string head =
      u"Windows Registry Editor Version 5.00\r\n"
      u"\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zeta]\r\n"
      u"\"Lines\"=\"line1\\nline2\\r\\nx\"\r\n"
      u"\"Quote\\\"d\"=\"a \\\"b\\\" C:\\\\Temp\\\\\"\r\n"
      u"\"Zero\"=\"a\\0b\"\r\n"
      u"\"Unknown\"=\"\\q\"\r\n"
      u"\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,\\\r\n"
      u"  17,18\r\n"
      u"\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Alpha]\r\n"
      u"@=\"default\"\r\n";
  // Kept apart from the head because a new value of the last key belongs between the two, before
  // the blank line that ends the file.
  const std::u16string tail = u"\r\n";
  test_support::WriteText(store_, Utf16File(head + tail));
  const RootKey hklm = RootKey::LocalMachine;
  EXPECT_EQ(Tamlib::ReadStringValue(hklm, L"SOFTWARE\\Zeta", L"Lines", 0), L"line1\nline2\r\nx");
  EXPECT_EQ(Tamlib::ReadStringValue(hklm, L"SOFTWARE\\Zeta", L"Quote\"d", 0), L"a \"b\" C:\\Temp\\");
  // The length is given because the text holds a zero, at which the constructor would otherwise
  // stop after one character.
  EXPECT_EQ(Tamlib::ReadStringValue(hklm, L"SOFTWARE\\Zeta", L"Zero", 0), std::wstring(L"a\0b", 3));
  // An escape the format does not know keeps its backslash instead of being dropped or refused.
  EXPECT_EQ(Tamlib::ReadStringValue(hklm, L"SOFTWARE\\Zeta", L"Unknown", 0), L"\\q");
  EXPECT_EQ(Tamlib::ReadStringValue(hklm, L"SOFTWARE\\Alpha", L"", 0), L"default");

  // A write adds its line and leaves every other byte as it was.
  Tamlib::SetStringValue(L"SOFTWARE\\Alpha", L"Run", L"two\nlines");
  // Comparing the whole file shows that the unsorted keys, the odd escape and the wrapped hex line
  // came through untouched.
  EXPECT_EQ(test_support::ReadText(store_), Utf16File(head + u"\"Run\"=\"two\\nlines\"\r\n" + tail));
  EXPECT_EQ(Tamlib::ReadStringValue(hklm, L"SOFTWARE\\Alpha", L"Run", 0), L"two\nlines");
  // Deleting the value must take out exactly the line that was added, which brings back the
  // original bytes.
  Tamlib::DeleteValue(L"SOFTWARE\\Alpha", L"Run");
  EXPECT_EQ(test_support::ReadText(store_), Utf16File(head + tail));
}

TEST_F(RegistryTest, ReadsFollowTheFileWhenAnotherProgramChangesIt) {
  const auto store = [](const std::string& value) {
    return "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\C]\r\n\"V\"=\"" + value + "\"\r\n";
  };
  test_support::WriteText(store_, store("one"));
  EXPECT_EQ(Tamlib::ReadStringValue(RootKey::LocalMachine, L"SOFTWARE\\C", L"V", 0), L"one");
  const fs::path other = folder_ / "other.reg";  // replaced, as an editor saves
  test_support::WriteText(other, store("two"));
  // "one" and "two" have the same length, so a copy kept in memory cannot be recognised as
  // outdated by the file's size alone.
  fs::rename(other, store_);
  EXPECT_EQ(Tamlib::ReadStringValue(RootKey::LocalMachine, L"SOFTWARE\\C", L"V", 0), L"two");
  test_support::WriteText(store_, store("three"));  // rewritten in place
  EXPECT_EQ(Tamlib::ReadStringValue(RootKey::LocalMachine, L"SOFTWARE\\C", L"V", 0), L"three");
  // Once the file is gone the store counts as empty; values read earlier must not linger.
  fs::remove(store_);
  EXPECT_FALSE(Tamlib::KeyOrValueExists(RootKey::LocalMachine, L"SOFTWARE\\C", L"", 0));
}

TEST_F(RegistryTest, HandWrittenStoresApplyDeletionsAndIgnoreCase) {
  // Mixes what people write by hand: a UTF-8 mark, bare line feeds, the short root name, blanks
  // around the equals sign, and sections repeated in another letter case. Lines apply in order, so
  // a deletion removes what stood above it.
  test_support::WriteText(store_,
                        "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n"
                        "; a comment\n"
                        "[HKLM\\Software\\A]\n"
                        "\"Keep\"=\"1\"\n"
                        "\"Drop\"=\"2\"\n"
                        "[HKEY_LOCAL_MACHINE\\Software\\A\\Gone\\Deeper]\n"
                        "\"X\"=dword:1\n"
                        "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\A\\GONE]\n"
                        "[hkey_local_machine\\software\\a]\n"
                        "\"drop\"=-\n"
                        "  \"Spaced\" = hex(2):41,00,\\\n"
                        "      00,00\n"
                        "; a comment ends at its line's end \\\n"
                        "[HKEY_LOCAL_MACHINE\\Software\\B]\n"
                        "\"InB\"=\"b\"\n");
  const std::wstring key = L"SOFTWARE\\A";
  EXPECT_TRUE(Tamlib::KeyOrValueExists(RootKey::LocalMachine, key, L"Keep", 0));
  EXPECT_FALSE(Tamlib::KeyOrValueExists(RootKey::LocalMachine, key, L"Drop", 0));
  EXPECT_FALSE(Tamlib::KeyOrValueExists(RootKey::LocalMachine, key + L"\\Gone", L"", 0));
  // Deleting a key takes its subkeys along, though the file names only the parent.
  EXPECT_FALSE(Tamlib::KeyOrValueExists(RootKey::LocalMachine, key + L"\\Gone\\Deeper", L"", 0));
  // The backslash joins two lines into the bytes 41 00 00 00, an A and its terminator. The string
  // reader accepts the expandable type as well.
  EXPECT_EQ(Tamlib::ReadStringValue(RootKey::LocalMachine, key, L"Spaced", 0), L"A");
  EXPECT_EQ(Tamlib::ReadStringValue(RootKey::LocalMachine, L"SOFTWARE\\B", L"InB", 0), L"b");
  // Had the backslash at the end of the comment continued the line, the header of B would have
  // been swallowed and InB would have landed in A.
  EXPECT_FALSE(Tamlib::KeyOrValueExists(RootKey::LocalMachine, key, L"InB", 0));
}

TEST_F(RegistryTest, StoreThatIsNotAnExportIsAnErrorAndIsNeverOverwritten) {
  // Each text breaks a single rule. The dword, for instance, has nine hex digits where 32 bits
  // hold eight, and the last text is the UTF-16 mark followed by one lone byte.
  const char* stores[] = {
      "REGEDIT5\r\n",                                                            // unknown header
      "Windows Registry Editor Version 5.00\r\n\"v\"=\"outside a key\"\r\n",  // value before any key
      "Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\A\r\n",   // unterminated key
      "Windows Registry Editor Version 5.00\r\n[HKEY_NOWHERE\\A]\r\n",        // unknown root
      "Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\A]\r\n\"v\"=\"open\r\n",
      "Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\A]\r\n\"v\"=dword:123456789\r\n",
      "Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\A]\r\n\"v\"=hex:1g\r\n",
      "Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\A]\r\n\"v\"=text\r\n",
      "\xFF\xFEW",  // half a UTF-16 character
  };
  const std::wstring key = L"SOFTWARE\\A";
  for (const char* text : stores) {
    SCOPED_TRACE(text);
    test_support::WriteText(store_, text);
    // Code 1009 is the system's "registry database is corrupt". Answering false instead would make
    // a damaged store look like a missing key.
    EXPECT_EQ(ErrorOf([&] { Tamlib::KeyOrValueExists(RootKey::LocalMachine, key, L"", 0); }),
              SystemText(1009, L"Error checking whether '" + kMachine + L"\\" + key + L"' exists"));
    // A write has to read the store first, so it fails already while creating the key and never
    // gets to replace the file.
    EXPECT_EQ(ErrorOf([&] { Tamlib::SetStringValue(key, L"v", L"x"); }),
              SystemText(1009, L"Error creating '" + kMachine + L"\\" + key + L"'"));
    EXPECT_EQ(test_support::ReadText(store_), text);
  }
}

TEST_F(RegistryTest, WithoutAStoreReadsAreEmptyAndWritesAreDenied) {
  test_support::UnsetEnv("BRANTLOW_REGISTRY");
  EXPECT_FALSE(Tamlib::KeyOrValueExists(RootKey::LocalMachine, L"SOFTWARE", L"", 0) &&
               Tamlib::KeyOrValueExists(RootKey::LocalMachine, L"SOFTWARE", L"x", 0));
  // Code 5 is "access denied": with no store named there is nowhere to write, and the caller must
  // hear of it.
  EXPECT_EQ(ErrorOf([&] { Tamlib::SetStringValue(key_, L"v", L"x"); }),
            SystemText(5, L"Error creating '" + kMachine + L"\\" + key_ + L"'"));

  // A missing file is empty too, and the first write creates it.
  test_support::SetEnv("BRANTLOW_REGISTRY", store_.string());
  EXPECT_FALSE(Tamlib::KeyOrValueExists(RootKey::LocalMachine, key_, L"", 0));
  Tamlib::SetStringValue(key_, L"v", L"x");
  EXPECT_EQ(Tamlib::ReadStringValue(RootKey::LocalMachine, key_, L"v", 0), L"x");

  // A store that cannot be read fails instead of answering "missing".
  test_support::SetEnv("BRANTLOW_REGISTRY", folder_.path().string());
  EXPECT_EQ(ErrorOf([&] { Tamlib::KeyOrValueExists(RootKey::LocalMachine, key_, L"", 0); }),
            SystemText(5, L"Error checking whether '" + kMachine + L"\\" + key_ + L"' exists"));
}

TEST_F(RegistryTest, NamesWithLineBreaksAreRefusedRatherThanBreakingTheStore) {
  Tamlib::SetStringValue(key_, L"kept", L"1");
  // The key is fine and only the value name is refused, with 87, "invalid parameter". The message
  // repeats the name with its line break as given.
  EXPECT_EQ(ErrorOf([&] { Tamlib::SetStringValue(key_, L"two\nlines", L"x"); }),
            SystemText(87, L"Error setting '" + kMachine + L"\\" + key_ + L"'two\nlines' value"));
  // Here the key's own name is bad, so creating it fails with 161, "bad path name", before the
  // value is looked at.
  EXPECT_EQ(ErrorOf([&] { Tamlib::SetStringValue(key_ + L"\\a\r\nb", L"v", L"x"); }),
            SystemText(161, L"Error creating '" + kMachine + L"\\" + key_ + L"\\a\r\nb'"));
  // Line breaks inside string data are kept, written as hex.
  Tamlib::SetStringValue(key_, L"text", L"two\r\nlines");
  EXPECT_EQ(Tamlib::ReadStringValue(RootKey::LocalMachine, key_, L"text", 0), L"two\r\nlines");
  // Reading the first value again shows that the two refused writes left a store that still
  // parses.
  EXPECT_EQ(Tamlib::ReadStringValue(RootKey::LocalMachine, key_, L"kept", 0), L"1");
}

TEST_F(RegistryTest, ViewsOfTheSoftwareKey) {
  // These calls take the path literally, with no redirection, which is the only way to fill both
  // trees apart from each other.
  Tamlib::StoreSetString(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\V", L"Tree", L"native");
  Tamlib::StoreSetString(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\V", L"Tree", L"32-bit");
  Tamlib::StoreSetString(L"HKEY_LOCAL_MACHINE\\SYSTEM\\V", L"Tree", L"shared");
  Tamlib::StoreSetString(L"HKEY_CURRENT_USER\\SOFTWARE\\V", L"Tree", L"user");
  struct Case {
    const char* processor;
    uint32_t view;
    const wchar_t *software, *system, *user;
  };
  // On x64 and ia64 the default view is the 32-bit one and View64 alone reaches the native tree.
  // On x86 there is one tree and the view makes no difference. SYSTEM and the user's SOFTWARE are
  // shared in every row.
  const Case cases[] = {
      {"x64", Tamlib::ViewDefault, L"32-bit", L"shared", L"user"},
      {"x64", Tamlib::View32, L"32-bit", L"shared", L"user"},
      {"x64", Tamlib::View64, L"native", L"shared", L"user"},
      {"ia64", Tamlib::ViewDefault, L"32-bit", L"shared", L"user"},
      {"x86", Tamlib::ViewDefault, L"native", L"shared", L"user"},
      {"x86", Tamlib::View32, L"native", L"shared", L"user"},
      {"x86", Tamlib::View64, L"native", L"shared", L"user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.processor) + " view " + std::to_string(c.view));
    SetProcessor(c.processor);
    // The lower-case path shows that redirection recognises the SOFTWARE key in any letter case.
    EXPECT_EQ(Tamlib::ReadStringValue(RootKey::LocalMachine, L"software\\V", L"Tree", c.view), c.software);
    EXPECT_EQ(Tamlib::ReadStringValue(RootKey::LocalMachine, L"SYSTEM\\V", L"Tree", c.view), c.system);
    EXPECT_EQ(Tamlib::ReadStringValue(RootKey::CurrentUser, L"SOFTWARE\\V", L"Tree", c.view), c.user);
    // A path that names the 32-bit tree itself is not redirected twice.
    EXPECT_EQ(Tamlib::ReadStringValue(RootKey::LocalMachine, L"SOFTWARE\\Wow6432Node\\V", L"Tree", c.view),
              L"32-bit");
  }

  // The Run-key writer has no view flags: a 32-bit program's default view.
  SetProcessor("x64");
  Tamlib::SetStringValue(L"SOFTWARE\\Run", L"Entry", L"x");
  // The raw store is examined because a read in the default view would be redirected just as the
  // write was and could not show which tree holds the value.
  const Tamlib::RegistryStore store = LoadStore(store_);
  Tamlib::RegistryValue value;
  EXPECT_TRUE(store.FindValue(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Run", L"Entry", value));
  EXPECT_FALSE(store.FindValue(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Run", L"Entry", value));
}

TEST_F(RegistryTest, WritersNeverLoseEachOthersChangesOrLeaveHalfAStore) {
  // A temp file left by a writer that crashed is neither read nor in the way.
  const fs::path stale = store_.string() + ".tmp";
  test_support::WriteText(stale, "half a store");
  Tamlib::StoreSetString(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\W", L"first", L"1");
  // A successful write leaves nothing under the temporary name, whatever was there before.
  EXPECT_FALSE(fs::exists(stale));

  // Each change re-reads the store under the lock, so none overwrites another.
  constexpr int kWrites = 40;
  // One string per thread, so the writers share nothing but the store, and the test looks at the
  // strings only after both have been joined.
  std::wstring errors[2];
  auto writer = [&](const std::wstring& prefix, std::wstring& error) {
    // A writer stops at its first error, which keeps that message from being overwritten by a
    // later success.
    for (int i = 0; i < kWrites && error.empty(); ++i)
      error = ErrorOf([&] { Tamlib::SetStringValue(L"SOFTWARE\\W", prefix + std::to_wstring(i), L"v"); })
                  .value_or(L"");
  };
  std::thread one(writer, L"one", std::ref(errors[0])), two(writer, L"two", std::ref(errors[1]));
  one.join();
  two.join();
  EXPECT_EQ(errors[0] + errors[1], L"");
  const Tamlib::RegistryStore store = LoadStore(store_);
  // Two writers with 40 distinct names each, plus the value named first, make 81. A lost update
  // would leave fewer.
  EXPECT_EQ(store.ValueNames(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\W").size(), 2u * kWrites + 1);
  EXPECT_FALSE(fs::exists(stale));
}


// A store that cannot be replaced stays as it was, and the write says so.
TEST_F(RegistryTest, AFailedReplacementLeavesTheStoreAsItWas) {
  if (!Tamlib::Fault::Available()) GTEST_SKIP() << "a build without the fault seam";
  // Written before the fault is armed, so there is an intact store to preserve.
  Tamlib::StoreSetString(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\F", L"kept", L"1");
  const std::string before = test_support::ReadText(store_);
  Tamlib::Fault::Arm(Tamlib::Fault::Operation::StoreWrite, 1, 112);  // ERROR_DISK_FULL
  // 112 is 0x70, which appears as the HRESULT 0x80070070. Only the first 13 characters are
  // compared, the code and the dash, because the system's wording follows. If no error came, the
  // empty text fails the comparison.
  EXPECT_EQ(ErrorOf([] { Tamlib::SetStringValue(L"SOFTWARE\\F", L"lost", L"2"); }).value_or(L"").substr(0, 13),
            L"0x80070070 - ");
  // Has to come before the checks below, so that they run without the fault.
  Tamlib::Fault::DisarmAll();
  EXPECT_EQ(test_support::ReadText(store_), before);
  EXPECT_FALSE(fs::exists(store_.string() + ".tmp"));
  // The value must be missing for readers too, not just from the file.
  EXPECT_FALSE(Tamlib::KeyOrValueExists(RootKey::LocalMachine, L"SOFTWARE\\F", L"lost", 0));
}

// Writers killed at any moment leave the old store or the new one, never a
// mix: each change sets every value of a key to the next generation at once.
TEST_F(RegistryTest, WritersKilledAtRandomMomentsLeaveOldOrNewValuesOnly) {
  constexpr int kValues = 300;
  const std::wstring key = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Killed";
  // Returns the number that all the values share, or 0 if none was ever written. A store caught
  // between two changes would show differing numbers, or numbers beside "none", and fail the
  // comparison with the first.
  const auto generation = [&](const Tamlib::RegistryStore& store) {
    std::vector<std::wstring> seen;
    Tamlib::RegistryValue value;
    for (int i = 0; i < kValues; ++i)
      seen.push_back(store.FindValue(key, L"v" + std::to_wstring(i), value)
                         ? Tamlib::FromUtf16(std::u16string(reinterpret_cast<const char16_t*>(value.data.data()),
                                                            value.data.size() / 2 - 1))
                         : L"none");
    for (const std::wstring& one : seen) EXPECT_EQ(one, seen.front());
    return seen.front() == L"none" ? 0 : std::stoi(seen.front());
  };
  // Seeded afresh on each run, so the moments of the kills differ from run to run.
  std::mt19937 random(std::random_device{}());
  int last = 0;
  for (int round = 0; round < 30; ++round) {
    const pid_t child = fork();
    // The child inherits the environment and so works on the same store. Its loop has no end, so
    // it never returns into the test framework and stops only when killed.
    if (child == 0) {
      for (int next = 1;; ++next) {
        // All 300 values are set inside one update, so they must reach the file together or not at
        // all.
        Tamlib::UpdateRegistryStore([&](Tamlib::RegistryStore& store) {
          for (int i = 0; i < kValues; ++i)
            store.SetValue(key, {L"v" + std::to_wstring(i), Tamlib::RegSz,
                                 Tamlib::Utf16Bytes(std::to_wstring(round * 100000 + next))});
          return true;
        });
      }
    }
    // A failed fork returns -1, and passing that to kill would signal every process the user may
    // signal.
    ASSERT_GT(child, 0);
    // A wait of 0 to 39999 microseconds, so the kill may come before the first change, within one
    // or between two.
    usleep(static_cast<useconds_t>(random() % 40000));
    kill(child, SIGKILL);
    int status = 0;
    // The signal cannot be caught, so the child cleans up nothing. Waiting makes sure it is gone
    // before the store is read, and leaves no zombie behind.
    waitpid(child, &status, 0);
    const Tamlib::RegistryStore store = LoadStore(store_);
    const int now = generation(store);
    // The numbers grow from round to round: the third change of round 2 writes 200003, above
    // anything from round 1 as long as a child makes fewer than 100000 changes. Equal is allowed,
    // since a child may die before its first change lands.
    EXPECT_GE(now, last) << "round " << round;
    last = now;
  }
  // Without this the test would also pass if no child had ever managed to write.
  EXPECT_GT(last, 0);  // the writers got somewhere
}

#endif  // _WIN32

}  // namespace
