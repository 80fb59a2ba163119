// Loads the configuration document (and the documents it references), keeps the
// configurations that fit this machine and runs each through the main dialog.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "config/configurations.h"

namespace Brantlow {

// The main dialog as the manager drives it (CBrantlowDlg; tests record instead).
class IMainDialog {
 public:
  virtual ~IMainDialog() = default;
  // Runs one configuration modally; true when the dialog ended with OK. lcid is
  // the number the components' language filters are tested against; has_next
  // tells whether another configuration follows this one.
  virtual bool RunConfiguration(const InstallConfigurationPtr& configuration, uint32_t lcid,
                                bool has_next) = 0;
  // Shows a reference's download dialog modally over the main dialog.
  virtual void RunDownloadDialog(const DownloadDialogPtr& dialog) = 0;
  // The process exit code once the run is over.
  virtual int ResultCode() const = 0;
};

class ConfigFileManager : public ConfigFiles {
 public:
  // Without a dialog the manager runs the configurations through CBrantlowDlg.
  explicit ConfigFileManager(std::unique_ptr<IMainDialog> main_dialog = nullptr);
  ~ConfigFileManager() override;

  // The main document, the version check, the language choice, the selection
  // and the references; throws when nothing fits.
  void LoadConfigurations();
  // Runs the kept configurations in order; returns the main dialog's result code.
  // (ToString, inherited, lists the kept configurations: what /DisplayConfig shows.)
  int Run();

  bool LoadMainConfigFile() override;
  bool OnVersionError(const std::wstring& version, const std::wstring& source) override;
  void OnDownloadReference(const ReferenceConfiguration& reference) override;
  bool OnRunConfiguration(const InstallConfigurationPtr& configuration) override;
  bool OnSelectLanguage() override;
  ConfigurationList ResolveReferences(uint32_t lcid, const ConfigurationList& list, int level) override;

 private:
  std::unique_ptr<IMainDialog> main_dialog_;
  uint32_t selection_lcid_ = 0;  // the LCID the configurations were chosen for
};

}  // namespace Brantlow
