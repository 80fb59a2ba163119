// One "configuration" element: an install (texts, dialog settings, components)
// or a reference to a further configuration document.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "base/values.h"
#include "components/components.h"
#include "download/download_dialog.h"

class TiXmlElement;

namespace Brantlow {

enum ConfigurationType : int32_t { ConfigurationInstall = 1, ConfigurationReference = 2 };

class Configuration {
 public:
  virtual ~Configuration() = default;
  // Starts a new run GUID, then reads the filters and language attributes.
  virtual void Load(const TiXmlElement* element);
  // The language, processor and operating-system filters against this machine.
  virtual bool IsSupported(uint32_t lcid) const;
  // language, else language_id, else lcid_filter, else the user's default LCID.
  virtual std::wstring GetLanguage() const;
  // The listing text: ", lang=..." and, when set, ", pa=..." and ", os=.../...".
  virtual std::wstring ToString(int indent) const;

  std::wstring lcid_filter;
  std::wstring language;
  std::wstring language_id;
  std::wstring os_filter_greater;
  std::wstring os_filter_smaller;
  std::wstring processor_architecture_filter;
  const ConfigurationType type;

 protected:
  explicit Configuration(ConfigurationType configuration_type) : type(configuration_type) {}
};
using ConfigurationPtr = std::shared_ptr<Configuration>;

class InstallConfiguration : public Configuration {
 public:
  InstallConfiguration() : Configuration(ConfigurationInstall) {}
  void Load(const TiXmlElement* element) override;
  std::wstring ToString(int indent) const override;
  // The components whose filters fit this machine and `lcid`, in order, each
  // logged as LOADED or SKIPPED; derived anew, and logged again, on every call.
  Components GetSupportedComponents(uint32_t lcid) const;

  std::wstring dialog_caption;
  std::wstring dialog_message;
  std::wstring dialog_bitmap;
  std::wstring skip_caption;
  std::wstring install_caption;
  std::wstring cancel_caption;
  std::wstring status_installed;
  std::wstring status_notinstalled;
  std::wstring failed_exec_command_continue;
  std::wstring installation_none;
  std::wstring installation_completed;
  bool must_reboot_required = false;
  std::wstring reboot_required;
  std::wstring installing_component_wait;
  std::wstring dialog_otherinfo_caption;
  std::wstring dialog_otherinfo_link;
  std::wstring complete_command;
  std::wstring complete_command_silent;
  std::wstring complete_command_basic;
  bool wait_for_complete_command = true;
  bool auto_close_if_installed = true;
  bool auto_close_on_error = false;
  bool dialog_show_installed = true;
  bool dialog_show_required = true;
  bool allow_continue_on_error = true;
  std::wstring cab_dialog_message;
  std::wstring cab_dialog_caption;
  std::wstring cab_cancelled_message;
  std::wstring cab_path;
  bool cab_path_autodelete = true;
  bool auto_start = false;
  bool auto_continue_on_reboot = false;
  std::wstring reboot_cmd;
  WindowPosition dialog_position;
  WindowPosition dialog_components_list_position;
  WindowPosition dialog_message_position;
  WindowPosition dialog_bitmap_position;
  WindowPosition dialog_otherinfo_link_position;
  WindowPosition dialog_osinfo_position;
  WindowPosition dialog_install_button_position;
  WindowPosition dialog_cancel_button_position;
  WindowPosition dialog_skip_button_position;
  Components components;
};
using InstallConfigurationPtr = std::shared_ptr<InstallConfiguration>;

class ReferenceConfiguration : public Configuration {
 public:
  ReferenceConfiguration() : Configuration(ConfigurationReference) {}
  void Load(const TiXmlElement* element) override;
  std::wstring ToString(int indent) const override;

  std::wstring filename;  // the referenced document, where its download leaves it
  DownloadDialogPtr download_dialog;  // may be null
};
using ReferenceConfigurationPtr = std::shared_ptr<ReferenceConfiguration>;

}  // namespace Brantlow
