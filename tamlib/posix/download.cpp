// URL downloads with libcurl, keeping URLDownloadToFileW's contract: stages and
// byte counts go to the progress callback, whose negative answer stops the
// transfer, and the result is an HRESULT. libcurl is opened at the first
// download, so that a run without one never loads it and its dependencies.
#include <curl/curl.h>
#include <dlfcn.h>

#include <chrono>
#include <mutex>

#include "tamlib/download_target.h"
#include "tamlib/error.h"
#include "tamlib/platform/download_platform.h"
#include "tamlib/strings.h"

namespace Tamlib::Platform {

namespace {

constexpr long kMaxRedirects = 10;
constexpr long kConnectTimeoutSeconds = 60;
// Bytes per receive: with libcurl's 16 KB default a fast link spends much of
// its time in system calls.
constexpr long kBufferBytes = 256 * 1024;

// The libcurl calls used, looked up once.
struct Curl {
  // Types are spelled out by hand because the functions are reached through dlsym, not the linker;
  // each must match the declaration in curl.h.
  CURLcode (*global_init)(long);
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  void (*easy_cleanup)(CURL*);
  bool loaded = false;
  std::string error;  // dlopen's reason when it is not
};

// Fn is deduced from the field passed in, so the looked-up address gets that field's type. A
// missing symbol gives false, which ends the && chain in LoadCurl.
template <typename Fn>
bool Find(void* library, const char* name, Fn& fn) {
  fn = reinterpret_cast<Fn>(dlsym(library, name));
  return fn != nullptr;
}

// Threads that arrive during the first call wait in call_once for its one attempt. A failure is
// remembered too: later calls get the same unloaded Curl and its error text without trying again.
// The library handle is never closed, as the pointers stay in use until the program ends.
const Curl& LoadCurl() {
  static Curl curl;
  static std::once_flag once;
  std::call_once(once, [] {
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      // dlerror may return null, and a std::string must not be built from that, so the library's
      // name takes its place.
      const char* reason = dlerror();
      curl.error = reason ? reason : "libcurl.so.4";
      return;
    }
    // The order matters: global_init is called last, once all six lookups have succeeded, so a
    // library that lacks a function is never initialised.
    curl.loaded = Find(library, "curl_global_init", curl.global_init) &&
                  Find(library, "curl_easy_init", curl.easy_init) &&
                  Find(library, "curl_easy_setopt", curl.easy_setopt) &&
                  Find(library, "curl_easy_perform", curl.easy_perform) &&
                  Find(library, "curl_easy_getinfo", curl.easy_getinfo) &&
                  Find(library, "curl_easy_cleanup", curl.easy_cleanup) &&
                  curl.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!curl.loaded) curl.error = "libcurl.so.4 lacks the functions needed";
  });
  return curl;
}

// ERROR_MOD_NOT_FOUND, with a text of its own here.
const int32_t kLibraryMissing = HresultFromWin32(126);

// Fits libcurl's 64-bit counts into the callback's 32 bits. Zero or less, as for an unknown size,
// gives 0; 5,000,000,000 is held at 4,294,967,295 instead of wrapping round to 705,032,704.
uint32_t Count(curl_off_t value) {
  if (value <= 0) return 0;
  return value > curl_off_t(0xFFFFFFFF) ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

using Clock = std::chrono::steady_clock;

// One transfer: the output file and what the callbacks have seen.
struct Transfer {
  const Curl* api = nullptr;
  CURL* curl = nullptr;
  DownloadTarget* target = nullptr;
  IDownloadProgress* progress = nullptr;
  int32_t stopped = 0;  // the callback's negative answer, a write failure or the stall
  // Set once SendingRequest has been reported, so that stage is sent a single time.
  bool requested = false;
  // Set by the first Write; until then Progress holds back the byte counts.
  bool receiving = false;
  // The counts last passed on, already limited to 32 bits; Report sends them with every stage.
  uint32_t done = 0, total = 0;
  // Kept at full width for the stall check: past 4 GB done no longer changes, while this still
  // shows that bytes arrive.
  curl_off_t received = 0;
  // Starts when the transfer is built, so time spent connecting before the first byte counts
  // towards the stall as well.
  Clock::time_point last_byte = Clock::now();
  Clock::duration stall{};

  // False once the transfer has to stop.
  bool Report(uint32_t status) {
    int32_t answer = progress->OnProgress(done, total, status, std::wstring());
    if (answer < 0) stopped = answer;
    return answer >= 0;
  }
};

// libcurl takes a return value other than the bytes offered as a failure and ends with
// CURLE_WRITE_ERROR. The real reason is therefore left in stopped first, where FromCurl picks it
// up.
size_t Write(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  if (!transfer->receiving) {
    transfer->receiving = true;
    if (!transfer->Report(BindStatus::BeginDownloadData)) return 0;
  }
  if (const uint32_t error = transfer->target->Write(reinterpret_cast<const unsigned char*>(data), bytes)) {
    transfer->stopped = HresultFromWin32(static_cast<int32_t>(error));
    return 0;
  }
  return bytes;
}

// libcurl calls this during the transfer, also while no data arrives, which is what lets a stall
// or a cancel be noticed. Anything but 0 ends easy_perform with CURLE_ABORTED_BY_CALLBACK, and
// stopped holds the result to return.
int Progress(void* user, curl_off_t download_total, curl_off_t download_now, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(user);
  const Clock::time_point now_time = Clock::now();
  // Any change in the count restarts the stall clock.
  if (download_now != transfer->received) {
    transfer->received = download_now;
    transfer->last_byte = now_time;
  } else if (now_time - transfer->last_byte >= transfer->stall) {
    transfer->stopped = DownloadResult::ConnectionTimeout;
    return 1;
  }
  // The pre-transfer time stays 0 until the connection is ready for the request, so the first
  // positive value marks the SendingRequest stage. That call reports nothing else; byte counts
  // wait for a later one.
  if (!transfer->requested) {
    curl_off_t ready = 0;
    if (transfer->api->easy_getinfo(transfer->curl, CURLINFO_PRETRANSFER_TIME_T, &ready) == CURLE_OK &&
        ready > 0) {
      transfer->requested = true;
      return transfer->Report(BindStatus::SendingRequest) ? 0 : 1;
    }
  }
  const uint32_t now = Count(download_now), total = Count(download_total);
  // Requiring receiving keeps DownloadingData behind BeginDownloadData. Unchanged counts fall
  // through to the plain question below.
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
      // Both codes mean that a callback here ended the transfer, so its stored reason wins; Abort
      // covers the case where none was stored.
      return transfer.stopped ? transfer.stopped : DownloadResult::Abort;
    // Comes from CURLOPT_FAILONERROR. The status is read from the handle, so a 404 reaches the
    // caller as the HRESULT for 404 and not as a general failure.
    case CURLE_HTTP_RETURNED_ERROR: {
      long status = 0;
      transfer.api->easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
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

// Runs the whole transfer on the calling thread and returns when it is over. The callbacks hold
// pointers to the local transfer, which works because easy_perform does not return before the last
// of them has run.
int32_t DownloadToFile(const std::wstring& url, DownloadTarget& target, IDownloadProgress& progress) {
  const Curl& api = LoadCurl();
  if (!api.loaded) return kLibraryMissing;

  Transfer transfer;
  transfer.api = &api;
  transfer.target = &target;
  transfer.progress = &progress;
  transfer.stall = std::chrono::milliseconds(DownloadStallMilliseconds());
  transfer.curl = api.easy_init();
  if (!transfer.curl) return DownloadResult::OutOfMemory;
  // Frees the handle on every return below, including the early one when the callback refuses at
  // Connecting.
  struct Cleanup {
    const Curl& api;
    CURL* curl;
    ~Cleanup() { api.easy_cleanup(curl); }
  } cleanup{api, transfer.curl};

  CURL* curl = transfer.curl;
  auto set = api.easy_setopt;
  const std::string address = ToUtf8(url);
  set(curl, CURLOPT_URL, address.c_str());
  set(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  set(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(curl, CURLOPT_FOLLOWLOCATION, 1L);
  set(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  set(curl, CURLOPT_FAILONERROR, 1L);
  set(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  set(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  set(curl, CURLOPT_NOSIGNAL, 1L);
  set(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  set(curl, CURLOPT_USERAGENT, "Brantlow");
  set(curl, CURLOPT_BUFFERSIZE, kBufferBytes);
  set(curl, CURLOPT_WRITEFUNCTION, &Write);
  set(curl, CURLOPT_WRITEDATA, &transfer);
  set(curl, CURLOPT_NOPROGRESS, 0L);
  set(curl, CURLOPT_XFERINFOFUNCTION, &Progress);
  set(curl, CURLOPT_XFERINFODATA, &transfer);

  // Asked before any network work, so a caller that has already cancelled causes no connection.
  if (!transfer.Report(BindStatus::Connecting)) return transfer.stopped;
  int32_t result = FromCurl(api.easy_perform(curl), transfer);
  if (result == DownloadResult::Ok) {
    // FAILONERROR acts only from 400 up, so a 304, or a 302 without a Location, arrives here as
    // CURLE_OK and is turned into an error.
    long status = 0;
    api.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // A redirect that led nowhere is not the file.
    if (status >= 300) result = HresultFromHttpStatus(status);
  }
  // Flushed before EndDownloadData is reported, so a write error that shows up only now still
  // fails the download and the end is not announced.
  if (result == DownloadResult::Ok) {
    if (const uint32_t error = target.Flush()) result = HresultFromWin32(static_cast<int32_t>(error));
  }
  // A negative answer even at this last stage makes the result a failure.
  if (result == DownloadResult::Ok && !transfer.Report(BindStatus::EndDownloadData)) result = transfer.stopped;
  return result;
}

// Gives a text only for the missing library; for other results it returns false and leaves text
// untouched. The loaded check is needed because the same HRESULT can have another origin. If no
// download has run yet, this call makes the load attempt.
bool DownloadResultText(int32_t hresult, std::wstring& text) {
  const Curl& api = LoadCurl();
  if (hresult != kLibraryMissing || api.loaded) return false;
  text = L"Downloads need libcurl, which could not be loaded (install the libcurl4 package): " +
         ToWide(api.error);
  return true;
}

}  // namespace Tamlib::Platform
