// A "downloaddialog" element: the files to copy or download before use.
#pragma once
#include <memory>
#include <string>

class TiXmlElement;

namespace Brantlow {

class DownloadDialog {
 public:
  virtual ~DownloadDialog() = default;
  virtual void Load(const TiXmlElement* element);
  virtual std::wstring ToString(int indent) const;
};
using DownloadDialogPtr = std::shared_ptr<DownloadDialog>;

}  // namespace Brantlow
