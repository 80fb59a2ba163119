// Loads the configuration document (and the documents it references), keeps the
// configurations that fit this machine and runs each through the main dialog.
#pragma once
#include <string>

namespace Brantlow {

class ConfigFileManager {
 public:
  ConfigFileManager();
  ~ConfigFileManager();
  void LoadConfigurations();
  std::wstring ToString() const;
  int Run();  // the install run's exit code
};

}  // namespace Brantlow
