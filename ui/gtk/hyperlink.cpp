/*
 * Draws a caption as an underlined link in a bare drawing area and opens its target when the text
 * is clicked. Drawing and hit testing build the same Pango layout, so the clickable area matches
 * what is seen. The extent is measured when first needed and kept until the caption changes.
 * Pointer movement picks the cursor from that extent, and a press is checked against it before
 * anything opens.
 */
#include "ui/gtk/hyperlink.h"

#include "tamlib/process.h"
#include "ui/gtk/gtk_support.h"
#include "ui/gtk/message_box_view.h"
#include "ui/message_box.h"

namespace Brantlow::Gtk {

Hyperlink::Hyperlink() : widget_(gtk_drawing_area_new()) {
  // Holds a reference of its own, so the destructor can still disconnect after the parent window
  // has been destroyed.
  g_object_ref_sink(widget_);
  gtk_widget_set_name(widget_, "link");
  // A drawing area does not receive pointer events unless they are asked for.
  gtk_widget_add_events(widget_, GDK_POINTER_MOTION_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_BUTTON_PRESS_MASK);
  g_signal_connect(widget_, "draw", G_CALLBACK(OnDraw), this);
  g_signal_connect(widget_, "motion-notify-event", G_CALLBACK(OnMotion), this);
  g_signal_connect(widget_, "leave-notify-event", G_CALLBACK(OnLeave), this);
  g_signal_connect(widget_, "button-press-event", G_CALLBACK(OnPress), this);
}

Hyperlink::~Hyperlink() {
  g_signal_handlers_disconnect_by_data(widget_, this);
  g_object_unref(widget_);
}

void Hyperlink::SetCaption(const std::wstring& caption) {
  caption_ = Utf8(caption);  // drawn as it is, like TextOutW: no "&" prefixes
  measured_ = false;
  gtk_widget_queue_draw(widget_);
}

// The caller owns the returned layout and must unref it.
PangoLayout* Hyperlink::NewLayout() const {
  PangoLayout* layout = gtk_widget_create_pango_layout(widget_, caption_.c_str());
  PangoAttrList* attributes = pango_attr_list_new();
  pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  pango_layout_set_attributes(layout, attributes);
  pango_attr_list_unref(attributes);
  return layout;
}

void Hyperlink::Measure() {
  if (measured_) return;
  PangoLayout* layout = NewLayout();
  pango_layout_get_pixel_size(layout, &text_width_, &text_height_);
  g_object_unref(layout);
  measured_ = true;
}

bool Hyperlink::OnText(double x, double y) {
  Measure();
  // The right and bottom edges are outside: at a width of 60, x = 59.9 hits and x = 60 misses. An
  // empty caption has no width, so nothing hits.
  return x >= 0 && x < text_width_ && y >= 0 && y < text_height_;
}

void Hyperlink::Click(double x, double y) {
  if (!OnText(x, y)) return;
  try {
    Tamlib::ShellExecuteCommand(link_);
  } catch (const std::exception&) {
    ShowPlainMessageBox(L"Failed to execute link", MbOk);
  }
}

void Hyperlink::SetCursor(const char* name) {
  // Compares addresses, not text, and keeps the pointer, so name must be a string literal. Two
  // copies of one literal would only set the cursor again.
  if (cursor_ == name) return;
  GdkWindow* window = gtk_widget_get_window(widget_);
  // Before the widget is realised there is no window; cursor_ stays unchanged so that a later call
  // tries again.
  if (!window) return;
  GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(window), name);
  gdk_window_set_cursor(window, cursor);
  if (cursor) g_object_unref(cursor);
  cursor_ = name;
}

gboolean Hyperlink::OnDraw(GtkWidget*, cairo_t* cr, gpointer self) {
  auto* link = static_cast<Hyperlink*>(self);
  PangoLayout* layout = link->NewLayout();
  cairo_set_source_rgb(cr, 0, 0, 1);
  cairo_move_to(cr, 0, 0);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  return TRUE;
}

gboolean Hyperlink::OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self) {
  auto* link = static_cast<Hyperlink*>(self);
  link->SetCursor(link->OnText(event->x, event->y) ? "pointer" : "default");
  return FALSE;
}

gboolean Hyperlink::OnLeave(GtkWidget*, GdkEventCrossing*, gpointer self) {
  static_cast<Hyperlink*>(self)->SetCursor("default");
  return FALSE;
}

gboolean Hyperlink::OnPress(GtkWidget*, GdkEventButton* event, gpointer self) {
  // A double click arrives as two plain presses and then a separate double-press event; the type
  // check ignores that last one.
  if (event->button == GDK_BUTTON_PRIMARY && event->type == GDK_BUTTON_PRESS)
    static_cast<Hyperlink*>(self)->Click(event->x, event->y);
  return FALSE;
}

}  // namespace Brantlow::Gtk
