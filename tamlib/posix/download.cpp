// URL downloads with libcurl, keeping URLDownloadToFileW's contract: stages and
// byte counts go to the progress callback, whose negative answer stops the
// transfer, and the result is an HRESULT.
#include <curl/curl.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>

#include "tamlib/error.h"
#include "tamlib/native_path.h"
#include "tamlib/platform/download_platform.h"
#include "tamlib/strings.h"

namespace Tamlib::Platform {

namespace {

constexpr long kMaxRedirects = 10;
constexpr long kConnectTimeoutSeconds = 60;
// A server that sends nothing for this long has failed.
constexpr long kStallSeconds = 120;
// Bytes per receive and per write: with libcurl's 16 KB default a fast link
// spends much of its time in system calls.
constexpr long kBufferBytes = 256 * 1024;

uint32_t Count(curl_off_t value) {
  if (value <= 0) return 0;
  return value > curl_off_t(0xFFFFFFFF) ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

// One transfer: the output file, opened at the first byte, and what the
// callbacks have seen.
struct Transfer {
  CURL* curl = nullptr;
  std::string path;
  IDownloadProgress* progress = nullptr;
  std::FILE* out = nullptr;
  std::unique_ptr<char[]> buffer;  // out's, until it is closed
  int32_t stopped = 0;  // the callback's negative answer, or a write failure
  bool requested = false;
  bool receiving = false;
  uint32_t done = 0, total = 0;

  ~Transfer() {
    if (out) std::fclose(out);
  }

  // False once the transfer has to stop.
  bool Report(uint32_t status) {
    int32_t answer = progress->OnProgress(done, total, status, std::wstring());
    if (answer < 0) stopped = answer;
    return answer >= 0;
  }

  bool Open() {
    if (out) return true;
    out = std::fopen(path.c_str(), "wbe");
    if (!out) {
      stopped = HresultFromWin32(static_cast<int32_t>(LastError()));
      return false;
    }
    // libcurl hands data over in 16 KB pieces: gathered, they reach the file
    // in a few large writes. (glibc ignores the size without a buffer.)
    buffer = std::make_unique<char[]>(kBufferBytes);
    std::setvbuf(out, buffer.get(), _IOFBF, kBufferBytes);
    return true;
  }
};

size_t Write(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  if (!transfer->receiving) {
    transfer->receiving = true;
    if (!transfer->Report(BindStatus::BeginDownloadData)) return 0;
  }
  if (!transfer->Open()) return 0;
  if (bytes && std::fwrite(data, 1, bytes, transfer->out) != bytes) {
    transfer->stopped = HresultFromWin32(static_cast<int32_t>(LastError()));
    return 0;
  }
  return bytes;
}

int Progress(void* user, curl_off_t download_total, curl_off_t download_now, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(user);
  if (!transfer->requested) {
    curl_off_t ready = 0;
    if (curl_easy_getinfo(transfer->curl, CURLINFO_PRETRANSFER_TIME_T, &ready) == CURLE_OK && ready > 0) {
      transfer->requested = true;
      return transfer->Report(BindStatus::SendingRequest) ? 0 : 1;
    }
  }
  const uint32_t now = Count(download_now), total = Count(download_total);
  if (transfer->receiving && (now != transfer->done || total != transfer->total)) {
    transfer->done = now;
    transfer->total = total;
    return transfer->Report(BindStatus::DownloadingData) ? 0 : 1;
  }
  // Nothing new: still ask, so that a cancel stops a stalled transfer.
  return transfer->Report(BindStatus::None) ? 0 : 1;
}

int32_t FromCurl(CURLcode code, const Transfer& transfer) {
  switch (code) {
    case CURLE_OK:
      return DownloadResult::Ok;
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_WRITE_ERROR:
      return transfer.stopped ? transfer.stopped : DownloadResult::Abort;
    case CURLE_HTTP_RETURNED_ERROR: {
      long status = 0;
      curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
      return status >= 400 ? HresultFromHttpStatus(status) : DownloadResult::DownloadFailure;
    }
    case CURLE_UNSUPPORTED_PROTOCOL:
      return DownloadResult::UnknownProtocol;
    case CURLE_URL_MALFORMAT:
      return DownloadResult::InvalidUrl;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
      return DownloadResult::ResourceNotFound;
    case CURLE_COULDNT_CONNECT:
      return DownloadResult::CannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
      return DownloadResult::ConnectionTimeout;
    case CURLE_TOO_MANY_REDIRECTS:
      return DownloadResult::RedirectFailed;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
      return DownloadResult::InvalidCertificate;
    case CURLE_SSL_CONNECT_ERROR:
      return DownloadResult::SecurityProblem;
    case CURLE_OUT_OF_MEMORY:
      return DownloadResult::OutOfMemory;
    default:
      return DownloadResult::DownloadFailure;
  }
}

}  // namespace

int32_t DownloadToFile(const std::wstring& url, const std::wstring& file, IDownloadProgress& progress) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  Transfer transfer;
  transfer.path = NativePath(file);
  transfer.progress = &progress;
  transfer.curl = curl_easy_init();
  if (!transfer.curl) return DownloadResult::OutOfMemory;
  struct Cleanup {
    CURL* curl;
    ~Cleanup() { curl_easy_cleanup(curl); }
  } cleanup{transfer.curl};

  CURL* curl = transfer.curl;
  const std::string address = ToUtf8(url);
  curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "Brantlow");
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kBufferBytes);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Write);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);

  if (!transfer.Report(BindStatus::Connecting)) return transfer.stopped;
  int32_t result = FromCurl(curl_easy_perform(curl), transfer);
  if (result == DownloadResult::Ok) {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // A redirect that led nowhere is not the file.
    if (status >= 300) result = HresultFromHttpStatus(status);
  }
  if (result == DownloadResult::Ok && !transfer.Open()) result = transfer.stopped;  // an empty body
  if (transfer.out && std::fclose(transfer.out) != 0 && result == DownloadResult::Ok)
    result = HresultFromWin32(static_cast<int32_t>(LastError()));
  transfer.out = nullptr;
  if (result == DownloadResult::Ok && !transfer.Report(BindStatus::EndDownloadData)) result = transfer.stopped;
  return result;
}

bool DownloadResultText(int32_t, std::wstring&) { return false; }

}  // namespace Tamlib::Platform
