// What every fuzz target shares: a scratch folder of its own that stands in
// for the temporary folder, the process-wide objects the code under test
// reaches (log, session, UI level, command line, launcher), and a way to hand
// an input to code that reads files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "app/command_line_info.h"
#include "base/session.h"
#include "base/values.h"
#include "tamlib/log.h"

namespace fuzz {

class World {
 public:
  // Made once per process, in LLVMFuzzerInitialize.
  static World& Get();

  const std::filesystem::path& root() const { return root_; }
  // The input as a file of that name in a fresh folder under the root; the
  // folder of the previous input is removed first.
  std::wstring WriteInput(const uint8_t* data, size_t size, const std::string& name);
  // A fresh, empty folder for the code under test to write into.
  std::filesystem::path FreshFolder(const std::string& name);
  // Objects the previous input changed, made anew.
  void ResetProcessWide();

 private:
  World();
  std::filesystem::path root_;
  std::unique_ptr<Brantlow::InstallerCommandLineInfo> command_line_;
  std::unique_ptr<Brantlow::InstallerLauncher> launcher_;
  std::unique_ptr<Tamlib::InstallerLog> log_;
  std::unique_ptr<Brantlow::InstallerSession> session_;
  std::unique_ptr<Brantlow::InstallerUILevel> ui_level_;
};

}  // namespace fuzz
