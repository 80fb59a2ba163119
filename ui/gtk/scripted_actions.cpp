// The test hook of the GTK backend (BRANTLOW_GTK_ACTIONS, see views.h): lets an
// end-to-end test click through the real windows of a run without an
// accessibility layer. Every 100 ms the next step looks for its widget in the
// shown windows; a widget counts only when it is visible, enabled and takes
// input, so a step waits while a modal window is above its own.
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tamlib/strings.h"
#include "ui/gtk/gtk_support.h"
#include "ui/gtk/views.h"

namespace Brantlow::Gtk {

namespace {

constexpr guint kPollMs = 100;

struct Script {
  std::vector<std::string> steps;
  size_t next = 0;
  gint64 wait_until = 0;  // monotonic microseconds; 0: not waiting
};

GtkWidget* FindActive(const char* name) {
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* window = windows; window && !found; window = window->next) {
    GtkWidget* top = GTK_WIDGET(window->data);
    if (!gtk_widget_get_mapped(top)) continue;
    GtkWidget* widget = FindNamed(top, name);
    if (widget && gtk_widget_is_visible(widget) && gtk_widget_is_sensitive(widget) &&
        AcceptsInput(widget))
      found = widget;
  }
  g_list_free(windows);
  return found;
}

void Activate(GtkWidget* widget) {
  if (GTK_IS_LIST_BOX_ROW(widget)) {
    if (GtkWidget* list = gtk_widget_get_parent(widget); GTK_IS_LIST_BOX(list))
      gtk_list_box_select_row(GTK_LIST_BOX(list), GTK_LIST_BOX_ROW(widget));
  } else if (GTK_IS_BUTTON(widget)) {
    gtk_button_clicked(GTK_BUTTON(widget));
  } else {
    gtk_widget_activate(widget);
  }
}

// One step; false once the script is done.
bool Advance(Script& script) {
  if (script.next >= script.steps.size()) return false;
  const std::string& step = script.steps[script.next];
  if (Tamlib::StartsWith(step, "wait=")) {
    gint64 now = g_get_monotonic_time();
    if (script.wait_until == 0) script.wait_until = now + gint64(std::atoi(step.c_str() + 5)) * 1000;
    if (now < script.wait_until) return true;
    script.wait_until = 0;
    ++script.next;
    return true;
  }
  if (GtkWidget* widget = FindActive(step.c_str())) {
    ++script.next;  // before activating: a click may run a nested loop that polls again
    Activate(widget);
  }
  return script.next < script.steps.size();
}

}  // namespace

void StartScriptedActions(const std::string& text) {
  auto* script = new Script;
  for (const std::string& step : Tamlib::Split(text, ";"))
    if (std::string trimmed = Tamlib::Trim(step); !trimmed.empty()) script->steps.push_back(trimmed);
  GSource* source = g_timeout_source_new(kPollMs);
  // A click runs the nested loop of the window it opens; the script goes on in there.
  g_source_set_can_recurse(source, TRUE);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean { return Advance(*static_cast<Script*>(data)) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE; },
      script, [](gpointer data) { delete static_cast<Script*>(data); });
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

}  // namespace Brantlow::Gtk
