// Typed reading of attribute texts and the run's user-interface level.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include "base/values.h"
#include "tamlib/error.h"
#include "tamlib/strings.h"
#include "test_support.h"

using namespace Brantlow;

using test_support::ErrorOf;

// Runs tables of texts and levels through the typed readers and compares values or error messages.
// The readers differ in how they treat bad input: booleans and numbers throw with the offending
// text, an unknown level name becomes UiLevelNotSet, and an unreadable piece of a position becomes
// 0. The level tests then combine a configured level with an override and use the effective one to
// pick among three texts. The last test covers the step before parsing, from a UTF-8 attribute to
// a wide string.
TEST(Values, ParseBool) {
  struct Case {
    std::wstring text;
    bool default_value;
    std::optional<bool> result;  // nothing: throws
  } cases[] = {
      {L"TRUE", false, true}, {L"False", true, false}, {L"true", false, true}, {L"fAlSe", true, false},
      {L"", true, true}, {L"", false, false}, {L"yes", false, {}}, {L" true", false, {}},
      {L"1", false, {}}, {L"truex", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Tamlib::ToAnsi(c.text));
    // The narrow overload must agree with the wide one, down to the same error text.
    std::string narrow = Tamlib::ToAnsi(c.text);
    if (c.result) {
      EXPECT_EQ(ParseBool(c.text, c.default_value), *c.result);
      EXPECT_EQ(ParseBool(narrow, c.default_value), *c.result);
    } else {
      // The text is quoted unchanged, blanks included. Only an empty text falls back to the
      // default; \" true\" with its leading blank is an error.
      std::wstring message = L"Invalid boolean value: " + c.text;
      EXPECT_EQ(ErrorOf([&] { ParseBool(c.text, c.default_value); }), message);
      EXPECT_EQ(ErrorOf([&] { ParseBool(narrow, c.default_value); }), message);
    }
  }
}

TEST(Values, ParseNumber) {
  struct Case {
    std::wstring text;
    // Nothing means an error is expected. Blanks and a plus sign are accepted in front, but
    // nothing may follow the digits: \" 42\" is 42 while \"42 \" fails. One step beyond either
    // int32_t limit fails as well and is not clamped.
    std::optional<int32_t> result;
  } cases[] = {
      {L"42", 42},           {L" 42", 42},       {L"+7", 7},          {L"-2147483648", INT32_MIN},
      {L"2147483647", INT32_MAX}, {L"42 ", {}}, {L"2147483648", {}}, {L"-2147483649", {}},
      {L"abc", {}},          {L"0x10", {}},      {L"-", {}},          {L" ", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Tamlib::ToAnsi(c.text));
    if (c.result)
      EXPECT_EQ(ParseNumber(c.text), *c.result);
    else
      EXPECT_EQ(ErrorOf([&] { ParseNumber(c.text); }), L"Invalid number: " + c.text);
  }
  // Empty text has a message of its own, unlike a single blank, which is reported as an invalid
  // number.
  EXPECT_EQ(ErrorOf([] { ParseNumber(L""); }), L"Missing number");
}

TEST(Values, ParseUiLevel) {
  struct Case {
    std::wstring text;
    // Names match exactly, with case and blanks counting, and a mismatch gives UiLevelNotSet
    // instead of an error.
    UiLevel level;
  } cases[] = {
      {L"full", UiLevelFull}, {L"basic", UiLevelBasic}, {L"silent", UiLevelSilent},
      {L"Silent", UiLevelNotSet}, {L"", UiLevelNotSet}, {L" full", UiLevelNotSet}, {L"quiet", UiLevelNotSet},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseUiLevel(c.text), c.level) << Tamlib::ToAnsi(c.text);
}

TEST(Values, ParsePosition) {
  struct Case {
    std::wstring text;
    int32_t x, y, width, height;
  } cases[] = {
      {L"10, 20, 300, 200", 10, 20, 300, 200},
      {L"10,20,300,200,5", 10, 20, 300, 200},  // fourth piece "200,5" reads as 200
      {L"10,20,300", 0, 0, 0, 0},
      {L"", 0, 0, 0, 0},
      {L"-5,+6,abc,7px", -5, 6, 0, 7},
      {L",,,", 0, 0, 0, 0},
      {L"99999999999,1,1,1", INT32_MAX, 1, 1, 1},  // clamped, not overflowed
  };
  // Fewer than four pieces give zeros throughout, even for the pieces present. With four, each is
  // read on its own up to the first character that does not fit: \"-5,+6,abc,7px\" gives -5, 6, 0
  // and 7.
  for (const auto& c : cases) {
    SCOPED_TRACE(Tamlib::ToAnsi(c.text));
    WindowPosition p = ParsePosition(c.text);
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.y, c.y);
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);
  }
  // The first text has three pieces, so it reads as zeros and counts as not set. In the second a
  // height of 1 is enough, though the other fields are 0.
  EXPECT_FALSE(ParsePosition(L"1,2,3").IsSet());
  EXPECT_TRUE(ParsePosition(L"0,0,0,1").IsSet());
}

TEST(Values, UiLevelCombinesDocumentAndCommandLine) {
  struct Case {
    // An override other than UiLevelNotSet replaces the configured level, whether it shows more or
    // less. With neither set, the effective level is full.
    UiLevel configured, override_level, effective;
    bool shown, basic_or_silent;
  } cases[] = {
      {UiLevelNotSet, UiLevelNotSet, UiLevelFull, true, false},
      {UiLevelSilent, UiLevelNotSet, UiLevelSilent, false, true},
      {UiLevelBasic, UiLevelNotSet, UiLevelBasic, true, true},
      {UiLevelFull, UiLevelNotSet, UiLevelFull, true, false},
      {UiLevelSilent, UiLevelBasic, UiLevelBasic, true, true},  // /qb wins over the document
      {UiLevelSilent, UiLevelFull, UiLevelFull, true, false},
      {UiLevelFull, UiLevelSilent, UiLevelSilent, false, true},
      {UiLevelNotSet, UiLevelBasic, UiLevelBasic, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.configured << "/" << c.override_level);
    InstallerUILevel level{c.configured, c.override_level};
    EXPECT_EQ(level.GetEffectiveLevel(), c.effective);
    EXPECT_EQ(level.IsUiShown(), c.shown);
    EXPECT_EQ(level.IsBasicOrSilent(), c.basic_or_silent);
  }
}

TEST(Values, ChooseByUiLevel) {
  struct Case {
    UiLevel level;
    // An empty text makes the choice move on: basic tries basic, silent, full; silent tries
    // silent, basic, full. Full does not fall back, so its empty text is returned as it is.
    std::wstring silent, basic, full, chosen;
  } cases[] = {
      {UiLevelFull, L"s", L"b", L"f", L"f"},
      {UiLevelFull, L"s", L"b", L"", L""},
      {UiLevelBasic, L"s", L"b", L"f", L"b"},
      {UiLevelBasic, L"s", L"", L"f", L"s"},
      {UiLevelBasic, L"", L"", L"f", L"f"},
      {UiLevelSilent, L"s", L"b", L"f", L"s"},
      {UiLevelSilent, L"", L"b", L"f", L"b"},
      {UiLevelSilent, L"", L"", L"f", L"f"},
  };
  for (const auto& c : cases) {
    // The level goes in as the override, which makes it the effective one.
    InstallerUILevel level{UiLevelNotSet, c.level};
    EXPECT_EQ(level.ChooseByUiLevel(c.silent, c.basic, c.full), c.chosen) << c.level;
  }
}

TEST(Values, GetAttributeReadsUtf8AndMissingAsEmpty) {
  TiXmlDocument doc;
  // The encoding argument is left unknown, so the XML declaration decides. The bytes C3 BC, C3 9F
  // and E2 82 AC must come back as the three characters U+00FC, U+00DF and U+20AC.
  doc.Parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?><e a=\"Gr\xC3\xBC\xC3\x9F\xE2\x82\xAC\" b=\"\"/>", nullptr,
            TIXML_ENCODING_UNKNOWN);
  ASSERT_FALSE(doc.Error());
  const TiXmlElement* e = doc.RootElement();
  EXPECT_EQ(GetAttribute(e, "a"), L"Gr\u00FC\u00DF\u20AC");
  EXPECT_EQ(GetAttribute(e, "b"), L"");
  // Same result as for the empty attribute b, so a caller cannot tell the two apart by this
  // function.
  EXPECT_EQ(GetAttribute(e, "missing"), L"");
}
