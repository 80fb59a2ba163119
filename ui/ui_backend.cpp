#include "ui/ui_backend.h"

#include "tamlib/error.h"
#include "tamlib/process.h"
#include "tamlib/strings.h"
#include "ui/console/message_box_view.h"
#ifdef _WIN32
#include "ui/win32/views.h"
#endif

namespace Brantlow {

UiBackend ParseUiBackend(const std::wstring& name) {
#ifdef _WIN32
  if (name.empty() || Tamlib::EqualsIgnoreCase(name, L"win32")) return UiBackend::Win32;
#endif
  if (name.empty() || Tamlib::EqualsIgnoreCase(name, L"console")) return UiBackend::Console;
  throw Tamlib::Error(L"Unknown user interface backend: " + name);
}

UiBackend SelectedUiBackend() { return ParseUiBackend(Tamlib::GetEnvironmentVariable(L"BRANTLOW_UI")); }

std::unique_ptr<IMessageBoxView> CreateMessageBoxView() {
  switch (SelectedUiBackend()) {
    case UiBackend::Console:
      break;
    case UiBackend::Win32:
#ifdef _WIN32
      return Win32::CreateMessageBoxView();
#endif
      break;
  }
  return CreateConsoleMessageBoxView();
}

std::unique_ptr<ILanguageSelectorView> CreateLanguageSelectorView() {
  switch (SelectedUiBackend()) {
    case UiBackend::Console:
      break;
    case UiBackend::Win32:
#ifdef _WIN32
      return Win32::CreateLanguageSelectorView();
#endif
      break;
  }
  return CreateConsoleLanguageSelectorView();
}

std::unique_ptr<IMainWindowView> CreateMainWindowView() {
  switch (SelectedUiBackend()) {
    case UiBackend::Console:
      break;
    case UiBackend::Win32:
#ifdef _WIN32
      return Win32::CreateMainWindowView();
#endif
      break;
  }
  return CreateConsoleMainWindowView();
}

std::unique_ptr<IProgressView> CreateProgressView() {
  switch (SelectedUiBackend()) {
    case UiBackend::Console:
      break;
    case UiBackend::Win32:
#ifdef _WIN32
      return Win32::CreateProgressView();
#endif
      break;
  }
  return CreateConsoleProgressView();
}

std::unique_ptr<IDownloadView> CreateDownloadView() {
  switch (SelectedUiBackend()) {
    case UiBackend::Console:
      break;
    case UiBackend::Win32:
#ifdef _WIN32
      return Win32::CreateDownloadView();
#endif
      break;
  }
  return CreateConsoleDownloadView();
}

}  // namespace Brantlow
