// The window of a running component: hidden, it keeps the main window disabled
// and the user interface alive until the component's process has ended, polled
// once a second.
#pragma once
#include "app/progress_dlg.h"
#include "components/component.h"

namespace Brantlow {

class InstallComponentDlg : public TimerProgressDlg {
 public:
  InstallComponentDlg() : TimerProgressDlg(L"InstallComponentDlg", true) {}
  void Load(const InstallConfigurationPtr& install_configuration, const ComponentPtr& running_component) {
    configuration = install_configuration;
    component = running_component;
  }

  ComponentPtr component;

 protected:
  void OnInitDialog() override;
  bool HasWork() const override { return component != nullptr; }
  bool IsWorkExecuting() override { return component->IsExecuting(); }
};

}  // namespace Brantlow
