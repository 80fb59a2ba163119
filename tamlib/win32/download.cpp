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

#include <chrono>
#include <condition_variable>
#include <cwchar>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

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
  decltype(&InternetQueryDataAvailable) available = nullptr;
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
                     Find(module, "InternetQueryDataAvailable", loaded.available) &&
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

uint32_t Count(uint64_t value) { return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(value); }

// Sends the request, following redirects; answers the request of the final
// answer in `request`, or a failure.
int32_t Request(const Wininet& api, HINTERNET session, std::wstring url, std::unique_ptr<Handle>& request) {
  const DWORD flags = INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                      INTERNET_FLAG_PRAGMA_NOCACHE | INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_COOKIES |
                      INTERNET_FLAG_KEEP_CONNECTION;
  for (int redirects = 0;; ++redirects) {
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

// What the receiving thread hands to the transfer. WinINet's calls block
// (under Wine a silent server blocks them without end, whatever the
// time-outs), so they run on a thread of their own and the transfer waits
// for it with the stall time-out and the cancel in view; a transfer that
// gives up leaves the thread to end by itself.
struct Channel {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::vector<unsigned char>> pieces;
  bool answered = false;  // the headers of the final answer are in
  bool has_length = false;
  uint64_t announced = 0;  // Content-Length, when there was one
  bool finished = false;
  int32_t result = 0;
  bool abandoned = false;  // the transfer has given up: stop receiving
};

constexpr size_t kQueuedPieces = 4;

void Receive(std::shared_ptr<Channel> channel, std::wstring url, DWORD stall) {
  const Wininet& api = LoadWininet();
  auto finish = [&](int32_t result) {
    std::lock_guard<std::mutex> lock(channel->mutex);
    channel->finished = true;
    channel->result = result;
    channel->changed.notify_all();
  };
  Handle session(api, api.open(L"Brantlow", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
  if (!session.get()) return finish(FromWininet(GetLastError()));
  DWORD connect = kConnectTimeoutMilliseconds;
  api.set_option(session.get(), INTERNET_OPTION_CONNECT_TIMEOUT, &connect, sizeof connect);
  api.set_option(session.get(), INTERNET_OPTION_SEND_TIMEOUT, &stall, sizeof stall);
  api.set_option(session.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, &stall, sizeof stall);
  std::unique_ptr<Handle> request;
  if (const int32_t result = Request(api, session.get(), url, request)) return finish(result);
  const std::wstring length = Header(api, request->get(), HTTP_QUERY_CONTENT_LENGTH);
  {
    std::lock_guard<std::mutex> lock(channel->mutex);
    channel->answered = true;
    channel->has_length = !length.empty();
    channel->announced = channel->has_length ? std::wcstoull(length.c_str(), nullptr, 10) : 0;
    channel->changed.notify_all();
  }
  for (;;) {
    // What has arrived, so that a slow body is reported as it comes.
    DWORD available = 0, read = 0;
    if (!api.available(request->get(), &available, 0, 0)) return finish(FromWininet(GetLastError()));
    if (available == 0) return finish(DownloadResult::Ok);
    std::vector<unsigned char> piece(available < kBufferBytes ? available : kBufferBytes);
    if (!api.read(request->get(), piece.data(), static_cast<DWORD>(piece.size()), &read))
      return finish(FromWininet(GetLastError()));
    if (read == 0) return finish(DownloadResult::Ok);
    piece.resize(read);
    std::unique_lock<std::mutex> lock(channel->mutex);
    channel->changed.wait(lock, [&] { return channel->abandoned || channel->pieces.size() < kQueuedPieces; });
    if (channel->abandoned) return;
    channel->pieces.push_back(std::move(piece));
    channel->changed.notify_all();
  }
}

}  // namespace

int32_t DownloadToFile(const std::wstring& url, DownloadTarget& target, IDownloadProgress& progress) {
  const Wininet& api = LoadWininet();
  if (api.error) return HresultFromWin32(static_cast<int32_t>(api.error));
  uint32_t done = 0, total = 0;
  int32_t stopped = 0;
  auto report = [&](uint32_t status) {
    const int32_t answer = progress.OnProgress(done, total, status, std::wstring());
    if (answer < 0) stopped = answer;
    return answer >= 0;
  };
  if (!report(BindStatus::Connecting) || !report(BindStatus::SendingRequest)) return stopped;

  const DWORD stall = DownloadStallMilliseconds();
  auto channel = std::make_shared<Channel>();
  std::thread(Receive, channel, url, stall).detach();
  struct GiveUp {
    Channel& channel;
    ~GiveUp() {
      std::lock_guard<std::mutex> lock(channel.mutex);
      channel.abandoned = true;
      channel.changed.notify_all();
    }
  } give_up{*channel};

  using Clock = std::chrono::steady_clock;
  Clock::time_point last_byte = Clock::now();
  bool began = false;
  uint64_t received = 0;
  for (;;) {
    std::deque<std::vector<unsigned char>> pieces;
    bool answered = false, finished = false, has_length = false;
    uint64_t announced = 0;
    int32_t result = 0;
    {
      std::unique_lock<std::mutex> lock(channel->mutex);
      // A quarter second at most, so that a cancel is seen while nothing comes.
      channel->changed.wait_for(lock, std::chrono::milliseconds(250), [&] {
        return !channel->pieces.empty() || channel->finished || (channel->answered && !began);
      });
      pieces.swap(channel->pieces);
      channel->changed.notify_all();
      answered = channel->answered;
      finished = channel->finished;
      result = channel->result;
      has_length = channel->has_length;
      announced = channel->announced;
    }
    if (answered && !began) {
      began = true;
      total = Count(announced);
      if (!report(BindStatus::BeginDownloadData)) return stopped;
    }
    for (const std::vector<unsigned char>& piece : pieces) {
      if (const uint32_t error = target.Write(piece.data(), piece.size()))
        return HresultFromWin32(static_cast<int32_t>(error));
      received += piece.size();
      done = Count(received);
      last_byte = Clock::now();
      if (!report(BindStatus::DownloadingData)) return stopped;
    }
    if (finished && pieces.empty()) {
      if (result < 0) return result;
      // A connection closed early ends the body like a complete one.
      if (has_length && received != announced) return DownloadResult::DownloadFailure;
      break;
    }
    if (pieces.empty() && !finished) {
      if (Clock::now() - last_byte >= std::chrono::milliseconds(stall)) return DownloadResult::ConnectionTimeout;
      if (!report(BindStatus::None)) return stopped;
    }
  }
  if (const uint32_t error = target.Flush()) return HresultFromWin32(static_cast<int32_t>(error));
  if (!report(BindStatus::EndDownloadData)) return stopped;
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
