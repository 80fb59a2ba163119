// A "download" child of a download dialog: one file that must be at its
// destination, copied from a path or downloaded from a URL. Both go through
// destination + ".tmp" and a move into place, so a failed transfer never leaves
// a partial file where the next run would take it for the finished one.
#pragma once
#include <memory>
#include <string>

#include "download/download_callback.h"
#include "tamlib/download.h"

class TiXmlElement;

namespace Brantlow {

class DownloadFile : public Tamlib::IDownloadProgress {
 public:
  virtual ~DownloadFile() = default;
  virtual void Load(const TiXmlElement* element);

  // The destination folder combined with the file name, or with the URL's last
  // segment when no name is configured.
  std::wstring GetDestination() const;
  // Copy when a source path exists and the destination does not (never with
  // always-download on).
  bool IsCopyRequired() const;
  // Download from the URL when always-download is on, or when the destination
  // is missing and no copy serves.
  bool IsDownloadRequired() const;

  // Copies, downloads or does nothing, as the decisions say; on the worker thread.
  void Transfer(IDownloadCallback* transfer_callback);
  // A copy never replaces an existing destination.
  void Copy();
  // Replaces the destination once the whole file has arrived (and, with a
  // sha256, matches it).
  void Download();

  // The URL download's status callback: stages to the callback, E_ABORT once
  // the user has cancelled.
  int32_t OnProgress(uint32_t done, uint32_t total, uint32_t status_code, const std::wstring& status_text) override;

  IDownloadCallback* callback = nullptr;  // not owned; set at transfer time
  std::wstring sourceurl;
  std::wstring sourcepath;
  std::wstring destinationpath;  // a folder
  std::wstring destinationfilename;
  std::wstring componentname;
  bool alwaysdownload = true;
  // Lowercase hex SHA-256 the file must have; empty: not verified.
  std::wstring sha256;

 private:
  // Checks the arrived file's digest against sha256; a mismatch throws.
  void Verify(const std::wstring& actual, const wchar_t* action) const;
};
using DownloadFilePtr = std::shared_ptr<DownloadFile>;

}  // namespace Brantlow
