// The platform-free part of URL downloads: which URLs are fetched, the stall
// time-out and the texts of their results.
#include "tamlib/download.h"

#include <cwchar>

#include "tamlib/error.h"
#include "tamlib/platform/download_platform.h"
#include "tamlib/process.h"
#include "tamlib/strings.h"
#include "tamlib/test_hooks.h"

namespace Tamlib {

namespace {

constexpr uint32_t kHttpFacility = 0x80190000u;

struct ResultText {
  int32_t hresult;
  const wchar_t* text;
};

// Our own texts where the platform has none (Linux, and urlmon builds without
// a message table).
constexpr ResultText kResultTexts[] = {
    {DownloadResult::Abort, L"Operation aborted"},
    {DownloadResult::OutOfMemory, L"Not enough memory"},
    {DownloadResult::InvalidUrl, L"The URL is invalid"},
    {DownloadResult::CannotConnect, L"Cannot connect to the server"},
    {DownloadResult::ResourceNotFound, L"The server name could not be resolved"},
    {DownloadResult::DownloadFailure, L"The download failed (the connection was interrupted)"},
    {DownloadResult::ConnectionTimeout, L"The connection timed out"},
    {DownloadResult::UnknownProtocol, L"The protocol is not supported (only http and https are)"},
    {DownloadResult::SecurityProblem, L"A secure connection could not be established"},
    {DownloadResult::RedirectFailed, L"The redirection failed (too many redirects or a protocol not allowed)"},
    {DownloadResult::InvalidCertificate, L"The server's certificate is not valid"},
};

}  // namespace

// Keeps the low 16 bits of the status: 404 (0x194) becomes 0x80190194, which is negative as an
// int32_t and so counts as a failure. DownloadMessageText reads the number back from the same
// bits.
int32_t HresultFromHttpStatus(long status) {
  return static_cast<int32_t>(kHttpFacility | (static_cast<uint32_t>(status) & 0xFFFFu));
}

bool IsDownloadUrl(const std::wstring& url) {
  auto starts = [&](const std::wstring& scheme) {
    return url.size() > scheme.size() && EqualsIgnoreCase(url.substr(0, scheme.size()), scheme);
  };
  return starts(L"http://") || starts(L"https://");
}

// Other schemes are turned away before the platform code runs, so the target stays unwritten and
// no progress is reported.
int32_t UrlDownloadToFile(const std::wstring& url, DownloadTarget& target, IDownloadProgress& progress) {
  if (!IsDownloadUrl(url)) return DownloadResult::UnknownProtocol;
  return Platform::DownloadToFile(url, target, progress);
}

uint32_t DownloadStallMilliseconds() {
  constexpr uint32_t kStallMilliseconds = 120000;
  const std::wstring text = TestHookVariable(L"BRANTLOW_DOWNLOAD_STALL_MS");
  wchar_t* end = nullptr;
  const unsigned long value = text.empty() ? 0 : std::wcstoul(text.c_str(), &end, 10);
  // The hook can only shorten the wait: "500" gives 500, while "0", "120001" and "500ms", where
  // parsing stops before the end of the text, all give 120000. Empty text leaves `end` null and
  // also takes the default.
  return value > 0 && value <= kStallMilliseconds && end && *end == 0 ? static_cast<uint32_t>(value)
                                                                       : kStallMilliseconds;
}

std::wstring DownloadMessageText(int32_t hresult) {
  const uint32_t code = static_cast<uint32_t>(hresult);
  // Statuses are recognised by their upper half alone and answered first, so 0x80190194 reads as
  // status 404 without a search for a system text.
  if ((code & 0xFFFF0000u) == kHttpFacility)
    return FormatString(L"The server answered with HTTP status %u", unsigned(code & 0xFFFFu));
  std::wstring text;
  // An empty platform text counts as none, so the lookup goes on to the table above and then to
  // the system.
  if (Platform::DownloadResultText(hresult, text) && !text.empty()) return text;
  for (const ResultText& entry : kResultTexts)
    if (entry.hresult == hresult) return entry.text;
  return SystemMessageText(hresult);
}

// Built here rather than through SystemError, which would take its text from SystemMessageText and
// miss the HTTP and download texts. The code is printed as it is, without HresultFromWin32.
std::runtime_error DownloadSystemError(int32_t hresult, const std::wstring& context) {
  return Error(FormatString(L"0x%x", static_cast<unsigned>(hresult)) + L" - " + context + L": " +
               DownloadMessageText(hresult));
}

}  // namespace Tamlib
