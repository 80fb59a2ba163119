// The platform-free part of URL downloads: which URLs are fetched, the clean-up
// of a failed transfer and the texts of its results.
#include "tamlib/download.h"

#include "tamlib/error.h"
#include "tamlib/files.h"
#include "tamlib/platform/download_platform.h"
#include "tamlib/strings.h"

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

int32_t HresultFromHttpStatus(long status) {
  return static_cast<int32_t>(kHttpFacility | (static_cast<uint32_t>(status) & 0xFFFFu));
}

bool IsDownloadUrl(const std::wstring& url) {
  auto starts = [&](const std::wstring& scheme) {
    return url.size() > scheme.size() && EqualsIgnoreCase(url.substr(0, scheme.size()), scheme);
  };
  return starts(L"http://") || starts(L"https://");
}

int32_t UrlDownloadToFile(const std::wstring& url, const std::wstring& file, IDownloadProgress& progress) {
  if (!IsDownloadUrl(url)) return DownloadResult::UnknownProtocol;
  int32_t result = Platform::DownloadToFile(url, file, progress);
  if (result < 0 && FileExists(file)) {
    try {
      FileDelete(file);
    } catch (const std::exception&) {
      // The failure itself is what the caller reports; the next attempt replaces the file.
    }
  }
  return result;
}

std::wstring DownloadMessageText(int32_t hresult) {
  const uint32_t code = static_cast<uint32_t>(hresult);
  if ((code & 0xFFFF0000u) == kHttpFacility)
    return FormatString(L"The server answered with HTTP status %u", unsigned(code & 0xFFFFu));
  std::wstring text;
  if (Platform::DownloadResultText(hresult, text) && !text.empty()) return text;
  for (const ResultText& entry : kResultTexts)
    if (entry.hresult == hresult) return entry.text;
  return SystemMessageText(hresult);
}

std::runtime_error DownloadSystemError(int32_t hresult, const std::wstring& context) {
  return Error(FormatString(L"0x%x", static_cast<unsigned>(hresult)) + L" - " + context + L": " +
               DownloadMessageText(hresult));
}

}  // namespace Tamlib
