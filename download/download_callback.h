// What a transfer reports to its progress window. Called on the worker thread,
// so an implementation hands what it receives over to its own thread.
#pragma once
#include <cstdint>
#include <string>

namespace Brantlow {

class IDownloadCallback {
 public:
  virtual ~IDownloadCallback() = default;
  virtual void Connecting() = 0;
  virtual void SendingRequest() = 0;
  virtual void DownloadStatus(uint32_t done, uint32_t total, const std::wstring& text) = 0;
  virtual void DownloadComplete() = 0;
  virtual void DownloadError(const std::wstring& message) = 0;
  virtual bool IsDownloadCancelled() const = 0;  // readable from any thread
  virtual void DownloadCancel() = 0;
};

}  // namespace Brantlow
