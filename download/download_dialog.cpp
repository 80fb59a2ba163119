/*
 * Reads a list of files and the window texts from an element, tells whether any file needs a URL
 * download, and handles the files one after another on a worker thread. Load must come first,
 * since the other methods walk the list it fills. Whether a file is copied, downloaded or left
 * alone is decided by the DownloadFile itself. Progress and the outcome go back through the
 * callback pointer, which may be null.
 */
#include "download/download_dialog.h"

#include <tinyxml.h>

#include "base/element_text.h"
#include "base/values.h"
#include "tamlib/error.h"
#include "tamlib/files.h"
#include "tamlib/log.h"

namespace Brantlow {

// The join belongs in this body: the members are destroyed right after it, and a base class
// destructor would run only once the list is gone.
DownloadDialog::~DownloadDialog() { JoinQuietly(); }

void DownloadDialog::Load(const TiXmlElement* element) {
  ExpectElement(element, "downloaddialog");
  dialog_caption = GetExpandedAttribute(element, "dialog_caption");
  dialog_message = GetExpandedAttribute(element, "dialog_message");
  dialog_message_downloading = GetExpandedAttribute(element, "dialog_message_downloading");
  dialog_message_connecting = GetExpandedAttribute(element, "dialog_message_connecting");
  dialog_message_sendingrequest = GetExpandedAttribute(element, "dialog_message_sendingrequest");
  buttonstart_caption = GetExpandedAttribute(element, "buttonstart_caption");
  buttoncancel_caption = GetExpandedAttribute(element, "buttoncancel_caption");
  autostartdownload = ParseBool(GetAttribute(element, "autostartdownload"), false);
  // Files are appended and the list is not cleared, so a second Load on the same object would add
  // to the first one's files.
  for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
    auto file = std::make_shared<DownloadFile>();
    file->Load(child);
    downloadfiles.push_back(file);
  }
  if (downloadfiles.empty())
    throw Tamlib::Error(L"Invalid  Download dialog '" + dialog_caption + L"', requires at least one download file.");
  Tamlib::Log().Write(L"Loaded 'download' configuration '" + dialog_caption + L"' with " +
                      std::to_wstring(downloadfiles.size()) + L" file(s)");
}

bool DownloadDialog::IsDownloadRequired() const {
  for (const DownloadFilePtr& file : downloadfiles) {
    const std::wstring destination = file->GetDestination();
    const bool required = file->IsDownloadRequired();
    Tamlib::Log().Write(L"Destination '" + destination + L"', exists=" +
                        (Tamlib::FileExists(destination) ? L"True" : L"False") +
                        L", download=" + (required ? L"True" : L"False"));
    // Files after the first one that needs a download are neither asked nor logged.
    if (required) return true;
  }
  return false;
}

int32_t DownloadDialog::ExecOnThread() {
  try {
    for (const DownloadFilePtr& file : downloadfiles) {
      // Asked before each file, so files already finished stay in place; a cancel during a URL
      // download is noticed in DownloadFile::OnProgress. DownloadComplete is not called on this
      // way out.
      if (callback && callback->IsDownloadCancelled()) return -2;
      file->Transfer(callback);
    }
    // Still inside the try: an exception from here would reach DownloadError as well.
    if (callback) callback->DownloadComplete();
    return 0;
  } catch (const std::exception& e) {
    const std::wstring message = Tamlib::MessageOf(e);
    Tamlib::Log().Write(L"The following error was caught in DownloadDialog::ExecOnThread(): " + message);
    if (callback) callback->DownloadError(message);
    throw;
  } catch (...) {
    Tamlib::Log().Write(L"An unknown error was caught in DownloadDialog::ExecOnThread()");
    return 0;
  }
}

std::wstring DownloadDialog::ToString(int indent) const {
  std::wstring text;
  for (const DownloadFilePtr& file : downloadfiles)
    text += std::wstring(indent + 1, L' ') + file->componentname + L"\n";
  return text;
}

}  // namespace Brantlow
