// The process-wide objects the program's loader needs (log, session, UI
// level), made for the packer's check and plan. The log goes to a private
// folder of its own; everything the scope made is removed when it ends.
#pragma once
#include <memory>
#include <string>

namespace Tamlib {
class InstallerLog;
}

namespace Brantlow {
class InstallerSession;
struct InstallerUILevel;
}

namespace Brantlow::Pack {

class LoaderScope {
 public:
  LoaderScope();
  ~LoaderScope();
  LoaderScope(const LoaderScope&) = delete;
  LoaderScope& operator=(const LoaderScope&) = delete;

 private:
  std::wstring folder_;
  std::unique_ptr<Tamlib::InstallerLog> log_;
  std::unique_ptr<InstallerSession> session_;
  std::unique_ptr<InstallerUILevel> ui_level_;
};

}  // namespace Brantlow::Pack
