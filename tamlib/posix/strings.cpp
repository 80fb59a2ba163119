// Code-page conversions and the clock on Linux. The "ANSI" code page is the
// charset of the process locale (start-up calls setlocale(LC_ALL, "")); the
// C/POSIX locale, whose charset is plain ASCII, is treated as UTF-8 so that
// paths and messages keep their characters when no locale is set.
#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "tamlib/error.h"
#include "tamlib/platform/strings_platform.h"
#include "tamlib/strings.h"

namespace Tamlib {
namespace {

constexpr wchar_t kReplacement = 0xFFFD;

bool IsUtf8Charset(const char* charset) {
  return !charset || !*charset || std::strcmp(charset, "UTF-8") == 0 || std::strcmp(charset, "utf8") == 0 ||
         std::strcmp(charset, "ANSI_X3.4-1968") == 0 || std::strcmp(charset, "ASCII") == 0;
}

const char* AnsiCharset() {
  const char* charset = nl_langinfo(CODESET);
  return IsUtf8Charset(charset) ? nullptr : charset;
}

// Decodes UTF-8; an invalid or truncated sequence yields one U+FFFD per bad
// byte, as MultiByteToWideChar does without MB_ERR_INVALID_CHARS.
std::wstring DecodeUtf8(const char* text, size_t length) {
  std::wstring out;
  out.reserve(length);
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  while (i < length) {
    unsigned char lead = p[i];
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    size_t extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    uint32_t c = extra == 3 ? (lead & 0x07) : extra == 2 ? (lead & 0x0F) : (lead & 0x1F);
    bool valid = extra > 0 && lead <= 0xF4 && i + extra < length;
    for (size_t k = 1; valid && k <= extra; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) valid = false;
      else c = (c << 6) | (p[i + k] & 0x3F);
    }
    static constexpr uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (valid && (c < kMinimum[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) valid = false;
    if (!valid) {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    out.push_back(static_cast<wchar_t>(c));
    i += extra + 1;
  }
  return out;
}

std::string EncodeUtf8(const wchar_t* text, size_t length) {
  // Written into a buffer sized for the worst case: a log record is converted
  // for every line, and appending byte by byte cost more than the rest of it.
  std::string out(length * 4, '\0');
  char* to = out.data();
  for (size_t i = 0; i < length; ++i) {
    auto c = static_cast<uint32_t>(text[i]);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
    if (c < 0x80) {
      *to++ = static_cast<char>(c);
    } else if (c < 0x800) {
      *to++ = static_cast<char>(0xC0 | (c >> 6));
      *to++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *to++ = static_cast<char>(0xE0 | (c >> 12));
      *to++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *to++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *to++ = static_cast<char>(0xF0 | (c >> 18));
      *to++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *to++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *to++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  out.resize(static_cast<size_t>(to - out.data()));
  return out;
}

// One conversion descriptor per call: locales are rare outside UTF-8, and
// iconv_t may not be shared between threads.
class Iconv {
 public:
  Iconv(const char* to, const char* from, const wchar_t* context) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) throw LastSystemError(context);
  }
  ~Iconv() { iconv_close(cd_); }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

std::wstring DecodeCharset(const char* charset, const char* text, size_t length) {
  Iconv cd("WCHAR_T", charset, L"MultiByteToWideChar");
  std::wstring out;
  char* in = const_cast<char*>(text);
  size_t in_left = length;
  wchar_t chunk[256];
  while (in_left > 0) {
    char* to = reinterpret_cast<char*>(chunk);
    size_t to_left = sizeof chunk;
    size_t r = iconv(cd.get(), &in, &in_left, &to, &to_left);
    out.append(chunk, (sizeof chunk - to_left) / sizeof(wchar_t));
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      if (errno != EILSEQ && errno != EINVAL) throw LastSystemError(L"MultiByteToWideChar");
      out.push_back(kReplacement);  // skip the byte the charset rejects
      ++in;
      --in_left;
    }
  }
  return out;
}

std::string EncodeCharset(const char* charset, const wchar_t* text, size_t length) {
  Iconv cd(charset, "WCHAR_T", L"WideCharToMultiByte");
  std::string out;
  char* in = reinterpret_cast<char*>(const_cast<wchar_t*>(text));
  size_t in_left = length * sizeof(wchar_t);
  char chunk[512];
  while (in_left > 0) {
    char* to = chunk;
    size_t to_left = sizeof chunk;
    size_t r = iconv(cd.get(), &in, &in_left, &to, &to_left);
    out.append(chunk, sizeof chunk - to_left);
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      if (errno != EILSEQ && errno != EINVAL) throw LastSystemError(L"WideCharToMultiByte");
      out.push_back('?');  // the code page's default character
      in += sizeof(wchar_t);
      in_left -= sizeof(wchar_t);
    }
  }
  return out;
}

}  // namespace

std::wstring Platform::MultiByteToWide(const char* text, size_t length, CodePage from) {
  const char* charset = from == CodePage::Utf8 ? nullptr : AnsiCharset();
  return charset ? DecodeCharset(charset, text, length) : DecodeUtf8(text, length);
}

std::string Platform::WideToMultiByte(const wchar_t* text, size_t length, CodePage to) {
  const char* charset = to == CodePage::Utf8 ? nullptr : AnsiCharset();
  return charset ? EncodeCharset(charset, text, length) : EncodeUtf8(text, length);
}

std::string FormatTimestamp() {
  time_t now = time(nullptr);
  if (now == static_cast<time_t>(-1)) throw LastSystemError(L"_time64");
  // Every log record asks; within one second the text is the same.
  thread_local time_t formatted_second = static_cast<time_t>(-1);
  thread_local std::string formatted;
  if (now == formatted_second) return formatted;
  struct tm local {};
  if (!localtime_r(&now, &local)) throw LastSystemError(L"_localtime64_s");
  char text[128];
  size_t length = strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  if (length == 0) throw Error(L"strftime");
  formatted.assign(text, length);
  formatted_second = now;
  return formatted;
}

}  // namespace Tamlib
