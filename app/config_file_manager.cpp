// Placeholder until the document loader lands: loads nothing, runs nothing.
#include "app/config_file_manager.h"

namespace Brantlow {

ConfigFileManager::ConfigFileManager() = default;
ConfigFileManager::~ConfigFileManager() = default;
void ConfigFileManager::LoadConfigurations() {}
std::wstring ConfigFileManager::ToString() const { return {}; }
int ConfigFileManager::Run() { return 0; }

}  // namespace Brantlow
