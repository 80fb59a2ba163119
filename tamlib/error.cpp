// The one shape of a failed system call, and the exceptions built from wide text.
#include "tamlib/error.h"

#include "tamlib/strings.h"

namespace Tamlib {

// Code 5 becomes 0x80070005. The result is negative, so a second call returns it unchanged, and
// callers may pass either a Win32 code or a failed HRESULT.
int32_t HresultFromWin32(int32_t code) {
  if (code <= 0) return code;
  return static_cast<int32_t>((static_cast<uint32_t>(code) & 0xFFFFu) | 0x80070000u);
}

// The text is looked up by the converted HRESULT, the same number the message shows: code 5 with
// context "Open" begins "0x80070005 - Open: ".
std::wstring FormatSystemError(int32_t code, const std::wstring& context) {
  int32_t hresult = HresultFromWin32(code);
  std::wstring text = FormatString(L"0x%x", static_cast<unsigned>(hresult));
  if (!context.empty()) text += L" - " + context;
  return text + L": " + SystemMessageText(hresult);
}

std::runtime_error Error(const std::wstring& message) { return std::runtime_error(ToAnsi(message)); }

std::runtime_error SystemError(int32_t code, const std::wstring& context) {
  return Error(FormatSystemError(code, context));
}

std::runtime_error LastSystemError(const std::wstring& context) {
  return SystemError(static_cast<int32_t>(LastError()), context);
}

// A null context is treated as empty, which leaves out the " - " part.
std::runtime_error LastSystemError(const wchar_t* context) {
  auto code = static_cast<int32_t>(LastError());
  return SystemError(code, context ? context : L"");
}

std::wstring MessageOf(const std::exception& e) { return ToWide(e.what()); }

}  // namespace Tamlib
