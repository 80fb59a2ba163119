// URL downloads on Windows with WinINet, keeping URLDownloadToFileW's contract
// (stages and byte counts to the progress callback, an HRESULT) while the body
// goes through the transfer's own file. urlmon writes a file it opens itself
// and has no limit for redirects, a stalled server or a cut-off body; here
// redirects are followed by hand, at most ten, the receive time-out is the
// stall time, and fewer bytes than the Content-Length fail. wininet.dll (and
// urlmon.dll, for its message texts) is loaded from the system directory at
// run time.
#include <windows.h>
#include <wininet.h>

#include <cwchar>
#include <memory>

#include "tamlib/download_target.h"
#include "tamlib/error.h"
#include "tamlib/platform/download_platform.h"
#include "tamlib/strings.h"
#include "tamlib/win32/system_library.h"

namespace Tamlib::Platform {

namespace {

constexpr int kMaxRedirects = 10;
constexpr DWORD kConnectTimeoutMilliseconds = 60000;
constexpr DWORD kBufferBytes = 256 * 1024;

// The WinINet calls used, looked up once and kept: WinINet leaves threads
// behind a transfer, and unloading it under them crashes the process later.
struct Wininet {
  decltype(&InternetOpenW) open = nullptr;
  decltype(&InternetOpenUrlW) open_url = nullptr;
  decltype(&InternetSetOptionW) set_option = nullptr;
  decltype(&HttpQueryInfoW) query_info = nullptr;
  decltype(&InternetReadFile) read = nullptr;
  decltype(&InternetCombineUrlW) combine = nullptr;
  decltype(&InternetCloseHandle) close = nullptr;
  DWORD error = 0;  // why it did not load
};

template <typename Fn>
bool Find(HMODULE module, const char* name, Fn& fn) {
  fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return fn != nullptr;
}

const Wininet& LoadWininet() {
  static const Wininet api = [] {
    Wininet loaded;
    HMODULE module = LoadSystemLibrary(L"wininet.dll");
    if (!module || !(Find(module, "InternetOpenW", loaded.open) && Find(module, "InternetOpenUrlW", loaded.open_url) &&
                     Find(module, "InternetSetOptionW", loaded.set_option) &&
                     Find(module, "HttpQueryInfoW", loaded.query_info) &&
                     Find(module, "InternetReadFile", loaded.read) &&
                     Find(module, "InternetCombineUrlW", loaded.combine) &&
                     Find(module, "InternetCloseHandle", loaded.close)))
      loaded.error = GetLastError() ? GetLastError() : ERROR_PROC_NOT_FOUND;
    return loaded;
  }();
  return api;
}

class Handle {
 public:
  Handle(const Wininet& api, HINTERNET handle) : api_(api), handle_(handle) {}
  ~Handle() {
    if (handle_) api_.close(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HINTERNET get() const { return handle_; }

 private:
  const Wininet& api_;
  HINTERNET handle_;
};

int32_t FromWininet(DWORD error) {
  switch (error) {
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return DownloadResult::OutOfMemory;
    case ERROR_INTERNET_INVALID_URL:
      return DownloadResult::InvalidUrl;
    case ERROR_INTERNET_UNRECOGNIZED_SCHEME:
      return DownloadResult::UnknownProtocol;
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
      return DownloadResult::ResourceNotFound;
    case ERROR_INTERNET_CANNOT_CONNECT:
      return DownloadResult::CannotConnect;
    case ERROR_INTERNET_TIMEOUT:
      return DownloadResult::ConnectionTimeout;
    case ERROR_INTERNET_OPERATION_CANCELLED:
      return DownloadResult::Abort;
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
    case ERROR_INTERNET_INVALID_CA:
    case ERROR_INTERNET_SEC_INVALID_CERT:
    case ERROR_INTERNET_SEC_CERT_REVOKED:
    case ERROR_INTERNET_SEC_CERT_REV_FAILED:
    case ERROR_INTERNET_SEC_CERT_ERRORS:
      return DownloadResult::InvalidCertificate;
    case ERROR_INTERNET_SECURITY_CHANNEL_ERROR:
      return DownloadResult::SecurityProblem;
    default:
      return DownloadResult::DownloadFailure;
  }
}

// A header as text; empty when the answer has none.
std::wstring Header(const Wininet& api, HINTERNET request, DWORD which) {
  std::wstring value(256, L'\0');
  for (;;) {
    DWORD size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (api.query_info(request, which, value.data(), &size, nullptr)) {
      value.resize(size / sizeof(wchar_t));
      return value;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
    value.resize(size / sizeof(wchar_t) + 1);
  }
}

bool IsRedirect(long status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

struct Transfer {
  IDownloadProgress& progress;
  int32_t stopped = 0;
  uint32_t done = 0, total = 0;

  bool Report(uint32_t status) {
    const int32_t answer = progress.OnProgress(done, total, status, std::wstring());
    if (answer < 0) stopped = answer;
    return answer >= 0;
  }
};

uint32_t Count(uint64_t value) { return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(value); }

// Sends the request, following redirects; answers the request of the final
// answer in `request`, or a failure.
int32_t Request(const Wininet& api, HINTERNET session, std::wstring url, std::unique_ptr<Handle>& request,
                Transfer& transfer) {
  const DWORD flags = INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                      INTERNET_FLAG_PRAGMA_NOCACHE | INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_COOKIES |
                      INTERNET_FLAG_KEEP_CONNECTION;
  for (int redirects = 0;; ++redirects) {
    if (!transfer.Report(BindStatus::SendingRequest)) return transfer.stopped;
    request = std::make_unique<Handle>(api, api.open_url(session, url.c_str(), nullptr, 0, flags, 0));
    if (!request->get()) return FromWininet(GetLastError());
    const long status = std::wcstol(Header(api, request->get(), HTTP_QUERY_STATUS_CODE).c_str(), nullptr, 10);
    if (status >= 400) return HresultFromHttpStatus(status);
    if (!IsRedirect(status)) return status >= 300 ? HresultFromHttpStatus(status) : DownloadResult::Ok;
    const std::wstring location = Header(api, request->get(), HTTP_QUERY_LOCATION);
    // A redirect that leads nowhere is not the file.
    if (location.empty()) return HresultFromHttpStatus(status);
    if (redirects == kMaxRedirects) return DownloadResult::RedirectFailed;
    std::wstring next(2048, L'\0');
    DWORD size = static_cast<DWORD>(next.size());
    if (!api.combine(url.c_str(), location.c_str(), next.data(), &size, ICU_NO_ENCODE))
      return DownloadResult::RedirectFailed;
    next.resize(size);
    if (!IsDownloadUrl(next)) return DownloadResult::UnknownProtocol;
    url = next;
  }
}

}  // namespace

int32_t DownloadToFile(const std::wstring& url, DownloadTarget& target, IDownloadProgress& progress) {
  const Wininet& api = LoadWininet();
  if (api.error) return HresultFromWin32(static_cast<int32_t>(api.error));
  Transfer transfer{progress};
  if (!transfer.Report(BindStatus::Connecting)) return transfer.stopped;
  Handle session(api, api.open(L"Brantlow", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
  if (!session.get()) return FromWininet(GetLastError());
  DWORD connect = kConnectTimeoutMilliseconds, stall = DownloadStallMilliseconds();
  api.set_option(session.get(), INTERNET_OPTION_CONNECT_TIMEOUT, &connect, sizeof connect);
  api.set_option(session.get(), INTERNET_OPTION_SEND_TIMEOUT, &stall, sizeof stall);
  api.set_option(session.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, &stall, sizeof stall);

  std::unique_ptr<Handle> request;
  int32_t result = Request(api, session.get(), url, request, transfer);
  if (result < 0) return result;

  const std::wstring length = Header(api, request->get(), HTTP_QUERY_CONTENT_LENGTH);
  const bool announced = !length.empty();
  const uint64_t expected = announced ? std::wcstoull(length.c_str(), nullptr, 10) : 0;
  transfer.total = Count(expected);
  if (!transfer.Report(BindStatus::BeginDownloadData)) return transfer.stopped;
  auto buffer = std::make_unique<unsigned char[]>(kBufferBytes);
  uint64_t received = 0;
  for (;;) {
    DWORD read = 0;
    if (!api.read(request->get(), buffer.get(), kBufferBytes, &read)) return FromWininet(GetLastError());
    if (read == 0) break;
    if (const uint32_t error = target.Write(buffer.get(), read)) return HresultFromWin32(static_cast<int32_t>(error));
    received += read;
    transfer.done = Count(received);
    if (!transfer.Report(BindStatus::DownloadingData)) return transfer.stopped;
  }
  // A connection closed early ends the body like a complete one.
  if (announced && received != expected) return DownloadResult::DownloadFailure;
  if (const uint32_t error = target.Flush()) return HresultFromWin32(static_cast<int32_t>(error));
  if (!transfer.Report(BindStatus::EndDownloadData)) return transfer.stopped;
  return DownloadResult::Ok;
}

bool DownloadResultText(int32_t hresult, std::wstring& text) {
  // urlmon.dll holds the texts of the 0x800C.... results.
  static HMODULE urlmon = LoadSystemLibrary(L"urlmon.dll");
  wchar_t* buffer = nullptr;
  const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                      (urlmon ? FORMAT_MESSAGE_FROM_HMODULE : 0);
  DWORD length = FormatMessageW(flags, urlmon, static_cast<DWORD>(hresult), 0, reinterpret_cast<wchar_t*>(&buffer),
                                0, nullptr);
  if (length && buffer) text = Trim(std::wstring(buffer, length));
  if (buffer) LocalFree(buffer);
  return !text.empty();
}

}  // namespace Tamlib::Platform
