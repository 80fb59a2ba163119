// The language, processor and operating-system filters.
#include <gtest/gtest.h>

#include "base/filters.h"
#include "tamlib/strings.h"
#include "test_support.h"

using namespace Brantlow;
using test_support::ErrorOf;

// The pieces are tried from the left and the first one that admits ends the search: a plain number
// admits its own LCID, a negated one admits every other. That is why "!1031,!1033" admits both:
// 1031 passes the second piece and 1033 the first. "-1" is not taken for 0xFFFFFFFF, though both
// have the same 32 bits.
TEST(Filters, LcidFilter) {
  struct Case {
    std::wstring filter;
    uint32_t lcid;
    bool admitted;
  } cases[] = {
      {L"", 1031, true},
      {L"1031", 1031, true},
      {L"1031", 1033, false},
      {L"1031,1033", 1033, true},
      {L"!1031", 1031, false},
      {L"!1031", 1033, true},
      {L"!1031,!1033", 1031, true},  // every LCID differs from one of them
      {L"!1031,!1033", 1033, true},
      {L"1031,,", 1031, true},
      {L"1031,,", 1033, false},
      {L",", 1031, false},  // pieces, all empty: nothing admits
      {L" 1031", 1031, true},
      {L"1031,abc", 1031, true},  // decided before the bad piece is read
      {L"-1", 0xFFFFFFFF, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MatchLcidFilter(c.filter, c.lcid), c.admitted) << Tamlib::ToAnsi(c.filter) << " " << c.lcid;
}

// A leading space is accepted, a trailing one is not. Only one "!" is taken off, so the rest of
// "!!1031" is reported with the second. The bad piece of "1033,x" is reached because 1033 does not
// match 1031.
TEST(Filters, LcidFilterErrors) {
  struct Case {
    std::wstring filter, message;
  } cases[] = {
      {L"abc", L"Invalid number: abc"},
      {L"1031 ", L"Invalid number: 1031 "},
      {L"1033,x", L"Invalid number: x"},
      {L"!", L"Missing number"},
      {L"!!1031", L"Invalid number: !1031"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ErrorOf([&] { MatchLcidFilter(c.filter, 1031); }), c.message) << Tamlib::ToAnsi(c.filter);
}

// Unlike in the LCID filter, a negated name can only refuse: "!x86" gives false for x64, while
// "!x86,x64" admits it through the second piece. Empty pieces are skipped.
TEST(Filters, ProcessorFilter) {
  using Tamlib::ProcessorX64;
  using Tamlib::ProcessorX86;
  struct Case {
    std::wstring filter;
    Tamlib::ProcessorArchitecture machine;
    bool admitted;
  } cases[] = {
      {L"", ProcessorX86, true},
      {L"x86,x64", ProcessorX86, true},
      {L"x86,x64", ProcessorX64, true},
      {L"!x86,x64", ProcessorX64, true},
      {L"!x86,x64", ProcessorX86, false},
      {L"!x86", ProcessorX64, false},  // a negated name never admits by itself
      {L"ia64", ProcessorX64, false},
      {L"x64,!x64", ProcessorX64, true},  // the first naming piece decides
      {L",x64,", ProcessorX64, true},
      {L"x64,X64", ProcessorX64, true},  // decided before the bad piece is read
  };
  for (const auto& c : cases)
    EXPECT_EQ(MatchProcessorFilter(c.filter, c.machine), c.admitted) << Tamlib::ToAnsi(c.filter);

  // Names are case-sensitive, and an unknown one is an error as soon as it is reached, even behind
  // a "!".
  EXPECT_EQ(ErrorOf([] { MatchProcessorFilter(L"X64", ProcessorX64); }), L"Invalid processor architecture: X64");
  EXPECT_EQ(ErrorOf([] { MatchProcessorFilter(L"x86,!X64", ProcessorX64); }),
            L"Invalid processor architecture: X64");
  EXPECT_EQ(ErrorOf([] { MatchProcessorFilter(L"!", ProcessorX64); }), L"Invalid processor architecture: ");
}

// An empty bound leaves its side open. Vista fails "below 100" just as XP fails "above 75", while
// the service packs between them pass.
TEST(Filters, OsFilter) {
  struct Case {
    std::wstring greater, smaller;
    int32_t os;
    bool admitted;
  } cases[] = {
      {L"", L"", Tamlib::win95, true},
      {L"", L"", Tamlib::win7, true},
      {L"75", L"100", Tamlib::winXPsp1, true},
      {L"75", L"100", Tamlib::winServer2003R2sp2, true},
      {L"75", L"100", Tamlib::winXP, false},  // both bounds are strict
      {L"75", L"100", Tamlib::winVista, false},
      {L"120", L"", Tamlib::win7, false},  // no code is above 120
      {L"", L"5", Tamlib::win95, false},
      {L"", L"121", Tamlib::win7, true},
      {L" 40", L"", Tamlib::win2000, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MatchOsFilter(c.greater, c.smaller, c.os), c.admitted)
        << Tamlib::ToAnsi(c.greater) << "/" << Tamlib::ToAnsi(c.smaller) << " " << c.os;

  // Each bound is parsed as strictly as an LCID: the leading space in " 40" passes, the trailing
  // one in "100 " fails.
  EXPECT_EQ(ErrorOf([] { MatchOsFilter(L"xp", L"", 75); }), L"Invalid number: xp");
  EXPECT_EQ(ErrorOf([] { MatchOsFilter(L"", L"100 ", 75); }), L"Invalid number: 100 ");
}
