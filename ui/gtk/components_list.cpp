/*
 * Shows a scrolled list of rows, each a check box and a label, with entries_ kept in the same
 * order so that an index finds its widgets. The tick lives in the GTK check button, the enabled
 * flag in the entry; SetChecked and Enable change one of them and then call Redraw, which derives
 * the look from both. TextWidth measures a text without its box, and SetHorizontalExtent takes
 * such a width and adds the box, so that long texts can be scrolled.
 */
#include "ui/gtk/components_list.h"

#include "ui/gtk/gtk_support.h"

namespace Brantlow::Gtk {

namespace {

// A box the user cannot change (a required component) drawn as the Windows list
// draws an inactive box: grey tick and frame on a light face. The theme's own
// insensitive box keeps its accent colour and reads as one to click.
GtkStyleProvider* LockedBoxStyle() {
  // Built on the first call and kept for the rest of the run; the check buttons share this one
  // provider.
  static GtkCssProvider* style = [] {
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css,
                                    "check:disabled:checked { background-image: none; background-color: #f5f5f5;"
                                    " border-color: #a6a6a6; color: #a6a6a6; box-shadow: none;"
                                    " -gtk-icon-shadow: none; }",
                                    -1, nullptr);
    return css;
  }();
  return GTK_STYLE_PROVIDER(style);
}

}  // namespace

ComponentsList::ComponentsList()
    : scroller_(gtk_scrolled_window_new(nullptr, nullptr)), list_(gtk_list_box_new()) {
  g_object_ref_sink(scroller_);
  gtk_widget_set_name(scroller_, "components");
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller_), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller_), GTK_SHADOW_IN);
  gtk_list_box_set_selection_mode(GTK_LIST_BOX(list_), GTK_SELECTION_SINGLE);
  gtk_widget_set_hexpand(list_, TRUE);
  gtk_container_add(GTK_CONTAINER(scroller_), list_);
  gtk_widget_show_all(scroller_);
}

// The scroller's is the one reference held; the list and its rows belong to it as children.
ComponentsList::~ComponentsList() { g_object_unref(scroller_); }

void ComponentsList::Clear() {
  // Destroying a row takes its box and label with it, so the pointers in entries_ are dropped
  // right after.
  for (Entry& entry : entries_) gtk_widget_destroy(entry.row);
  entries_.clear();
}

int ComponentsList::Add(const std::wstring& text) {
  int index = Count();
  std::string suffix = std::to_string(index);
  GtkWidget* row = gtk_list_box_row_new();
  gtk_widget_set_name(row, ("entry-" + suffix).c_str());
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  GtkWidget* check = gtk_check_button_new();
  gtk_widget_set_name(check, ("check-" + suffix).c_str());
  // Added to this button's own style context, which leaves check boxes elsewhere in the program
  // with the theme's look.
  gtk_style_context_add_provider(gtk_widget_get_style_context(check), LockedBoxStyle(),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  GtkWidget* label = gtk_label_new(Utf8(text).c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_widget_set_margin_start(label, 5);
  gtk_box_pack_start(GTK_BOX(box), check, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(row), box);
  gtk_widget_show_all(row);
  gtk_list_box_insert(GTK_LIST_BOX(list_), row, -1);
  entries_.push_back({row, check, true});
  return index;
}

void ComponentsList::SetChecked(int entry, bool checked) {
  if (!Valid(entry)) return;
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(entries_[entry].check), checked);
  Redraw(entries_[entry]);
}

bool ComponentsList::IsChecked(int entry) const {
  return Valid(entry) && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(entries_[entry].check));
}

void ComponentsList::Enable(int entry, bool enable) {
  if (!Valid(entry)) return;
  entries_[entry].enabled = enable;
  Redraw(entries_[entry]);
}

bool ComponentsList::IsEnabled(int entry) const { return Valid(entry) && entries_[entry].enabled; }

int ComponentsList::TextWidth(const std::wstring& text) const {
  PangoLayout* layout = gtk_widget_create_pango_layout(list_, Utf8(text).c_str());
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  g_object_unref(layout);
  return width;
}

void ComponentsList::SetHorizontalExtent(int width) {
  // The extent covers the text; the box and its gap come before it.
  int box = 0;
  // The first box's natural width stands for all rows, and an empty list counts 0. A text width of
  // 200 and a box of 16 ask for 200 + 16 + 5 = 221 pixels.
  if (!entries_.empty()) gtk_widget_get_preferred_width(entries_.front().check, nullptr, &box);
  gtk_widget_set_size_request(list_, width + box + 5, -1);
}

void ComponentsList::Redraw(const Entry& entry) {
  bool checked = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(entry.check));
  // Only the box is made insensitive, not the row, so the label is not greyed with it. Hiding the
  // box by opacity keeps its space, so the texts stay aligned.
  gtk_widget_set_sensitive(entry.check, entry.enabled);
  // A disabled entry without a tick shows no box (an installed component).
  gtk_widget_set_opacity(entry.check, entry.enabled || checked ? 1.0 : 0.0);
  gtk_list_box_row_set_selectable(GTK_LIST_BOX_ROW(entry.row), entry.enabled);
  gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(entry.row), entry.enabled);
}

}  // namespace Brantlow::Gtk
