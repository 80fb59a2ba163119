// A "download" child of a download dialog: one file that must be at its
// destination, copied from a path or downloaded from a URL.
#pragma once
#include <memory>
#include <string>

#include "download/download_callback.h"

class TiXmlElement;

namespace Brantlow {

class DownloadFile {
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

  IDownloadCallback* callback = nullptr;  // not owned; set at transfer time
  std::wstring sourceurl;
  std::wstring sourcepath;
  std::wstring destinationpath;  // a folder
  std::wstring destinationfilename;
  std::wstring componentname;
  bool alwaysdownload = true;
};
using DownloadFilePtr = std::shared_ptr<DownloadFile>;

}  // namespace Brantlow
