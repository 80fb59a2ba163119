// Code-page conversions and the clock on Windows.
#include <windows.h>

#include <climits>
#include <ctime>

#include "tamlib/error.h"
#include "tamlib/platform/strings_platform.h"
#include "tamlib/strings.h"

namespace Tamlib {
namespace {

// Converts text between wide characters and UTF-8 or the system's ANSI code page, and writes the
// local time as text. Both conversions call the API twice, first for the size and then for the
// text, and throw if either call fails.
UINT ToCodePage(CodePage page) { return page == CodePage::Utf8 ? CP_UTF8 : CP_ACP; }

int CheckedLength(size_t length, const wchar_t* context) {
  // The API takes an int, where a larger length would turn into a wrong or negative one.
  if (length > static_cast<size_t>(INT_MAX)) throw SystemError(ERROR_INVALID_PARAMETER, context);
  return static_cast<int>(length);
}

}  // namespace

std::wstring Platform::MultiByteToWide(const char* text, size_t length, CodePage from) {
  // The API treats a length of 0 as an error, so empty text is answered here.
  if (length == 0) return {};
  int size = CheckedLength(length, L"MultiByteToWideChar");
  UINT page = ToCodePage(from);
  // With an explicit length, nulls inside the text are converted like other characters and no
  // terminator is counted.
  int needed = MultiByteToWideChar(page, 0, text, size, nullptr, 0);
  if (needed == 0) throw LastSystemError(L"MultiByteToWideChar");
  std::wstring out(needed, L'\0');
  if (MultiByteToWideChar(page, 0, text, size, out.data(), needed) == 0)
    throw LastSystemError(L"MultiByteToWideChar");
  return out;
}

std::string Platform::WideToMultiByte(const wchar_t* text, size_t length, CodePage to) {
  if (length == 0) return {};
  int size = CheckedLength(length, L"WideCharToMultiByte");
  UINT page = ToCodePage(to);
  // One wide character can need several bytes: U+00E9 takes two in UTF-8.
  int needed = WideCharToMultiByte(page, 0, text, size, nullptr, 0, nullptr, nullptr);
  if (needed == 0) throw LastSystemError(L"WideCharToMultiByte");
  std::string out(needed, '\0');
  if (WideCharToMultiByte(page, 0, text, size, out.data(), needed, nullptr, nullptr) == 0)
    throw LastSystemError(L"WideCharToMultiByte");
  return out;
}

std::string FormatTimestamp() {
  __time64_t now = _time64(nullptr);
  if (now == -1) throw LastSystemError(L"_time64");
  struct tm local {};
  if (errno_t error = _localtime64_s(&local, &now)) throw SystemError(error, L"_localtime64_s");
  char text[128];
  // Gives 19 characters for a four-digit year, such as 2001-02-03 04:05:06.
  size_t length = strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  if (length == 0) throw Error(L"strftime");
  return std::string(text, length);
}

}  // namespace Tamlib
