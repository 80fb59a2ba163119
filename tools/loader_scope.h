// The program's own loader, run by the packer's check and plan: the
// process-wide objects it needs (log, session, UI level), with the log in a
// private folder of its own; everything the scope made is removed when it ends.
#pragma once
#include <memory>
#include <string>

class TiXmlDocument;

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

// Loads a parsed document as the program does, on this machine; answers why
// loading stops, or empty. Registry references become their default (or
// nothing): the machine they are meant for is not this one.
std::wstring LoaderFailure(const TiXmlDocument& parsed);

}  // namespace Brantlow::Pack
