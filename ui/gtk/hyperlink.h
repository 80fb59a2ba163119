// The link of the main dialog: its caption in pure blue, underlined, in the
// dialog's font; the hand cursor over the text only; a click on the text opens
// the link through the shell. A link that cannot be opened shows the plain box
// "Failed to execute link" and changes nothing else.
#pragma once
#include <gtk/gtk.h>

#include <string>

namespace Brantlow::Gtk {

class Hyperlink {
 public:
  Hyperlink();
  ~Hyperlink();
  Hyperlink(const Hyperlink&) = delete;
  Hyperlink& operator=(const Hyperlink&) = delete;

  GtkWidget* Widget() const { return widget_; }
  void SetCaption(const std::wstring& caption);
  void SetLink(const std::wstring& link) { link_ = link; }

  // Whether a point of the control lies on the text (the caption's extent).
  bool OnText(double x, double y);
  // What a click at the point does (also the tests' way in).
  void Click(double x, double y);

 private:
  static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self);
  static gboolean OnMotion(GtkWidget* widget, GdkEventMotion* event, gpointer self);
  static gboolean OnLeave(GtkWidget* widget, GdkEventCrossing* event, gpointer self);
  static gboolean OnPress(GtkWidget* widget, GdkEventButton* event, gpointer self);
  PangoLayout* NewLayout() const;
  void Measure();
  void SetCursor(const char* name);

  GtkWidget* widget_;
  std::string caption_;
  std::wstring link_;
  int text_width_ = 0, text_height_ = 0;
  bool measured_ = false;
  const char* cursor_ = nullptr;
};

}  // namespace Brantlow::Gtk
