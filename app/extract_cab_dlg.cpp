#include "app/extract_cab_dlg.h"

#include "tamlib/strings.h"

namespace Brantlow {

void ExtractCabDlg::OnInitDialog() {
  View().ShowBusy(false);
  const InstallConfiguration& install = Configuration();
  View().SetCaption(install.cab_dialog_caption);
  View().SetMessage(Tamlib::FormatConfiguredText(install.installing_component_wait,
                                                 Tamlib::ReplaceAll(install.cab_dialog_caption, L"&", L"&&")));
  View().SetStatus(Tamlib::FormatConfiguredText(install.cab_dialog_message, install.cab_dialog_caption));
  StartTimer();
}

void ExtractCabDlg::OnStatus(std::unique_ptr<std::wstring> text) {
  if (!text) return;
  View().SetStatus(Tamlib::FormatConfiguredText(Configuration().cab_dialog_message, *text));
}

void ExtractCabDlg::PostStatus(const std::wstring& text) {
  if (IProgressView* view = RunningView(); view && view->IsOpen())
    view->PostStatus(std::make_unique<std::wstring>(text));
}

}  // namespace Brantlow
