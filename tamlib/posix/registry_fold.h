// How the registry compares key and value names: unit by unit of UTF-16 under
// the simple upper-case mapping of Unicode, as Windows' registry does (so
// "Äudit" and "äudit" are one name, "ß" stays "ß"). Written here because the
// rule is Windows' own: ICU's and the C library's case functions work on code
// points and by locale, which is not what the registry does.
#pragma once
#include <string_view>

namespace Tamlib {

char16_t RegistryUpcaseBeyondAscii(char16_t unit);

inline char16_t RegistryUpcase(char16_t unit) {
  if (unit >= 0x80) return RegistryUpcaseBeyondAscii(unit);
  return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 32) : unit;
}

inline bool SameRegistryName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && RegistryUpcase(a[i]) != RegistryUpcase(b[i])) return false;
  return true;
}

}  // namespace Tamlib
