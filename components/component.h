// One installable step of an install configuration: the attributes every kind
// shares, its installed checks, download dialog and embedded files, the filters
// that decide whether it applies to this machine, and its installed rule.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "checks/installed_check.h"
#include "components/embed_file.h"
#include "download/download_dialog.h"

class TiXmlElement;

namespace Brantlow {

enum ComponentType : int { ComponentCmd = 1, ComponentMsi = 2, ComponentMsu = 3, ComponentOpenFile = 4 };

class Component {
 public:
  explicit Component(ComponentType component_type) : type(component_type) {}
  virtual ~Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  virtual void Exec() = 0;
  // Polls IsExecuting, sleeping the given time between tests.
  virtual void Wait(uint32_t milliseconds);
  virtual bool IsRebootRequired() { return mustreboot; }
  virtual bool IsExecuting() = 0;
  // Every check is evaluated (no short circuit); no checks: not installed.
  virtual bool IsInstalled();
  // Common attributes and children; each kind reads its own attributes first.
  virtual void Load(const TiXmlElement* element);
  virtual bool IsSupported(uint32_t lcid);
  virtual uint32_t GetExitCode() = 0;
  virtual std::wstring ToString(int indent) const;

  const ComponentType type;
  std::wstring description;
  std::wstring status_installed;
  std::wstring status_notinstalled;  // never read: the configuration's text applies
  std::wstring os_filter_greater;
  std::wstring os_filter_smaller;
  std::wstring os_filter_lcid;
  std::wstring installcompletemessage;
  bool mustreboot = false;
  std::wstring reboot_required;
  bool must_reboot_required = false;
  std::wstring failed_exec_command_continue;
  bool allow_continue_on_error = true;
  // Whether the document gave allow_continue_on_error: when not, the
  // configuration's value decides.
  bool allow_continue_on_error_given = false;
  std::wstring processor_architecture_filter;
  bool required = true;
  bool show_progress_dialog = true;
  InstalledChecks installedchecks;
  DownloadDialogPtr downloaddialog;
  std::vector<EmbedFilePtr> embedfiles;
  bool selected = true;
};
using ComponentPtr = std::shared_ptr<Component>;

// A new, not yet loaded component of the element's "type" (exact names);
// "Unsupported component type: " + type otherwise.
ComponentPtr CreateComponent(const TiXmlElement* element);

}  // namespace Brantlow
