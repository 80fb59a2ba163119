// A "downloaddialog" element: the files to copy or download before a component
// runs or a reference is followed, and the texts of its progress window. The
// transfer itself is worker-thread work, started by the progress window.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "base/thread_component.h"
#include "download/download_callback.h"
#include "download/download_file.h"

class TiXmlElement;

namespace Brantlow {

class DownloadDialog : public ThreadComponent {
 public:
  DownloadDialog() = default;
  // The worker uses the file list, so it must end before the list goes.
  ~DownloadDialog() override;
  // At least one "download" child is required.
  virtual void Load(const TiXmlElement* element);
  // Whether any file needs a download (a pending copy alone does not): the
  // progress window then waits for its Start button. Logs each file's answer.
  bool IsDownloadRequired() const;
  // One line per file: indent + 1 blanks and the file's component name.
  virtual std::wstring ToString(int indent) const;
  // Every file in turn: 0 when all were handled, -2 when cancelled before a
  // file; a failing file is reported to the callback and raised again.
  int32_t ExecOnThread() override;

  IDownloadCallback* callback = nullptr;  // not owned; set by the progress window
  std::wstring dialog_caption;
  std::wstring dialog_message;
  std::wstring dialog_message_downloading;
  std::wstring dialog_message_connecting;
  std::wstring dialog_message_sendingrequest;
  std::wstring buttonstart_caption;
  std::wstring buttoncancel_caption;
  std::vector<DownloadFilePtr> downloadfiles;
  bool autostartdownload = false;
};
using DownloadDialogPtr = std::shared_ptr<DownloadDialog>;

}  // namespace Brantlow
