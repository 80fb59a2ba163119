// The run's state that variables read: temporary folder, run GUID, chosen
// language, payload folder and component arguments.
#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace Brantlow {

class InstallerSession {
 public:
  InstallerSession();  // takes a new run GUID

  void NewGuid();  // new run GUID, logged as "CreateGuid: " + guid
  // Creates the folder (temporary directory + run GUID) on first use.
  std::wstring GetTempDirectory();
  // The folder if it was made, else empty; never creates it.
  const std::wstring& TempDirectoryIfCreated() const { return temp_directory; }

  std::wstring temp_directory;
  std::wstring guid;
  int32_t lcid = 0;
  std::wstring cab_path;
  std::map<std::wstring, std::wstring> component_args;
};
InstallerSession& Session();  // the process-wide session

}  // namespace Brantlow
