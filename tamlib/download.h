// Fetching a URL into a file, as URLDownloadToFileW does: the transfer reports
// its stages and byte counts to a progress callback, which can stop it, and it
// answers an HRESULT. Windows uses WinINet, Linux libcurl, behind the same
// contract and with the same limits. Only http and https are fetched;
// certificates are always verified; an HTTP error status is a failure, never a
// saved error page. The body goes into a DownloadTarget.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

namespace Tamlib {

class DownloadTarget;

// The stages urlmon reports (BINDSTATUS values).
namespace BindStatus {
// No new stage: lets the callback stop a transfer that is waiting for data.
inline constexpr uint32_t None = 0;
inline constexpr uint32_t Connecting = 2;
inline constexpr uint32_t BeginDownloadData = 4;
inline constexpr uint32_t DownloadingData = 5;
inline constexpr uint32_t EndDownloadData = 6;
inline constexpr uint32_t SendingRequest = 11;
}  // namespace BindStatus

// Results of a transfer.
namespace DownloadResult {
inline constexpr int32_t Ok = 0;
inline constexpr int32_t Abort = static_cast<int32_t>(0x80004004);  // E_ABORT
inline constexpr int32_t OutOfMemory = static_cast<int32_t>(0x8007000E);
inline constexpr int32_t InvalidUrl = static_cast<int32_t>(0x800C0002);
inline constexpr int32_t CannotConnect = static_cast<int32_t>(0x800C0004);
inline constexpr int32_t ResourceNotFound = static_cast<int32_t>(0x800C0005);
inline constexpr int32_t DownloadFailure = static_cast<int32_t>(0x800C0008);
inline constexpr int32_t ConnectionTimeout = static_cast<int32_t>(0x800C000B);
inline constexpr int32_t UnknownProtocol = static_cast<int32_t>(0x800C000D);
inline constexpr int32_t SecurityProblem = static_cast<int32_t>(0x800C000E);
inline constexpr int32_t RedirectFailed = static_cast<int32_t>(0x800C0014);
inline constexpr int32_t InvalidCertificate = static_cast<int32_t>(0x800C0019);
}  // namespace DownloadResult

// An HTTP status of 400 or more as an HRESULT (FACILITY_HTTP: 0x8019xxxx).
int32_t HresultFromHttpStatus(long status);

class IDownloadProgress {
 public:
  virtual ~IDownloadProgress() = default;
  // done and total in bytes (total 0 until the server has told it); a negative
  // answer (E_ABORT) stops the transfer, which then fails with that answer.
  virtual int32_t OnProgress(uint32_t done, uint32_t total, uint32_t status_code, const std::wstring& status_text) = 0;
};

// Downloads url into target and answers 0 or a negative HRESULT; the caller
// checks the digest and moves the target into place (or lets it go, which
// removes it). Up to 10 redirects are followed (to http and https only); fewer
// bytes than the server announced fail the transfer, and so does a server that
// sends nothing for DownloadStallMilliseconds.
int32_t UrlDownloadToFile(const std::wstring& url, DownloadTarget& target, IDownloadProgress& progress);

// 120000, or BRANTLOW_DOWNLOAD_STALL_MS when that holds a positive number (a
// test hook).
uint32_t DownloadStallMilliseconds();

// Whether url is http:// or https:// (any case).
bool IsDownloadUrl(const std::wstring& url);

// The message text of a download result: HTTP statuses by their number, then
// urlmon's and the system's texts.
std::wstring DownloadMessageText(int32_t hresult);
// The failed-system-call shape with that text: "0x..." + " - " + context + ": " + text.
std::runtime_error DownloadSystemError(int32_t hresult, const std::wstring& context);

}  // namespace Tamlib
