/*
 * Turns attribute texts into typed values and answers questions about the run's user-interface
 * level. GetAttribute supplies the text, and the parsers differ in strictness: ParseBool throws on
 * an unknown word, while ParseUiLevel and ParsePosition fall back to an unset value. The level
 * questions read two fields of one process-wide InstallerUILevel, where an override that is set
 * wins over the configured level.
 */
#include "base/values.h"

#include <cstdint>

#include <tinyxml.h>

#include "tamlib/error.h"
#include "tamlib/process_wide.h"
#include "tamlib/strings.h"

namespace Brantlow {

UiLevel InstallerUILevel::GetEffectiveLevel() const {
  if (override_level != UiLevelNotSet) return override_level;
  if (configured_level != UiLevelNotSet) return configured_level;
  return UiLevelFull;
}

// With neither level set this is true, because NotSet differs from Silent; that agrees with
// GetEffectiveLevel falling back to full.
bool InstallerUILevel::IsUiShown() const {
  if (override_level != UiLevelNotSet) return override_level != UiLevelSilent;
  return configured_level != UiLevelSilent;
}

bool InstallerUILevel::IsBasicOrSilent() const {
  UiLevel level = override_level != UiLevelNotSet ? override_level : configured_level;
  return level == UiLevelBasic || level == UiLevelSilent;
}

std::wstring InstallerUILevel::ChooseByUiLevel(const std::wstring& silent, const std::wstring& basic,
                                               const std::wstring& full) const {
  // At basic level with an empty basic text and "S" for silent, the result is "S"; full is used
  // only when both are empty.
  auto first_set = [&](const std::wstring& a, const std::wstring& b) -> const std::wstring& {
    return !a.empty() ? a : !b.empty() ? b : full;
  };
  switch (GetEffectiveLevel()) {
    case UiLevelBasic: return first_set(basic, silent);
    case UiLevelSilent: return first_set(silent, basic);
    default: return full;
  }
}

InstallerUILevel& UiLevelSettings() { return Tamlib::ProcessWide<InstallerUILevel>::Get(); }

std::wstring GetAttribute(const TiXmlElement* element, const char* name) {
  const char* value = element ? element->Attribute(name) : nullptr;
  return Tamlib::ToWide(value, Tamlib::CodePage::Utf8);
}

namespace {

// Like the C library's _wtoi: leading blanks, a sign and digits; the rest ignored.
// Values beyond 32 bits are clamped rather than overflowing.
int32_t LenientNumber(const std::wstring& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == L' ' || (text[i] >= L'\t' && text[i] <= L'\r'))) ++i;
  bool negative = false;
  // Only one sign is consumed, so "+-5" stops at the minus and reads as 0.
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    value = value * 10 + (text[i] - L'0');
    // The cap is 2147483648, one above INT32_MAX, so that negating it still reaches INT32_MIN.
    // Capping after each digit also keeps the next multiplication far inside 64 bits.
    // "99999999999" thus ends as 2147483647 and "-99999999999" as -2147483648.
    if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(value);
}

bool IsBoolWord(const std::wstring& text) {
  return Tamlib::EqualsIgnoreCase(text, L"true") || Tamlib::EqualsIgnoreCase(text, L"false");
}

}  // namespace

bool ParseBool(const std::wstring& text, bool default_value) {
  if (!text.empty() && !IsBoolWord(text)) throw Tamlib::Error(L"Invalid boolean value: " + text);
  return text.empty() ? default_value : Tamlib::EqualsIgnoreCase(text, L"true");
}

bool ParseBool(const std::string& text, bool default_value) {
  if (text.empty()) return default_value;
  std::wstring wide = Tamlib::ToWide(text);
  if (!IsBoolWord(wide)) throw Tamlib::Error(L"Invalid boolean value: " + wide);
  return Tamlib::EqualsIgnoreCase(wide, L"true");
}

int32_t ParseNumber(const std::wstring& text) { return Tamlib::ParseNumber(text); }

// The match is exact, so "Full" gives UiLevelNotSet, unlike ParseBool, which ignores case.
UiLevel ParseUiLevel(const std::wstring& text) {
  if (text == L"full") return UiLevelFull;
  if (text == L"basic") return UiLevelBasic;
  if (text == L"silent") return UiLevelSilent;
  return UiLevelNotSet;
}

WindowPosition ParsePosition(const std::wstring& text) {
  WindowPosition position;
  if (text.empty()) return position;
  auto pieces = Tamlib::Split(text, L",", 4);
  // Anything but four pieces yields the all-zero position, for which IsSet() is false. With four
  // pieces a bad one counts as 0: "10,20,300,x" gives a height of 0.
  if (pieces.size() != 4) return position;
  position.x = LenientNumber(pieces[0]);
  position.y = LenientNumber(pieces[1]);
  position.width = LenientNumber(pieces[2]);
  position.height = LenientNumber(pieces[3]);
  return position;
}

}  // namespace Brantlow
