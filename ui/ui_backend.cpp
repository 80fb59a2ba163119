#include "ui/ui_backend.h"

#include "tamlib/error.h"
#include "tamlib/process.h"
#include "tamlib/strings.h"
#include "ui/console/message_box_view.h"
#ifdef _WIN32
#include "ui/win32/views.h"
#endif
#ifdef BRL_UI_GTK
#include "ui/gtk/views.h"
#endif

namespace Brantlow {

UiBackend ParseUiBackend(const std::wstring& name) {
#ifdef _WIN32
  if (name.empty() || Tamlib::EqualsIgnoreCase(name, L"win32")) return UiBackend::Win32;
#endif
#ifdef BRL_UI_GTK
  if (name.empty() || Tamlib::EqualsIgnoreCase(name, L"gtk")) return UiBackend::Gtk;
#endif
  if (name.empty() || Tamlib::EqualsIgnoreCase(name, L"console")) return UiBackend::Console;
  throw Tamlib::Error(L"Unknown user interface backend: " + name);
}

UiBackend SelectedUiBackend() {
  UiBackend backend = ParseUiBackend(Tamlib::GetEnvironmentVariable(L"BRANTLOW_UI"));
#ifdef BRL_UI_GTK
  // Without a display (a terminal, CI) the console serves.
  if (backend == UiBackend::Gtk && !Gtk::InitializeBackend()) return UiBackend::Console;
#endif
  return backend;
}

std::unique_ptr<IMessageBoxView> CreateMessageBoxView() {
  switch (SelectedUiBackend()) {
    case UiBackend::Console:
      break;
    case UiBackend::Win32:
#ifdef _WIN32
      return Win32::CreateMessageBoxView();
#endif
      break;
    case UiBackend::Gtk:
#ifdef BRL_UI_GTK
      return Gtk::CreateMessageBoxView();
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
    case UiBackend::Gtk:
#ifdef BRL_UI_GTK
      return Gtk::CreateLanguageSelectorView();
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
    case UiBackend::Gtk:
#ifdef BRL_UI_GTK
      return Gtk::CreateMainWindowView();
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
    case UiBackend::Gtk:
#ifdef BRL_UI_GTK
      return Gtk::CreateProgressView();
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
    case UiBackend::Gtk:
#ifdef BRL_UI_GTK
      return Gtk::CreateDownloadView();
#endif
      break;
  }
  return CreateConsoleDownloadView();
}

}  // namespace Brantlow
