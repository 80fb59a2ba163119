// The one shape of a failed system call:
//   "0x" + code as HRESULT in lowercase hex + " - " + context + ": " + system text
// and the helpers that build and throw errors from wide text.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

namespace Tamlib {

// Well-known Windows error codes that both platforms produce.
namespace Win32Error {
inline constexpr uint32_t Success = 0;
inline constexpr uint32_t FileNotFound = 2;
inline constexpr uint32_t PathNotFound = 3;
inline constexpr uint32_t AccessDenied = 5;
inline constexpr uint32_t InvalidHandle = 6;
inline constexpr uint32_t NotEnoughMemory = 8;
inline constexpr uint32_t NoMoreFiles = 18;
inline constexpr uint32_t SharingViolation = 32;
inline constexpr uint32_t LockViolation = 33;
inline constexpr uint32_t FileExists = 80;
inline constexpr uint32_t InvalidParameter = 87;
inline constexpr uint32_t InsufficientBuffer = 122;
inline constexpr uint32_t AlreadyExists = 183;
inline constexpr uint32_t EnvVarNotFound = 203;
inline constexpr uint32_t MoreData = 234;
inline constexpr uint32_t NoMoreItems = 259;
inline constexpr uint32_t ResourceTypeNotFound = 1813;
inline constexpr uint32_t ResourceNameNotFound = 1814;
inline constexpr uint32_t UnknownProduct = 1605;
inline constexpr uint32_t UnknownProperty = 1608;
inline constexpr uint32_t BadConfiguration = 1610;
inline constexpr uint32_t InstallPackageOpenFailed = 1619;
inline constexpr uint32_t SuccessRebootRequired = 3010;
}  // namespace Win32Error

// A positive Win32 code becomes 0x8007xxxx; zero and negative values stay.
int32_t HresultFromWin32(int32_t code);

// The system's message text for a code (trimmed of " \t\n\r"); "0x" + hex when none.
std::wstring SystemMessageText(int32_t code);

// The whole message; an empty context leaves out " - " and the context.
std::wstring FormatSystemError(int32_t code, const std::wstring& context);

// The thread's last error (GetLastError on Windows; errno mapped to a Windows code on Linux).
uint32_t LastError();

// Exceptions carry narrow ANSI text converted from the wide message.
std::runtime_error Error(const std::wstring& message);
std::runtime_error SystemError(int32_t code, const std::wstring& context);
// SystemError with LastError().
std::runtime_error LastSystemError(const std::wstring& context);
// The same for a literal context: the code is read before any string is built,
// so no allocation can disturb it.
std::runtime_error LastSystemError(const wchar_t* context);

// The message of a caught exception, back as wide text.
std::wstring MessageOf(const std::exception& e);

}  // namespace Tamlib
