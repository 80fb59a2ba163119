// String helpers, conversions, formatting and the failed-call error shape.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tamlib/error.h"
#include "tamlib/strings.h"
#include "test_support.h"

#ifndef _WIN32
#include "tamlib/posix/errno_codes.h"
#endif

using namespace Tamlib;

namespace {

using test_support::ThrownMessage;
using W = std::vector<std::wstring>;

}  // namespace

// The limit is the largest number of pieces: the last one keeps the rest uncut, so "1.2.3.4.5"
// with limit 4 ends in "4.5", and -1 means no limit. Cutting runs from left to right without
// overlap, so "a:::b" at "::" gives "a" and ":b". Empty text gives one empty piece, not none.
TEST(Split, CutsAtEveryWholeDelimiterAndHonoursTheLimit) {
  struct Case {
    const wchar_t* text;
    const wchar_t* delimiter;
    int limit;
    W pieces;
  };
  const Case cases[] = {
      {L"a:b:c", L":", 2, {L"a", L"b:c"}},
      {L"a:b:c", L":", -1, {L"a", L"b", L"c"}},
      {L"a:b:c", L":", 3, {L"a", L"b", L"c"}},
      {L"a:b:c", L":", 10, {L"a", L"b", L"c"}},
      {L"", L":", -1, {L""}},
      {L"a,,b", L",", -1, {L"a", L"", L"b"}},
      {L",a,", L",", -1, {L"", L"a", L""}},
      {L"1.2.3.4.5", L".", 4, {L"1", L"2", L"3", L"4.5"}},
      {L"a::b:c", L"::", -1, {L"a", L"b:c"}},
      {L"a:::b", L"::", -1, {L"a", L":b"}},
      {L"abc", L"abcd", -1, {L"abc"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Split(c.text, c.delimiter, c.limit), c.pieces) << "text " << ToUtf8(c.text) << " limit " << c.limit;
    std::vector<std::string> narrow;
    for (const std::wstring& piece : c.pieces) narrow.push_back(ToUtf8(piece));
    EXPECT_EQ(Split(ToUtf8(c.text), ToUtf8(c.delimiter), c.limit), narrow) << "narrow " << ToUtf8(c.text);
  }
}

TEST(Split, EmptyDelimiterOrLimitOfOneIsAnInvalidParameter) {
  EXPECT_EQ(ThrownMessage([] { Split(std::wstring(L"a:b"), std::wstring(L":"), 1); }), "Invalid parameter");
  EXPECT_EQ(ThrownMessage([] { Split(std::wstring(L"a:b"), std::wstring()); }), "Invalid parameter");
  EXPECT_EQ(ThrownMessage([] { Split(std::string("a:b"), std::string(":"), 1); }), "Invalid parameter");
  EXPECT_EQ(ThrownMessage([] { Split(std::string("a:b"), std::string()); }), "Invalid parameter");
}

// The number of separators is one less than the number of pieces: two empty pieces give ";", and
// no pieces give "".
TEST(Join, PutsTheSeparatorOnlyBetweenNeighbours) {
  EXPECT_EQ(Join(W{L"a", L"b", L"c"}, L", "), L"a, b, c");
  EXPECT_EQ(Join(W{L"a"}, L", "), L"a");
  EXPECT_EQ(Join(W{}, L", "), L"");
  EXPECT_EQ(Join(W{L"", L""}, L";"), L";");
  EXPECT_EQ(Join(std::vector<std::string>{"x", "y"}, "-"), "x-y");
  EXPECT_EQ(Join(Split(std::wstring(L"a,,b"), std::wstring(L",")), L","), L"a,,b");
}

// The search goes on behind the inserted text. Replacing "a" by "aa" turns "aaa" into six letters
// and ends; searching the new text would find "a" forever. Likewise "aaaa" with "aa" replaced by
// "a" gives "aa", not "a". An empty search text changes nothing.
TEST(ReplaceAll, NeverSearchesTheInsertedText) {
  struct Case {
    const wchar_t *text, *from, *to, *result;
  };
  const Case cases[] = {
      {L"Save & Exit", L"&", L"&&", L"Save && Exit"},
      {L"abcabc", L"abc", L"x", L"xx"},
      {L"aaa", L"a", L"aa", L"aaaaaa"},
      {L"aaaa", L"aa", L"a", L"aa"},
      {L"abc", L"", L"x", L"abc"},
      {L"", L"a", L"x", L""},
      {L"abc", L"b", L"", L"ac"},
      {L"abc", L"d", L"x", L"abc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplaceAll(c.text, c.from, c.to), c.result) << ToUtf8(c.text);
    EXPECT_EQ(ReplaceAll(ToUtf8(c.text), ToUtf8(c.from), ToUtf8(c.to)), ToUtf8(c.result)) << ToUtf8(c.text);
  }
}

// Without a given set, spaces, tabs, CR and LF are removed. Inner blanks stay, and text made of
// set characters alone becomes empty.
TEST(Trim, RemovesSetCharactersFromTheChosenEnds) {
  EXPECT_EQ(Trim(std::wstring(L" \t a b \r\n")), L"a b");
  EXPECT_EQ(Trim(std::wstring(L" \t \t ")), L"");
  EXPECT_EQ(Trim(std::wstring(L"")), L"");
  EXPECT_EQ(TrimLeft(std::wstring(L"  a  ")), L"a  ");
  EXPECT_EQ(TrimRight(std::wstring(L"  a  ")), L"  a");
  EXPECT_EQ(Trim(std::wstring(L"xxaxx"), L"x"), L"a");
  EXPECT_EQ(Trim(std::string(" \t\r\n")), "");
  EXPECT_EQ(Trim(std::string("\tb ")), "b");
  EXPECT_EQ(TrimLeft(std::string(" b ")), "b ");
  EXPECT_EQ(TrimRight(std::string(" b ")), " b");
}

TEST(StartsEndsWith, AreExactAndCaseSensitive) {
  EXPECT_TRUE(StartsWith(std::wstring(L"/LogFile"), L"/Log"));
  EXPECT_FALSE(StartsWith(std::wstring(L"/LogFile"), L"/log"));
  EXPECT_FALSE(StartsWith(std::wstring(L"ab"), L"abc"));
  EXPECT_TRUE(StartsWith(std::wstring(L"ab"), L""));
  EXPECT_TRUE(EndsWith(std::wstring(L"setup.msi"), L".msi"));
  EXPECT_FALSE(EndsWith(std::wstring(L"setup.msi"), L".MSI"));
  // A suffix longer than the text is simply no match, as is a longer prefix above.
  EXPECT_FALSE(EndsWith(std::wstring(L"si"), L".msi"));
  EXPECT_TRUE(StartsWith(std::string("abc"), "ab"));
  EXPECT_TRUE(EndsWith(std::string("abc"), "bc"));
  EXPECT_FALSE(EndsWith(std::string("c"), "bc"));
}

TEST(EqualsIgnoreCase, FoldsAsciiLettersOnly) {
  EXPECT_TRUE(EqualsIgnoreCase(L"TRUE", L"true"));
  EXPECT_TRUE(EqualsIgnoreCase(L"/LogFile", L"/LOGFILE"));
  EXPECT_FALSE(EqualsIgnoreCase(L"true", L"tru"));
  EXPECT_FALSE(EqualsIgnoreCase(L"[", L"{"));  // 0x5B and 0x7B differ by the case bit but are not letters
}

TEST(ToText, WritesDecimal) {
  EXPECT_EQ(ToText(0), L"0");
  EXPECT_EQ(ToText(-2147483647 - 1), L"-2147483648");
  EXPECT_EQ(ToText(3010), L"3010");
}

// The unit is chosen from the exact count, before rounding: 1048575 is still below 1 MB and rounds
// to "1024.0KB". The decimal goes when the division leaves no remainder, so 3221225472 is "3GB"
// but 4294967295 is "4.0GB". 1280 is exactly 1.25 KB and gives "1.2KB", the tie going to the even
// digit.
TEST(FormatBytes, UsesTheLargestUnitWithOneDecimalWhenNotWhole) {
  struct Case {
    uint32_t count;
    const char* text;
  };
  const Case cases[] = {
      {0, "0 bytes"},          {1, "1 byte"},          {2, "2 bytes"},         {1023, "1023 bytes"},
      {1024, "1KB"},           {1536, "1.5KB"},        {1048575, "1024.0KB"},  {1048576, "1MB"},
      {1572864, "1.5MB"},      {1073741823, "1024.0MB"}, {1073741824, "1GB"},  {3221225472u, "3GB"},
      {4294967295u, "4.0GB"},  {1100, "1.1KB"},        {1280, "1.2KB"},        {1331, "1.3KB"},
      {3379, "3.3KB"},         {2867, "2.8KB"},
  };
  // The decimal separator of the C formatting functions follows LC_NUMERIC; under another locale
  // 1536 could come out as "1,5KB".
  std::setlocale(LC_NUMERIC, "C");
  for (const Case& c : cases) {
    EXPECT_EQ(FormatBytesA(c.count), c.text) << c.count;
    EXPECT_EQ(FormatBytes(c.count), ToWide(c.text)) << c.count;
  }
}

TEST(FormatString, WideAndNarrowArgumentsMeanTheSameOnBothPlatforms) {
  // %ls and %hs name the width of the argument, whereas a plain %s means different widths in the
  // wide functions of Windows and Linux. 4294967295 is the largest value that the 32-bit unsigned
  // long of Windows can hold.
  EXPECT_EQ(FormatString(L"%ls|%hs|%lu|%d|%x", L"wide", "narrow", 4294967295ul, -7, 255u),
            L"wide|narrow|4294967295|-7|ff");
  EXPECT_EQ(FormatString("%hs|%ls|%lu|%d", "narrow", L"wide", 42ul, -7), "narrow|wide|42|-7");
  EXPECT_EQ(FormatString(L"%%"), L"%");
  EXPECT_EQ(FormatString(L""), L"");
  EXPECT_EQ(FormatString(""), "");
}

TEST(FormatString, GrowsPastTheFirstBufferAtEveryLength) {
  // Around each doubling the output must come out whole: 22, 23 and 24 characters
  // straddle the first 24-character buffer.
  for (size_t length : {1u, 22u, 23u, 24u, 25u, 46u, 47u, 48u, 95u, 1000u, 100000u}) {
    std::wstring wide(length, L'w');
    std::string narrow(length, 'n');
    EXPECT_EQ(FormatString(L"%ls", wide.c_str()), wide) << length;
    EXPECT_EQ(FormatString("%hs", narrow.c_str()), narrow) << length;
    // The brackets add two characters, so the lengths 22 and 46 reach 24 and 48 here.
    EXPECT_EQ(FormatString(L"[%ls]", wide.c_str()), L"[" + wide + L"]") << length;
  }
}

#ifndef _WIN32
// glibc's vswprintf answers -1 both for "too small" and for an argument it
// cannot convert; the second must end in an error, not in endless doubling.
TEST(FormatString, UnconvertibleArgumentFailsInsteadOfGrowingForever) {
  // The byte FF cannot occur in UTF-8, so there is no character to convert it to. The message
  // quotes the format, not the argument.
  EXPECT_EQ(ThrownMessage([] { FormatString(L"x%hs", "\xFF"); }), "Invalid format string: x%hs");
}
#endif

TEST(FormatTimestamp, HasTheLogShape) {
  std::string stamp = FormatTimestamp();
  EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << stamp;
}

// Leading blanks, a sign and leading zeros are accepted, and "007" is read as decimal. Characters
// after the number are refused, even a blank.
TEST(ParseNumber, ReadsWholeSigned32BitDecimalText) {
  struct Good {
    const wchar_t* text;
    int32_t value;
  };
  const Good good[] = {
      {L"42", 42},   {L" 42", 42},  {L"\t42", 42}, {L"-2147483648", INT32_MIN},
      {L"2147483647", INT32_MAX},   {L"+7", 7},    {L"-0", 0},  {L"007", 7},
  };
  for (const Good& g : good) EXPECT_EQ(ParseNumber(std::wstring(g.text)), g.value) << ToUtf8(g.text);

  // 2147483648 and -2147483649 lie one beyond the range, and the 20-digit number exceeds 64 bits
  // as well. Overflow has to be an error, not a clipped or wrapped value.
  const wchar_t* bad[] = {L"42 ", L"2147483648", L"-2147483649", L"99999999999999999999", L"abc",
                          L"1.5", L" ", L"-",  L"0x10", L"4 2"};
  for (const wchar_t* text : bad) {
    try {
      ParseNumber(std::wstring(text));
      ADD_FAILURE() << "accepted " << ToUtf8(text);
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), "Invalid number: " + ToUtf8(text));
    }
  }
  // Empty text has its own message, whereas a lone blank counts as an invalid number.
  EXPECT_EQ(ThrownMessage([] { ParseNumber(std::wstring()); }), "Missing number");
  // An embedded terminator leaves characters over (the narrow message ends at it).
  EXPECT_EQ(ThrownMessage([] { ParseNumber(std::wstring(L"1\0002", 3)); }), "Invalid number: 1");
}

TEST(ParseNumber, NarrowFormTakesTheBase) {
  EXPECT_EQ(ParseNumber(std::string("ff"), 16), 255);
  EXPECT_EQ(ParseNumber(std::string("7fffffff"), 16), INT32_MAX);
  EXPECT_EQ(ParseNumber(std::string(" -12"), 10), -12);
  // 0x80000000 is INT32_MAX + 1; it is refused instead of becoming a negative number.
  EXPECT_EQ(ThrownMessage([] { ParseNumber(std::string("80000000"), 16); }), "Invalid number: 80000000");
  EXPECT_EQ(ThrownMessage([] { ParseNumber(std::string("12g"), 16); }), "Invalid number: 12g");
  EXPECT_EQ(ThrownMessage([] { ParseNumber(std::string("8"), 8); }), "Invalid number: 8");
  EXPECT_EQ(ThrownMessage([] { ParseNumber(std::string(""), 10); }), "Missing number");
}

TEST(Conversions, NullTextGivesTheEmptyString) {
  EXPECT_EQ(ToWide(static_cast<const char*>(nullptr)), L"");
  EXPECT_EQ(ToWide(static_cast<const char*>(nullptr), CodePage::Utf8), L"");
  EXPECT_EQ(ToAnsi(static_cast<const wchar_t*>(nullptr)), "");
  EXPECT_EQ(ToWide(std::string()), L"");
  EXPECT_EQ(ToUtf8(std::wstring()), "");
}

TEST(Conversions, Utf8RoundTripsEveryPlane) {
  // e acute, euro sign, CJK, and a character outside the basic plane.
  const std::string utf8 = "a\xC3\xA9\xE2\x82\xAC\xE6\x97\xA5\xF0\x9F\x98\x80z";
  std::wstring wide = ToWide(utf8, CodePage::Utf8);
  // Compared as UTF-16 because wchar_t has 16 bits on Windows and 32 on Linux. U+1F600 takes two
  // units, so the six characters become seven units on either system.
  EXPECT_EQ(ToUtf16(wide), std::u16string(u"a\u00E9\u20AC\u65E5\U0001F600z"));
  EXPECT_EQ(ToUtf8(wide), utf8);
  EXPECT_EQ(FromUtf16(ToUtf16(wide)), wide);
  // Embedded zero bytes are text like any other.
  EXPECT_EQ(ToWide(std::string("a\0b", 3), CodePage::Utf8), std::wstring(L"a\0b", 3));
}

// On Linux one replacement character stands for each bad byte: E2 82 followed by x gives two of
// them and then the x.
TEST(Conversions, InvalidUtf8BecomesReplacementCharacters) {
  struct Case {
    std::string bytes;
    std::u16string text;
  };
  // The literal "a\xFF" "b" is split because a hex escape takes in all hex digits that follow, and
  // b is one.
  const Case cases[] = {
      {"a\xFF" "b", u"a\uFFFDb"},
      {"\xC3", u"\uFFFD"},                         // truncated at the end
      {"\xC0\xAF", u"\uFFFD\uFFFD"},               // overlong form of "/"
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},     // an encoded surrogate
      {"\xE2\x82" "x", u"\uFFFD\uFFFDx"},
  };
  for (const Case& c : cases) {
    std::wstring wide = ToWide(c.bytes, CodePage::Utf8);
    // Windows may fold a bad sequence into fewer replacement characters; what
    // matters is that no byte becomes a character it does not stand for.
    std::u16string utf16 = ToUtf16(wide);
    EXPECT_NE(utf16.find(u'\uFFFD'), std::u16string::npos) << c.bytes;
    for (char16_t ch : utf16) EXPECT_TRUE(ch == u'\uFFFD' || ch < 0x80) << c.bytes;
#ifndef _WIN32
    EXPECT_EQ(utf16, c.text) << c.bytes;
#endif
  }
}

TEST(Conversions, Utf16FormsKeepSurrogatePairsAndReplaceLoneOnes) {
  std::u16string lone = u"a";
  lone.push_back(char16_t(0xD800));
  lone += u"b";
  std::wstring wide = FromUtf16(lone);
  // The replacement is checked where wchar_t has 32 bits and the UTF-16 has to be decoded.
  if (sizeof(wchar_t) == 4) {
    EXPECT_EQ(ToUtf16(wide), std::u16string(u"a\uFFFDb"));
  }
  EXPECT_EQ(FromUtf16(u"\U0001F600").size(), sizeof(wchar_t) == 4 ? 1u : 2u);
}

#ifdef _WIN32
TEST(Conversions, AnsiReplacesWhatTheCodePageLacks) {
  // Wine's default ANSI code page is 1252: e acute is there, CJK is not.
  EXPECT_EQ(ToAnsi(L"a\u00E9\u65E5b"), "a\xE9?b");
  EXPECT_EQ(ToWide("a\xE9" "b"), L"a\u00E9b");
  EXPECT_EQ(Utf8ToAnsi("\xC3\xA9"), "\xE9");
}
#else
// The ANSI code page is the locale's charset. The test builds a Latin-1
// locale in its own folder (LOCPATH), so the machine's locales do not matter.
TEST(Conversions, AnsiFollowsTheLocaleCharsetAndReplacesWhatItLacks) {
  EXPECT_EQ(ToAnsi(L"a\u00E9"), "a\xC3\xA9");  // C and UTF-8 locales are UTF-8
  EXPECT_EQ(ToWide("a\xC3\xA9"), L"a\u00E9");

  namespace fs = std::filesystem;
  // The process id keeps test runs at the same time out of each other's folder.
  fs::path dir = fs::temp_directory_path() / ("strings_test_locale_" + std::to_string(getpid()));
  fs::create_directories(dir);
  // The slash in the output path makes localedef write to that folder instead of the system's
  // locale archive. The folder's name must match the one given to setlocale, which glibc looks up
  // under LOCPATH.
  std::string command = "localedef -i en_US -f ISO-8859-1 '" + (dir / "en_US.ISO-8859-1").string() + "' >/dev/null 2>&1";
  int built = std::system(command.c_str());
  setenv("LOCPATH", dir.c_str(), 1);
  const char* set = built == 0 ? std::setlocale(LC_ALL, "en_US.ISO-8859-1") : nullptr;
  // GTEST_SKIP returns at once, so the clean-up has to come first. A failed build also ends here,
  // without a call to setlocale.
  if (!set) {
    unsetenv("LOCPATH");
    fs::remove_all(dir);
    GTEST_SKIP() << "localedef cannot build a Latin-1 locale here";
  }
  // U+1F600 gives a single "?" because it is one 32-bit wchar_t here. These checks are EXPECT and
  // not ASSERT so that a failure still reaches the clean-up below.
  EXPECT_EQ(ToAnsi(L"a\u00E9\u65E5b\U0001F600"), "a\xE9?b?");
  EXPECT_EQ(ToWide("a\xE9\xFF"), L"a\u00E9\u00FF");
  // ISO-8859-1 has no euro sign, so its three UTF-8 bytes shrink to one "?".
  EXPECT_EQ(Utf8ToAnsi("\xC3\xA9\xE2\x82\xAC"), "\xE9?");
  EXPECT_EQ(ToUtf8(L"\u00E9"), "\xC3\xA9");  // UTF-8 does not depend on the locale
  EXPECT_EQ(ToWide("\xC3\xA9", CodePage::Utf8), L"\u00E9");
  // The locale belongs to the whole process; left at Latin-1, it would change what ToAnsi gives in
  // tests that run later.
  std::setlocale(LC_ALL, "C");
  unsetenv("LOCPATH");
  fs::remove_all(dir);
}
#endif

TEST(SystemError, HasTheOneShape) {
  // A code keeps its lower 16 bits and gets 0x8007 above them: 5 becomes 0x80070005 and 0x12345
  // becomes 0x80072345. Zero stays success, and a value that is already a failing HRESULT passes
  // unchanged.
  EXPECT_EQ(HresultFromWin32(5), int32_t(0x80070005));
  EXPECT_EQ(HresultFromWin32(0), 0);
  EXPECT_EQ(HresultFromWin32(int32_t(0x80004005)), int32_t(0x80004005));
  EXPECT_EQ(HresultFromWin32(0x12345), int32_t(0x80072345));

  std::wstring text = SystemMessageText(2);
  EXPECT_FALSE(text.empty());
  // Windows ends its message texts with a line break, which must be gone for the text to fit into
  // a one-line message.
  EXPECT_EQ(text, Trim(text));
  EXPECT_EQ(SystemMessageText(HresultFromWin32(2)), text);
  // The code is followed by " - " and the call, then by ": " and the system's text. With an empty
  // call name, as in the next check, the " - " goes too.
  EXPECT_EQ(FormatSystemError(2, L"GetTempPathW"), L"0x80070002 - GetTempPathW: " + text);
  EXPECT_EQ(FormatSystemError(5, L""), L"0x80070005: " + SystemMessageText(5));
  EXPECT_EQ(FormatSystemError(int32_t(0x800C0008), L"x"), L"0x800c0008 - x: " + SystemMessageText(int32_t(0x800C0008)));

  std::runtime_error e = SystemError(2, L"GetTempPathW");
  EXPECT_EQ(MessageOf(e), FormatSystemError(2, L"GetTempPathW"));
  EXPECT_EQ(std::string(Error(L"plain text").what()), "plain text");
#ifndef _WIN32
  EXPECT_EQ(text, L"The system cannot find the file specified.");
  EXPECT_EQ(SystemMessageText(5), L"Access is denied.");
  EXPECT_EQ(FormatSystemError(int32_t(0x80004004), L"URLDownloadToFileW"),
            L"0x80004004 - URLDownloadToFileW: Operation aborted");
#endif
}

TEST(SystemError, CodesWithoutTextShowTheirNumber) {
  // Bit 29 marks codes defined by applications, for which the system has no text. The number takes
  // its place, so a full message shows it twice.
  EXPECT_EQ(SystemMessageText(int32_t(0x2000BEEF)), L"0x2000beef");
  EXPECT_EQ(FormatSystemError(int32_t(0xE0001234), L"call"), L"0xe0001234 - call: 0xe0001234");
}

#ifndef _WIN32
TEST(SystemError, ErrnoBecomesTheWindowsCodeOfTheSameFailure) {
  struct Case {
    int error_number;
    uint32_t code;
  };
  const Case cases[] = {{0, 0},        {ENOENT, 2},   {ENOTDIR, 3},  {EACCES, 5},    {EPERM, 5},
                        {EEXIST, 80},  {EBUSY, 32},   {EWOULDBLOCK, 33}, {EINVAL, 87}, {ENOSPC, 112},
                        {ELOOP, 1921}, {ENOTEMPTY, 145}};
  // Several errno values can share a code, as EACCES and EPERM share 5, so the errno cannot be
  // recovered from a mapped code.
  for (const Case& c : cases) EXPECT_EQ(Win32ErrorFromErrno(c.error_number), c.code) << c.error_number;

  // Without a Windows counterpart the errno is kept and strerror gives the text.
  uint32_t code = Win32ErrorFromErrno(ESPIPE);
  // Adding the errno to a base keeps it recoverable, which lets SystemMessageText find the text of
  // strerror. The sum has to fit into 16 bits to survive in the HRESULT checked below.
  EXPECT_EQ(code, kErrnoCodeBase + ESPIPE);
  EXPECT_EQ(SystemMessageText(int32_t(code)), L"Illegal seek");
  EXPECT_EQ(FormatSystemError(int32_t(code), L"lseek"), FormatString(L"0x%x - lseek: Illegal seek", 0x80070000u | code));

  errno = ENOENT;
  EXPECT_EQ(LastError(), 2u);
  // Set again right before the call that reads it, since the check in between may change errno.
  errno = EACCES;
  EXPECT_EQ(std::string(LastSystemError(L"open").what()), "0x80070005 - open: Access is denied.");
}
#endif
