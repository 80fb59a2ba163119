/*
 * Turns Windows-style captions and dialog units into their GTK forms, builds the dialog windows,
 * and runs them modally on nested main loops. One list of grabbed widgets, innermost last, is
 * shared by the modal runs and the busy wait: each pushes an entry on entry and pops it on
 * leaving, so they must end in reverse order. That list decides which window takes input and which
 * one owns a new dialog. Handlers run inside Guard, which stores an exception and stops the loop
 * so that Run can raise it in ordinary C++ code. Apart from PostToUi, the window and loop
 * functions belong on the GTK thread.
 */
#include "ui/gtk/gtk_support.h"

#include <cstring>
#include <utility>
#include <vector>

#include "tamlib/strings.h"

namespace Brantlow::Gtk {

std::string Utf8(const std::wstring& text) { return Tamlib::ToUtf8(text); }

namespace {

// One pass for both kinds of text. With mnemonic set, "&Save_as" becomes "_Save__as"; without it,
// "Save_as". "A&&B" gives "A&B" either way, and a lone "&" at the very end is dropped, as it has
// no letter to mark.
std::wstring ConvertAmpersands(const std::wstring& text, bool mnemonic) {
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    wchar_t c = text[i];
    if (c == L'&') {
      if (i + 1 < text.size() && text[i + 1] == L'&') {
        out += L'&';
        // Skips the second "&" of the pair, which would otherwise be read as a marker for the next
        // letter.
        ++i;
      } else if (mnemonic && i + 1 < text.size()) {
        out += L'_';
      }
      continue;
    }
    if (mnemonic && c == L'_') out += L'_';
    out += c;
  }
  return out;
}

// Widgets holding a modal grab, outermost first. An entry may be an invisible widget when the run
// has no window.
std::vector<GtkWidget*>& ModalWindows() {
  static std::vector<GtkWidget*> windows;
  return windows;
}

}  // namespace

std::string StaticText(const std::wstring& text) { return Utf8(ConvertAmpersands(text, false)); }
std::string MnemonicText(const std::wstring& text) { return Utf8(ConvertAmpersands(text, true)); }

DialogUnits DialogUnitsOf(GtkWidget* widget) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  PangoLayout* layout = gtk_widget_create_pango_layout(widget, kAlphabet);
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  g_object_unref(layout);
  DialogUnits units;
  if (width > 0 && height > 0) {
    // Halves the width per letter pair, rounding up: 364 pixels over 26 pairs is 14, giving 7, and
    // 390 is 15, giving 8. If nothing could be measured, the struct's defaults of 6 and 13 stay.
    units.base_x = (width / 26 + 1) / 2;
    units.base_y = height;
  }
  return units;
}

DialogUnits DialogFontUnits() {
  GtkWidget* probe = gtk_label_new("");
  // A new label's reference is floating; sinking it makes it ours, so the unref below frees the
  // probe.
  g_object_ref_sink(probe);
  DialogUnits units = DialogUnitsOf(probe);
  g_object_unref(probe);
  return units;
}

// For a child not yet in a container; Move is for one already placed here.
void Place(GtkWidget* fixed, GtkWidget* child, const PixelRect& rect) {
  gtk_layout_put(GTK_LAYOUT(fixed), child, rect.x, rect.y);
  gtk_widget_set_size_request(child, rect.width, rect.height);
}

void Move(GtkWidget* fixed, GtkWidget* child, const PixelRect& rect) {
  gtk_layout_move(GTK_LAYOUT(fixed), child, rect.x, rect.y);
  // Sizes are held at 1 or more, because -1 would ask GTK for the widget's natural size.
  gtk_widget_set_size_request(child, rect.width > 0 ? rect.width : 1, rect.height > 0 ? rect.height : 1);
}

GtkWidget* NewDialogWindow(const char* name, int width, int height, GtkWidget** fixed) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(window, name);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  // A layout, not a GtkFixed: its size is the template's whatever its children
  // ask, so a long text wraps at its control's width instead of widening the
  // window (a label asks for its text on one line).
  *fixed = gtk_layout_new(nullptr, nullptr);
  gtk_widget_set_size_request(*fixed, width, height);
  gtk_container_add(GTK_CONTAINER(window), *fixed);
  // GTK keeps its own reference to a top-level window, so this adds the one that
  // DestroyDialogWindow drops.
  g_object_ref_sink(window);
  return window;
}

GtkWidget* NewCentredDialogWindow(const char* name, const char* title, int width, int height, GtkWidget** fixed) {
  GtkWidget* window = NewDialogWindow(name, width, height, fixed);
  gtk_window_set_title(GTK_WINDOW(window), title);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  return window;
}

void DestroyDialogWindow(GtkWidget* window) {
  gtk_widget_destroy(window);
  g_object_unref(window);
}

void SetWindowTitle(GtkWidget* window, const std::wstring& caption) {
  gtk_window_set_title(GTK_WINDOW(window), Utf8(caption).c_str());
}

void SetStaticText(GtkWidget* label, const std::wstring& text) {
  gtk_label_set_text(GTK_LABEL(label), StaticText(text).c_str());
}

void SetButtonCaption(GtkWidget* button, const std::wstring& caption) {
  gtk_button_set_label(GTK_BUTTON(button), MnemonicText(caption).c_str());
}

GtkWidget* NewButton(const char* name, const char* text) {
  GtkWidget* button = gtk_button_new_with_mnemonic(text);
  gtk_widget_set_name(button, name);
  return button;
}

GdkRectangle WorkArea() {
  // Used as it stands when there is no display or monitor. A display may also name no primary
  // monitor, and then its first one serves.
  GdkRectangle area{0, 0, 1024, 768};
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  if (!monitor && display && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor) gdk_monitor_get_workarea(monitor, &area);
  return area;
}

// The null context is the default one, so a nested loop also serves the timers, posts and windows
// of the runs beneath it.
ModalLoop::ModalLoop() : loop_(g_main_loop_new(nullptr, FALSE)) {}

ModalLoop::~ModalLoop() { g_main_loop_unref(loop_); }

namespace {

// Input is kept from the windows under a modal run with a grab, not by making
// them insensitive, which would grey them out while they wait.
class InputGrab {
 public:
  explicit InputGrab(GtkWidget* window)
      : widget_(window ? GTK_WIDGET(g_object_ref(window)) : GTK_WIDGET(g_object_ref_sink(gtk_invisible_new()))) {
    ModalWindows().push_back(widget_);
    gtk_grab_add(widget_);
  }
  ~InputGrab() {
    gtk_grab_remove(widget_);
    // Removes the last entry, whichever it is, so grabs must be released in reverse order.
    ModalWindows().pop_back();
    g_object_unref(widget_);
  }
  InputGrab(const InputGrab&) = delete;
  InputGrab& operator=(const InputGrab&) = delete;

 private:
  GtkWidget* widget_;
};

}  // namespace

bool AcceptsInput(GtkWidget* widget) {
  const auto& windows = ModalWindows();
  // During WaitWhile the last entry is an invisible widget, so no real window matches and the
  // answer is false for their widgets.
  return windows.empty() || gtk_widget_get_toplevel(widget) == windows.back();
}

void ModalLoop::Run(GtkWidget* window) {
  auto& windows = ModalWindows();
  // Read before the grab adds window to the list; afterwards the last entry would be window
  // itself.
  GtkWidget* owner = windows.empty() ? nullptr : windows.back();
  if (owner && window && GTK_IS_WINDOW(owner))
    gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(owner));
  InputGrab grab(window);
  // Each run starts without an error left over from before.
  error_ = nullptr;
  running_ = true;
  g_main_loop_run(loop_);
  running_ = false;
  // The stored error is cleared before it is raised, and the grab is released as the exception
  // passes through.
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

// Handlers and posts still run during the wait, so busy may depend on what they change. If it is
// false at once, no event is processed.
void WaitWhile(const std::function<bool()>& busy) {
  InputGrab grab(nullptr);
  // Wakes the blocking iteration to ask again.
  guint tick = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (busy()) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
}

void ModalLoop::Quit() {
  // Does nothing outside Run, so a caller that ends early must check its own flag before running
  // the loop.
  if (running_) g_main_loop_quit(loop_);
}

void ModalLoop::Guard(const std::function<void()>& action) {
  try {
    action();
  } catch (...) {
    // The first exception is kept; later ones from the same run are dropped.
    if (!error_) error_ = std::current_exception();
    Quit();
  }
}

void PostToUi(std::function<void()> action) {
  // GLib's destroy callback owns this copy and deletes it after the one call. Equal priorities
  // keep posts in the order they were queued. The action must not throw, as its caller is C code.
  auto* heap = new std::function<void()>(std::move(action));
  // Always queued, never run inline: a post from the GTK thread itself must not
  // re-enter the handler that posted it.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Depth first, parent before children, so the first match in that order wins.
GtkWidget* FindNamed(GtkWidget* root, const char* name) {
  if (!root) return nullptr;
  if (std::strcmp(gtk_widget_get_name(root), name) == 0) return root;
  if (!GTK_IS_CONTAINER(root)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(root));
  GtkWidget* found = nullptr;
  for (GList* child = children; child && !found; child = child->next)
    found = FindNamed(GTK_WIDGET(child->data), name);
  // Frees the list only; the widgets belong to their container.
  g_list_free(children);
  return found;
}

}  // namespace Brantlow::Gtk
