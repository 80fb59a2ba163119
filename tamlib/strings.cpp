// The portable string helpers; only the code-page conversions and the clock
// belong to the platform (strings_platform.h).
#include "tamlib/strings.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "tamlib/error.h"
#include "tamlib/platform/strings_platform.h"

namespace Tamlib {

// The null test comes first because char_traits::length reads from the pointer up to the
// terminating zero. That also means the conversion stops at the first zero, while the std::string
// overload passes the stored size and so hands over embedded zeros too.
std::wstring ToWide(const char* text, CodePage from) {
  if (!text) return {};
  return Platform::MultiByteToWide(text, std::char_traits<char>::length(text), from);
}

std::wstring ToWide(const std::string& text, CodePage from) {
  return Platform::MultiByteToWide(text.data(), text.size(), from);
}

std::string ToAnsi(const wchar_t* text) {
  if (!text) return {};
  return Platform::WideToMultiByte(text, std::char_traits<wchar_t>::length(text), CodePage::Ansi);
}

std::string ToAnsi(const std::wstring& text) {
  return Platform::WideToMultiByte(text.data(), text.size(), CodePage::Ansi);
}

std::string ToUtf8(const std::wstring& text) {
  return Platform::WideToMultiByte(text.data(), text.size(), CodePage::Utf8);
}

std::string Utf8ToAnsi(const std::string& utf8) { return ToAnsi(ToWide(utf8, CodePage::Utf8)); }

// Where wchar_t has 16 bits the units are copied as they are. Otherwise each element is a whole
// code point, and one above 0xFFFF becomes a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose
// upper bits 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
std::u16string ToUtf16(const std::wstring& text) {
  if constexpr (sizeof(wchar_t) == 2) {
    return std::u16string(text.begin(), text.end());
  } else {
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
      // wchar_t may be signed; as an unsigned value a negative element is larger than 0x10FFFF and
      // becomes U+FFFD below.
      auto c = static_cast<uint32_t>(wc);
      if (c >= 0x10000 && c <= 0x10FFFF) {
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
      } else if (c > 0x10FFFF) {
        out.push_back(u'\xFFFD');
      } else {
        out.push_back(static_cast<char16_t>(c));
      }
    }
    return out;
  }
}

std::wstring FromUtf16(const std::u16string& text) {
  if constexpr (sizeof(wchar_t) == 2) {
    // Units are copied without a look at surrogates, so a lone one survives here, while the branch
    // below replaces it.
    return std::wstring(text.begin(), text.end());
  } else {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
      uint32_t c = text[i];
      // The bound is tested before the next unit is read, so a high surrogate at the very end
      // falls through to the lone-surrogate case.
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        // The reverse of ToUtf16: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. The
        // extra step of i skips the low half, which would otherwise be read again as a lone
        // surrogate.
        c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        ++i;
      } else if (c >= 0xD800 && c <= 0xDFFF) {
        c = 0xFFFD;  // a lone surrogate has no UTF-32 form
      }
      out.push_back(static_cast<wchar_t>(c));
    }
    return out;
  }
}

namespace {

template <class S>
std::vector<S> SplitText(const S& text, const S& delimiter, int max_pieces) {
  // An empty delimiter would be found at start each time without moving it, so the loop would
  // never end. Zero and all negative limits pass this test and mean no limit.
  if (delimiter.empty() || max_pieces == 1) throw Error(L"Invalid parameter");
  std::vector<S> pieces;
  size_t start = 0;
  for (;;) {
    // The 1 stands for the remainder pushed after the loop. With a limit of 4, "1.2.3.4.5" split
    // at "." gives "1", "2", "3" and "4.5".
    if (max_pieces > 1 && pieces.size() + 1 == static_cast<size_t>(max_pieces)) break;
    size_t found = text.find(delimiter, start);
    if (found == S::npos) break;
    pieces.push_back(text.substr(start, found - start));
    start = found + delimiter.size();
  }
  // The remainder is pushed even when empty, so the result has at least one piece: empty text
  // gives one empty piece, and "a," split at "," gives "a" and "".
  pieces.push_back(text.substr(start));
  return pieces;
}

template <class S>
S JoinText(const std::vector<S>& pieces, const S& separator) {
  S out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    // The index decides, not whether out is empty, so an empty first piece still gets its
    // separator: "" and "a" joined with "," give ",a".
    if (i) out += separator;
    out += pieces[i];
  }
  return out;
}

template <class S>
S ReplaceText(const S& text, const S& from, const S& to) {
  if (text.empty() || from.empty()) return text;
  S out;
  size_t start = 0;
  // The search goes on behind the match in the source text, so inserted text is never searched
  // again and replacing "a" with "aa" ends. Matches don't overlap: "aaa" with "aa" replaced by "b"
  // gives "ba".
  for (size_t found; (found = text.find(from, start)) != S::npos; start = found + from.size()) {
    out.append(text, start, found - start);
    out += to;
  }
  out.append(text, start, S::npos);
  return out;
}

template <class S>
S TrimLeftText(const S& text, const S& chars) {
  // chars is a set of single characters, not a prefix. Text made up only of them, or empty text,
  // gives npos and so the empty string.
  size_t first = text.find_first_not_of(chars);
  return first == S::npos ? S() : text.substr(first);
}

template <class S>
S TrimRightText(const S& text, const S& chars) {
  size_t last = text.find_last_not_of(chars);
  return last == S::npos ? S() : text.substr(0, last + 1);
}

template <class S>
bool StartsWithText(const S& text, const S& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

template <class S>
bool EndsWithText(const S& text, const S& suffix) {
  // The size test must come first: with a longer suffix the unsigned subtraction would wrap and
  // compare would throw out_of_range. An empty suffix matches any text.
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Past this the format itself is at fault (glibc's vswprintf also answers -1 for
// an argument it cannot convert), so doubling further would never end.
constexpr size_t kMaxFormatLength = size_t(1) << 22;

[[noreturn]] void ThrowFormatError(const std::wstring& format) {
  throw Error(L"Invalid format string: " + format);
}

// A negative result from vswprintf doesn't tell how much room is needed, so the buffer doubles
// from 24 characters until the text fits. The limit is tested after a failed try, so the last try
// has 6291456 characters before the format is refused.
std::wstring FormatWide(const wchar_t* format, va_list args) {
  std::wstring buffer(24, L'\0');
  for (;;) {
    va_list copy;
    // Formatting uses up the va_list it is given, so each try works on a fresh copy and args stays
    // usable for the next one.
    va_copy(copy, args);
    int n = std::vswprintf(buffer.data(), buffer.size(), format, copy);
    va_end(copy);
    if (n >= 0 && static_cast<size_t>(n) < buffer.size() - 1) {
      buffer.resize(n);
      return buffer;
    }
    if (buffer.size() >= kMaxFormatLength) ThrowFormatError(format);
    buffer.resize(buffer.size() * 2);
  }
}

std::string FormatNarrow(const char* format, va_list args) {
  std::string buffer(24, '\0');
  for (;;) {
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(buffer.data(), buffer.size(), format, copy);
    va_end(copy);
    // Unlike the wide form, vsnprintf reports a short buffer with the length it needs, so a
    // negative result is a real error and is thrown at once instead of trying a larger buffer.
    if (n < 0) ThrowFormatError(ToWide(format));
    if (static_cast<size_t>(n) < buffer.size() - 1) {
      buffer.resize(n);
      return buffer;
    }
    if (buffer.size() >= kMaxFormatLength) ThrowFormatError(ToWide(format));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::vector<std::wstring> Split(const std::wstring& text, const std::wstring& delimiter, int max_pieces) {
  return SplitText(text, delimiter, max_pieces);
}
std::vector<std::string> Split(const std::string& text, const std::string& delimiter, int max_pieces) {
  return SplitText(text, delimiter, max_pieces);
}
std::wstring Join(const std::vector<std::wstring>& pieces, const std::wstring& separator) {
  return JoinText(pieces, separator);
}
std::string Join(const std::vector<std::string>& pieces, const std::string& separator) {
  return JoinText(pieces, separator);
}
std::wstring ReplaceAll(const std::wstring& text, const std::wstring& from, const std::wstring& to) {
  return ReplaceText(text, from, to);
}
std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to) {
  return ReplaceText(text, from, to);
}

std::wstring Trim(const std::wstring& text, const std::wstring& chars) {
  return TrimLeftText(TrimRightText(text, chars), chars);
}
std::wstring TrimLeft(const std::wstring& text, const std::wstring& chars) { return TrimLeftText(text, chars); }
std::wstring TrimRight(const std::wstring& text, const std::wstring& chars) { return TrimRightText(text, chars); }
std::string Trim(const std::string& text, const std::string& chars) {
  return TrimLeftText(TrimRightText(text, chars), chars);
}
std::string TrimLeft(const std::string& text, const std::string& chars) { return TrimLeftText(text, chars); }
std::string TrimRight(const std::string& text, const std::string& chars) { return TrimRightText(text, chars); }

bool StartsWith(const std::wstring& text, const std::wstring& prefix) { return StartsWithText(text, prefix); }
bool EndsWith(const std::wstring& text, const std::wstring& suffix) { return EndsWithText(text, suffix); }
bool StartsWith(const std::string& text, const std::string& prefix) { return StartsWithText(text, prefix); }
bool EndsWith(const std::string& text, const std::string& suffix) { return EndsWithText(text, suffix); }

wchar_t AsciiUpper(wchar_t c) { return (c >= L'a' && c <= L'z') ? wchar_t(c - L'a' + L'A') : c; }

std::wstring AsciiUpper(const std::wstring& text) {
  std::wstring out = text;
  for (wchar_t& c : out) c = AsciiUpper(c);
  return out;
}

bool EqualsIgnoreCase(const std::wstring& a, const std::wstring& b) {
  // Folding maps one character to one character, so texts of different length can't be equal. The
  // test also keeps b[i] within bounds below.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

std::wstring ToText(int32_t value) { return std::to_wstring(value); }

std::wstring FormatString(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  // va_end must run in the function that called va_start, also when FormatWide throws, hence the
  // catch that ends the list and passes the error on.
  try {
    std::wstring out = FormatWide(format, args);
    va_end(args);
    return out;
  } catch (...) {
    va_end(args);
    throw;
  }
}

std::string FormatString(const char* format, ...) {
  va_list args;
  va_start(args, format);
  try {
    std::string out = FormatNarrow(format, args);
    va_end(args);
    return out;
  } catch (...) {
    va_end(args);
    throw;
  }
}

namespace {

// The decimal point is always "." whatever the process locale says, and the
// fraction is rounded in integers (to nearest, ties to even, as printf's
// "%.1f" does): the floating-point formatter would add 180 KB to the program.
template <class Char>
std::basic_string<Char> BytesText(uint32_t count) {
  struct Unit {
    uint32_t size;
    const char* name;
  };
  // Largest first: the loop takes the first unit that isn't above count and stops there.
  static constexpr Unit kUnits[] = {{1073741824u, "GB"}, {1048576u, "MB"}, {1024u, "KB"}};
  std::string text;
  for (const Unit& unit : kUnits) {
    if (count < unit.size) continue;
    // Exact multiples are written without a decimal, so 3072 gives "3KB".
    if (count % unit.size == 0) {
      text = std::to_string(count / unit.size);
    } else {
      // The product needs 64 bits, since ten times a large 32-bit count would overflow. For 1280
      // it is 12800, or 12 tenths with 512 left: a tie, and 12 is even, so "1.2KB". For 1792 it is
      // 17 tenths with 512 left, and the odd 17 goes up to "1.8KB". The unit is fixed before
      // rounding, so 1048575 gives "1024.0KB".
      const uint64_t scaled = uint64_t{count} * 10;
      uint64_t tenths = scaled / unit.size;
      const uint64_t rest = scaled % unit.size;
      if (2 * rest > unit.size || (2 * rest == unit.size && (tenths & 1))) ++tenths;
      text = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
    }
    text += unit.name;
    break;
  }
  if (text.empty()) text = std::to_string(count) + (count == 1 ? " byte" : " bytes");
  return std::basic_string<Char>(text.begin(), text.end());  // the text is ASCII
}

// The whole text must be the number; `shown` gives the text for the message.
template <class Char, class Shown>
int32_t ParseNumberText(const std::basic_string<Char>& text, int base, long (*convert)(const Char*, Char**, int),
                        Shown shown) {
  if (text.empty()) throw Error(L"Missing number");
  const Char* begin = text.c_str();
  Char* end = nullptr;
  // The C conversions set errno on overflow but don't clear it on success, so an old ERANGE would
  // make a good number fail.
  errno = 0;
  long value = convert(begin, &end, base);
  // The end pointer must reach the full stored size, which refuses trailing characters and
  // embedded zeros: "12 " fails, while " 12" passes because the conversion skips leading blanks.
  // The INT32 bounds matter where long has 64 bits; where it has 32, ERANGE catches the overflow.
  if (errno == ERANGE || end != begin + text.size() || end == begin || value < INT32_MIN || value > INT32_MAX)
    throw Error(L"Invalid number: " + shown());
  return static_cast<int32_t>(value);
}

}  // namespace

std::wstring FormatConfiguredText(const std::wstring& format, const std::wstring& argument) {
  std::wstring text;
  bool substituted = false;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == L'%' && i + 1 < format.size()) {
      // Tested before the conversions, so "%%s" gives the literal "%s" and doesn't take the
      // argument.
      if (format[i + 1] == L'%') {
        text += L'%';
        ++i;
        continue;
      }
      // The length counts the percent sign: 3 for "%ls", 2 for "%s", 0 for anything else. compare
      // cuts its range at the end of the text, so a final "%l" simply doesn't match.
      size_t length = format.compare(i + 1, 2, L"ls") == 0 ? 3 : format[i + 1] == L's' ? 2 : 0;
      if (length && !substituted) {
        // The argument goes straight to the output and isn't scanned, so percent signs inside it
        // stay as they are.
        text += argument;
        substituted = true;
        i += length - 1;
        continue;
      }
    }
    // A second "%s" also ends up here: its percent sign is copied now and its letter in the next
    // round.
    text += format[i];
  }
  return text;
}

std::wstring FormatBytes(uint32_t count) { return BytesText<wchar_t>(count); }
std::string FormatBytesA(uint32_t count) { return BytesText<char>(count); }

int32_t ParseNumber(const std::wstring& text) { return ParseNumberText(text, 10, std::wcstol, [&] { return text; }); }

// The lambda runs only when the number is refused, so good input is never converted to wide text.
int32_t ParseNumber(const std::string& text, int base) {
  return ParseNumberText(text, base, std::strtol, [&] { return ToWide(text); });
}

}  // namespace Tamlib
