#include "ui/gtk/static_text.h"

#include <algorithm>

namespace Brantlow::Gtk {

namespace {

struct StaticText {
  GtkLabel parent;
};
struct StaticTextClass {
  GtkLabelClass parent_class;
};

G_DEFINE_TYPE(StaticText, static_text, GTK_TYPE_LABEL)

// The rectangle's height, or none while no height is requested.
int RequestedHeight(GtkWidget* widget) {
  int height = -1;
  gtk_widget_get_size_request(widget, nullptr, &height);
  return height;
}

void Limit(GtkWidget* widget, int* minimum, int* natural) {
  int height = RequestedHeight(widget);
  if (height <= 0) return;
  *minimum = std::min(*minimum, height);
  *natural = std::min(*natural, height);
}

void PreferredHeight(GtkWidget* widget, int* minimum, int* natural) {
  GTK_WIDGET_CLASS(static_text_parent_class)->get_preferred_height(widget, minimum, natural);
  Limit(widget, minimum, natural);
}

void PreferredHeightForWidth(GtkWidget* widget, int width, int* minimum, int* natural) {
  GTK_WIDGET_CLASS(static_text_parent_class)->get_preferred_height_for_width(widget, width, minimum, natural);
  Limit(widget, minimum, natural);
}

void PreferredHeightAndBaselineForWidth(GtkWidget* widget, int width, int* minimum, int* natural,
                                        int* minimum_baseline, int* natural_baseline) {
  GTK_WIDGET_CLASS(static_text_parent_class)
      ->get_preferred_height_and_baseline_for_width(widget, width, minimum, natural, minimum_baseline,
                                                    natural_baseline);
  Limit(widget, minimum, natural);
}

// The label lays out its whole text and would draw the lines past its bottom
// edge too (its drawing area is the text's extent, not its allocation).
gboolean Draw(GtkWidget* widget, cairo_t* cr) {
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget));
  cairo_clip(cr);
  gboolean done = GTK_WIDGET_CLASS(static_text_parent_class)->draw(widget, cr);
  cairo_restore(cr);
  return done;
}

void static_text_class_init(StaticTextClass* type) {
  GtkWidgetClass* widget = GTK_WIDGET_CLASS(type);
  widget->get_preferred_height = PreferredHeight;
  widget->get_preferred_height_for_width = PreferredHeightForWidth;
  widget->get_preferred_height_and_baseline_for_width = PreferredHeightAndBaselineForWidth;
  widget->draw = Draw;
}

void static_text_init(StaticText*) {}

}  // namespace

GtkWidget* NewStatic(const char* name, const char* text) {
  GtkWidget* label = GTK_WIDGET(g_object_new(static_text_get_type(), "label", text, nullptr));
  gtk_widget_set_name(label, name);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_yalign(GTK_LABEL(label), 0);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  // As a Windows static: within a word too when the word is wider than the line.
  gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
  return label;
}

}  // namespace Brantlow::Gtk
