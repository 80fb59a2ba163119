// URL downloads with urlmon's URLDownloadToFileW. The status callback passes the
// stages on and watches the HTTP status through IHttpNegotiate::OnResponse:
// urlmon answers S_OK for a 404 and saves the error page, which must count as
// a failure. urlmon.dll is loaded from the system directory at run time.
#include <windows.h>
#include <urlmon.h>

#include "tamlib/error.h"
#include "tamlib/platform/download_platform.h"
#include "tamlib/strings.h"
#include "tamlib/win32/system_library.h"

namespace Tamlib::Platform {

namespace {

using UrlDownloadToFileFn = HRESULT(WINAPI*)(IUnknown*, LPCWSTR, LPCWSTR, DWORD, IBindStatusCallback*);

// Lives on the stack of one transfer: AddRef and Release do not count.
class StatusCallback final : public IBindStatusCallback, public IHttpNegotiate {
 public:
  explicit StatusCallback(IDownloadProgress& progress) : progress_(progress) {}
  long http_status = 0;  // the last response's status; 0 when none was seen
  HRESULT stopped = S_OK;

  STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IBindStatusCallback))
      *object = static_cast<IBindStatusCallback*>(this);
    else if (IsEqualIID(riid, IID_IHttpNegotiate))
      *object = static_cast<IHttpNegotiate*>(this);
    else
      return E_NOINTERFACE;
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 0; }
  STDMETHODIMP_(ULONG) Release() override { return 0; }

  STDMETHODIMP OnStartBinding(DWORD, IBinding*) override { return E_NOTIMPL; }
  STDMETHODIMP GetPriority(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP OnLowResource(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP OnProgress(ULONG done, ULONG total, ULONG status, LPCWSTR text) override {
    HRESULT answer = progress_.OnProgress(done, total, status, text ? std::wstring(text) : std::wstring());
    if (FAILED(answer)) stopped = answer;
    return answer;
  }
  STDMETHODIMP OnStopBinding(HRESULT, LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP GetBindInfo(DWORD*, BINDINFO*) override { return E_NOTIMPL; }
  STDMETHODIMP OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  STDMETHODIMP OnObjectAvailable(REFIID, IUnknown*) override { return E_NOTIMPL; }

  STDMETHODIMP BeginningTransaction(LPCWSTR, LPCWSTR, DWORD, LPWSTR* additional) override {
    if (additional) *additional = nullptr;
    return S_OK;
  }
  STDMETHODIMP OnResponse(DWORD status, LPCWSTR, LPCWSTR, LPWSTR* additional) override {
    if (additional) *additional = nullptr;
    http_status = static_cast<long>(status);
    return S_OK;
  }

 private:
  IDownloadProgress& progress_;
};

// Loaded once and kept: urlmon leaves threads and timers behind a transfer, and
// unloading it under them crashes the process later.
HMODULE Urlmon() {
  static HMODULE module = LoadSystemLibrary(L"urlmon.dll");
  return module;
}

}  // namespace

int32_t DownloadToFile(const std::wstring& url, const std::wstring& file, IDownloadProgress& progress) {
  HMODULE urlmon = Urlmon();
  if (!urlmon) return HresultFromWin32(static_cast<int32_t>(GetLastError()));
  auto download = reinterpret_cast<UrlDownloadToFileFn>(
      reinterpret_cast<void*>(GetProcAddress(urlmon, "URLDownloadToFileW")));
  if (!download) return HresultFromWin32(static_cast<int32_t>(GetLastError()));
  // The worker thread has not met COM yet.
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  StatusCallback callback(progress);
  HRESULT result = download(nullptr, url.c_str(), file.c_str(), 0, &callback);
  if (FAILED(callback.stopped)) result = callback.stopped;
  if (SUCCEEDED(result) && callback.http_status >= 300) result = HresultFromHttpStatus(callback.http_status);
  if (SUCCEEDED(com)) CoUninitialize();
  return SUCCEEDED(result) ? 0 : result;
}

bool DownloadResultText(int32_t hresult, std::wstring& text) {
  HMODULE urlmon = Urlmon();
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
