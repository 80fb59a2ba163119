#include <gtk/gtk.h>

#include <cstdlib>

#include "tamlib/test_hooks.h"
#include "ui/gtk/views.h"

namespace Brantlow::Gtk {

bool InitializeBackend() {
  // Decided once: the first caller's thread becomes the thread of every window.
  static const bool available = [] {
    if (!gtk_init_check(nullptr, nullptr)) return false;
    gtk_window_set_default_icon_name("system-software-install");  // the setup program's icon
    if (const char* script = std::getenv("BRANTLOW_GTK_ACTIONS"); Tamlib::TestHooksEnabled() && script && *script)
      StartScriptedActions(script);
    return true;
  }();
  return available;
}

}  // namespace Brantlow::Gtk
