// The entry of the GTK module (brantlow-gtk.so, built from this file and the
// views): the program opens it with dlopen only when it is to draw a window, so
// a console run never loads GTK's libraries (ui/gtk_loader/).
#include "ui/gtk/views.h"
#include "ui/ui_backend.h"

extern "C" __attribute__((visibility("default"))) const Brantlow::UiBackend* BrantlowGtkBackend() {
  using namespace Brantlow;
  static const UiBackend backend{
      L"gtk",
      Gtk::InitializeBackend,
      Gtk::CreateMessageBoxView,
      Gtk::CreateLanguageSelectorView,
      Gtk::CreateMainWindowView,
      Gtk::CreateProgressView,
      Gtk::CreateDownloadView,
  };
  return &backend;
}
