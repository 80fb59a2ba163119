/*
 * Turns the configuration document into a list of configurations to run, then runs them one after
 * another through the main dialog. LoadConfigurations has to come before Run: it loads the main
 * document, checks its version, settles the language and fills the inherited configurations list,
 * which Run walks. The language travels through the session: OnSelectLanguage reports only whether
 * a choice was made, and the number is then read from Session().lcid. Problems during loading are
 * thrown, while a dialog that does not end with OK merely stops the run.
 */
#include "app/config_file_manager.h"

#include "app/brantlow_dlg.h"
#include "app/command_line_info.h"
#include "app/language_selector.h"
#include "base/session.h"
#include "config/config_file.h"
#include "tamlib/error.h"
#include "tamlib/files.h"
#include "tamlib/log.h"
#include "tamlib/strings.h"
#include "ui/message_box.h"

namespace Brantlow {

ConfigFileManager::ConfigFileManager(std::unique_ptr<IMainDialog> main_dialog)
    : main_dialog_(main_dialog ? std::move(main_dialog) : std::make_unique<CBrantlowDlg>()) {}

ConfigFileManager::~ConfigFileManager() = default;

// The command line's file wins over the embedded resource. A file named there but absent is an
// error, not a reason to try the next source. False means neither was given, and
// LoadConfigurations then turns to configuration.xml in the module's directory.
bool ConfigFileManager::LoadMainConfigFile() {
  const std::wstring& path = CommandLineInfo().config_file;
  if (!path.empty()) {
    if (!Tamlib::FileExists(path)) throw Tamlib::Error(L"Missing '" + path + L"'");
    MainConfigFile().LoadFile(path);
    return true;
  }
  if (Tamlib::ResourceExists(L"CUSTOM", L"RES_CONFIGURATION")) {
    MainConfigFile().LoadResource(L"CUSTOM", nullptr, L"RES_CONFIGURATION");
    return true;
  }
  return false;
}

// True rejects the document: any answer but Yes makes LoadConfigurations throw, while Yes lets it
// go on with the mismatched version.
bool ConfigFileManager::OnVersionError(const std::wstring& version, const std::wstring& source) {
  std::wstring question = Tamlib::FormatString(
      L"Configuration %ls version %ls does not match bootstrapper version.\r\n"
      L"Open and re-save configuration.xml with editor version %ls.\r\nContinue with installation?",
      source.c_str(), version.c_str(), kBootstrapperVersion);
  return UiMessageBox(question, MbYesNo | MbIconQuestion, IdYes) != IdYes;
}

void ConfigFileManager::OnDownloadReference(const ReferenceConfiguration& reference) {
  Tamlib::Log().Write(L"Downloading reference configuration to '" + reference.filename + L"'");
  // Whatever the dialog's outcome, loading the file follows and reports what is missing.
  if (reference.download_dialog) main_dialog_->RunDownloadDialog(reference.download_dialog);
}

bool ConfigFileManager::OnRunConfiguration(const InstallConfigurationPtr& configuration) {
  // Compares pointers with the last kept entry: for A, B, C the dialog gets true, true, false.
  // With nothing kept there is no last entry to compare with, so the answer is true.
  bool has_next = configurations.empty() || configurations.back() != configuration;
  return main_dialog_->RunConfiguration(configuration, selection_lcid_, has_next);
}

bool ConfigFileManager::OnSelectLanguage() {
  const ConfigFile& main = MainConfigFile();
  LanguageSelectionRequest request;
  request.display_config = CommandLineInfo().display_config;
  request.show_language_selector = main.show_language_selector;
  request.title = main.language_selector_title;
  request.ok_text = main.language_selector_ok;
  request.cancel_text = main.language_selector_cancel;
  // All of the document's configurations go in, not just the supported ones, because the language
  // is chosen before GetSupportedConfigurations filters the list.
  for (const ConfigurationPtr& configuration : main.configurations)
    request.choices.push_back({configuration->GetLanguage(), configuration->language_id, configuration->type});
  return SelectLanguage(request);
}

ConfigurationList ConfigFileManager::ResolveReferences(uint32_t lcid, const ConfigurationList& list, int level) {
  // A listing shows the main document's fitting configurations as they are,
  // references unfollowed.
  if (CommandLineInfo().display_config) return list;
  return ConfigFiles::ResolveReferences(lcid, list, level);
}

void ConfigFileManager::LoadConfigurations() {
  ConfigFile& main = MainConfigFile();
  if (!LoadMainConfigFile()) {
    std::wstring path = Tamlib::DirectoryCombine(Tamlib::ModuleDirectory(), L"configuration.xml");
    if (!Tamlib::FileExists(path)) throw Tamlib::Error(L"Missing '" + path + L"'");
    main.LoadFile(path);
  }

  const std::wstring& version = main.schema.version;
  // Equal versions skip the question altogether. With differing ones the user's consent lets
  // loading continue, so the code below can meet a document of another version.
  if (version != kBootstrapperVersion && OnVersionError(version, main.Source()))
    throw Tamlib::Error(L"Configuration version in '" + main.Source() + L"' " + version +
                        L" does not match bootstrapper version " + kBootstrapperVersion);

  // 0 stands for "no language chosen" and stays so when the selector is not offered. A cancelled
  // selector does not get this far, since it throws inside OnSelectLanguage.
  uint32_t chosen_lcid = 0;
  if (OnSelectLanguage()) {
    chosen_lcid = static_cast<uint32_t>(Session().lcid);
    Tamlib::Log().Write(L"Locale chosen: " + Tamlib::ToText(Session().lcid));
  }

  // Components are filtered by the same language as the configurations.
  selection_lcid_ = chosen_lcid ? chosen_lcid : Tamlib::GetLcid(main.lcid_type);
  // Receives the raw choice, which may be 0, whereas the fallback LCID in selection_lcid_ goes to
  // the main dialog for the components.
  ConfigurationList supported = main.GetSupportedConfigurations(chosen_lcid);
  ConfigurationList resolved = ResolveReferences(chosen_lcid, supported, 0);
  // Appends to what is already kept, so a second call would add its configurations after those of
  // the first.
  configurations.insert(configurations.end(), resolved.begin(), resolved.end());
  // Success is judged by the main document's matches, not by what their references led to. If
  // those resolve to nothing, loading still succeeds and Run has nothing to run.
  if (!supported.empty()) return;

  // Counts everything in the document, since the number of fitting configurations is known to be
  // zero here.
  size_t count = main.configurations.size();
  if (!main.configuration_no_match_message.empty())
    // The text is the document's: a format never handed to printf.
    throw Tamlib::Error(Tamlib::FormatConfiguredText(main.configuration_no_match_message, std::to_wstring(count)));
  throw Tamlib::Error(L"No configuration matching locale and operating system found within " +
                      std::to_wstring(count) + L" configuration(s)");
}

int ConfigFileManager::Run() {
  InstallerUILevel& level = UiLevelSettings();
  level.configured_level = MainConfigFile().ui_level;
  for (const ConfigurationPtr& configuration : configurations) {
    // Checked as each entry is reached, so the configurations before an unexpected one have
    // already run when this throws. It also guards the static cast below, which does no check of
    // its own.
    if (configuration->type != ConfigurationInstall)
      throw Tamlib::Error(L"Unexpected configuration type " + Tamlib::ToText(configuration->type));
    // Read before the dialog runs and written back after it, so the next configuration starts from
    // this level whatever the run did to the setting.
    UiLevel effective = level.GetEffectiveLevel();
    // The remaining configurations are dropped, but the dialog's result code is still returned.
    if (!OnRunConfiguration(std::static_pointer_cast<InstallConfiguration>(configuration))) break;
    level.configured_level = effective;
  }
  return main_dialog_->ResultCode();
}

}  // namespace Brantlow
