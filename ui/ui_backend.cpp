#include "ui/ui_backend.h"

#include "tamlib/error.h"
#include "tamlib/process.h"
#include "tamlib/strings.h"
#include "ui/console/message_box_view.h"

namespace Brantlow {

UiBackend ParseUiBackend(const std::wstring& name) {
  if (name.empty() || Tamlib::EqualsIgnoreCase(name, L"console")) return UiBackend::Console;
  throw Tamlib::Error(L"Unknown user interface backend: " + name);
}

UiBackend SelectedUiBackend() { return ParseUiBackend(Tamlib::GetEnvironmentVariable(L"BRANTLOW_UI")); }

std::unique_ptr<IMessageBoxView> CreateMessageBoxView() {
  switch (SelectedUiBackend()) {
    case UiBackend::Console:
      break;
  }
  return CreateConsoleMessageBoxView();
}

std::unique_ptr<ILanguageSelectorView> CreateLanguageSelectorView() {
  switch (SelectedUiBackend()) {
    case UiBackend::Console:
      break;
  }
  return CreateConsoleLanguageSelectorView();
}

std::unique_ptr<IMainWindowView> CreateMainWindowView() {
  switch (SelectedUiBackend()) {
    case UiBackend::Console:
      break;
  }
  return CreateConsoleMainWindowView();
}

std::unique_ptr<IProgressView> CreateProgressView() {
  switch (SelectedUiBackend()) {
    case UiBackend::Console:
      break;
  }
  return CreateConsoleProgressView();
}

std::unique_ptr<IDownloadView> CreateDownloadView() {
  switch (SelectedUiBackend()) {
    case UiBackend::Console:
      break;
  }
  return CreateConsoleDownloadView();
}

}  // namespace Brantlow
