// Error codes and their texts on Windows: the system's message table.
#include <windows.h>

#include "tamlib/error.h"
#include "tamlib/strings.h"

namespace Tamlib {

uint32_t LastError() { return GetLastError(); }

namespace {

std::wstring MessageInLanguage(int32_t code, DWORD language) {
  wchar_t* buffer = nullptr;
  const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  DWORD length = FormatMessageW(flags, nullptr, static_cast<DWORD>(code), language,
                                reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text;
  if (length && buffer) text = Trim(std::wstring(buffer, length));
  if (buffer) LocalFree(buffer);
  return text;
}

}  // namespace

std::wstring SystemMessageText(int32_t code) {
  std::wstring text = MessageInLanguage(code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT));
  // A system without a table in the user's language still has a text in
  // another (language 0 lets the system pick).
  if (text.empty()) text = MessageInLanguage(code, 0);
  if (text.empty()) text = FormatString(L"0x%x", static_cast<unsigned>(code));
  return text;
}

}  // namespace Tamlib
