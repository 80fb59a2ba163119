/*
 * Holds the state of one run and manages its temporary folder. The constructor draws the GUID that
 * names the folder, GetTempDirectory creates it on first use, and the destructor removes it if
 * empty.
 */
#include "base/session.h"

#include "tamlib/error.h"
#include "tamlib/files.h"
#include "tamlib/guid.h"
#include "tamlib/log.h"
#include "tamlib/process.h"
#include "tamlib/process_wide.h"
#include "tamlib/strings.h"

namespace Brantlow {

InstallerSession::InstallerSession() : guid(Tamlib::NewGuidText()) {}

InstallerSession::~InstallerSession() {
  if (temp_directory.empty()) return;
  // An exception leaving a destructor would end the program, so failures stop here.
  try {
    Tamlib::DirectoryDelete(temp_directory, Tamlib::DeleteSelf);
  } catch (...) {
    // Leaving an empty folder behind is no failure of the run.
  }
}

void InstallerSession::NewGuid() {
  guid = Tamlib::NewGuidText();
  Tamlib::Log().Write(L"CreateGuid: " + guid);
}

std::wstring InstallerSession::GetTempDirectory() {
  // The path is kept after the first call, so a later NewGuid does not move the folder.
  if (temp_directory.empty()) {
    std::wstring path = Tamlib::DirectoryCombine(Tamlib::TemporaryDirectory(), guid);
    Tamlib::DirectoryCreate(Tamlib::PathGetDirectory(path));
    Tamlib::DirectoryCreatePrivate(path);
    temp_directory = path;  // only once the folder really exists
  }
  return temp_directory;
}

InstallerSession& Session() { return Tamlib::ProcessWide<InstallerSession>::Get(); }

}  // namespace Brantlow
