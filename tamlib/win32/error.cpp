// Error codes and their texts on Windows: the system's message table.
#include <windows.h>

#include "tamlib/error.h"
#include "tamlib/strings.h"

namespace Tamlib {

uint32_t LastError() { return GetLastError(); }

std::wstring SystemMessageText(int32_t code) {
  wchar_t* buffer = nullptr;
  const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  DWORD length = FormatMessageW(flags, nullptr, static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text;
  if (length && buffer) text = Trim(std::wstring(buffer, length));
  if (buffer) LocalFree(buffer);
  if (text.empty()) text = FormatString(L"0x%x", static_cast<unsigned>(code));
  return text;
}

}  // namespace Tamlib
