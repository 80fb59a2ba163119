/*
 * Prepares the hidden window of a running component and starts the timer that polls it.
 */
#include "app/install_component_dlg.h"

#include "tamlib/strings.h"

namespace Brantlow {

void InstallComponentDlg::OnInitDialog() {
  View().ShowBusy(false);
  View().Show(false);
  View().Show(false);
  View().SetCaption(component ? component->description : std::wstring());
  const InstallConfiguration& install = Configuration();
  // "A & B" goes in as "A && B", since Win32 label text takes a single ampersand as a mnemonic.
  View().SetMessage(Tamlib::FormatConfiguredText(install.installing_component_wait,
                                         Tamlib::ReplaceAll(install.cab_dialog_caption, L"&", L"&&")));
  View().SetStatus(L"");
  StartTimer();
  View().Show(false);
}

}  // namespace Brantlow
