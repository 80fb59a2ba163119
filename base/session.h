// The run's state that variables read: temporary folder, run GUID, chosen
// language, payload folder and component arguments.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "base/run_writes.h"

namespace Brantlow {

class InstallerSession {
 public:
  InstallerSession();  // takes a new run GUID
  // Removes the run's own temporary folder when it is empty: a run that made
  // it and never used it leaves nothing behind.
  ~InstallerSession();
  InstallerSession(const InstallerSession&) = delete;
  InstallerSession& operator=(const InstallerSession&) = delete;

  void NewGuid();  // new run GUID, logged as "CreateGuid: " + guid
  // Creates the folder (temporary directory + run GUID) on first use, as a
  // new folder open to the running user only; one that exists already fails.
  std::wstring GetTempDirectory();
  // The folder if it was made, else empty; never creates it.
  const std::wstring& TempDirectoryIfCreated() const { return temp_directory; }

  std::wstring temp_directory;
  std::wstring guid;
  int32_t lcid = 0;
  std::wstring cab_path;
  std::map<std::wstring, std::wstring> component_args;
  RunWrites writes;  // what the extractions wrote, for the clean-up
};
InstallerSession& Session();  // the process-wide session

}  // namespace Brantlow
