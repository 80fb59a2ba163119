#include "fuzz_world.h"

#include <stdlib.h>

#include <fstream>
#include <system_error>

#include "tamlib/process_wide.h"
#include "tamlib/strings.h"

namespace fuzz {

namespace fs = std::filesystem;

World& World::Get() {
  static World world;
  return world;
}

World::World() {
  std::string base = (fs::temp_directory_path() / "brl-fuzz-XXXXXX").string();
  if (!mkdtemp(base.data())) abort();
  root_ = base;
  // Everything the code under test writes goes below the root: the run
  // folder, the default log, downloads of the temporary folder.
  setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
  fs::create_directories(root_ / "tmp");
  unsetenv("BRANTLOW_REGISTRY");
  unsetenv("BRANTLOW_MACHINE");
  ResetProcessWide();
}

void World::ResetProcessWide() {
  // Registered before the old ones go, so nothing ever sees a gap.
  command_line_ = std::make_unique<Brantlow::InstallerCommandLineInfo>();
  Tamlib::ProcessWide<Brantlow::InstallerCommandLineInfo>::Set(command_line_.get());
  launcher_ = std::make_unique<Brantlow::InstallerLauncher>();
  Tamlib::ProcessWide<Brantlow::InstallerLauncher>::Set(launcher_.get());
  ui_level_ = std::make_unique<Brantlow::InstallerUILevel>();
  ui_level_->override_level = Brantlow::UiLevelSilent;  // no input ever opens a window
  Tamlib::ProcessWide<Brantlow::InstallerUILevel>::Set(ui_level_.get());
  session_ = std::make_unique<Brantlow::InstallerSession>();
  Tamlib::ProcessWide<Brantlow::InstallerSession>::Set(session_.get());
  if (!log_) {
    log_ = std::make_unique<Tamlib::InstallerLog>();
    log_->SetLogFile(Tamlib::ToWide((root_ / "fuzz.log").string()));
    Tamlib::ProcessWide<Tamlib::InstallerLog>::Set(log_.get());
  }
}

fs::path World::FreshFolder(const std::string& name) {
  fs::path folder = root_ / name;
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  fs::create_directories(folder);
  return folder;
}

std::wstring World::WriteInput(const uint8_t* data, size_t size, const std::string& name) {
  fs::path path = FreshFolder("input") / name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return Tamlib::ToWide(path.string());
}

}  // namespace fuzz
