#include "tools/loader_scope.h"

#include "base/session.h"
#include "base/values.h"
#include "tamlib/files.h"
#include "tamlib/guid.h"
#include "tamlib/log.h"
#include "tamlib/process_wide.h"

namespace Brantlow::Pack {

LoaderScope::LoaderScope()
    : log_(std::make_unique<Tamlib::InstallerLog>()),
      session_(std::make_unique<InstallerSession>()),
      ui_level_(std::make_unique<InstallerUILevel>()) {
  const std::wstring folder =
      Tamlib::DirectoryCombine(Tamlib::TemporaryDirectory(), L"brantlow-pack-" + Tamlib::NewGuidText());
  Tamlib::DirectoryCreate(folder);
  folder_ = folder;
  log_->SetLogFile(Tamlib::DirectoryCombine(folder_, L"loader.log"));
  Tamlib::ProcessWide<Tamlib::InstallerLog>::Set(log_.get());
  Tamlib::ProcessWide<InstallerSession>::Set(session_.get());
  Tamlib::ProcessWide<InstallerUILevel>::Set(ui_level_.get());
}

LoaderScope::~LoaderScope() {
  Tamlib::ProcessWide<InstallerUILevel>::Set(nullptr);
  Tamlib::ProcessWide<InstallerSession>::Set(nullptr);
  Tamlib::ProcessWide<Tamlib::InstallerLog>::Set(nullptr);
  // #CABPATH without a cab_path made the run's temporary folder.
  const std::wstring temporary = session_->TempDirectoryIfCreated();
  log_.reset();  // closes the log before its folder goes
  try {
    if (!temporary.empty())
      Tamlib::DirectoryDelete(temporary, Tamlib::DeleteFiles | Tamlib::DeleteSubdirectories | Tamlib::DeleteSelf);
    Tamlib::DirectoryDelete(folder_, Tamlib::DeleteFiles | Tamlib::DeleteSubdirectories | Tamlib::DeleteSelf);
  } catch (const std::exception&) {
  }
}

}  // namespace Brantlow::Pack
