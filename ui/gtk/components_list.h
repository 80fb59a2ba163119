// The main dialog's component list: one row per entry with a check box and the
// entry text 5 pixels right of it. A disabled entry's box cannot be changed and
// is drawn greyed, its text stays black (not greyed); when its box is not ticked
// the box is not drawn at all. Only enabled entries take the highlight. Widget names: rows
// "entry-N", boxes "check-N", from 0.
#pragma once
#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace Brantlow::Gtk {

class ComponentsList {
 public:
  ComponentsList();
  ~ComponentsList();
  ComponentsList(const ComponentsList&) = delete;
  ComponentsList& operator=(const ComponentsList&) = delete;

  // The scrolled window that holds the list.
  GtkWidget* Widget() const { return scroller_; }

  void Clear();
  int Add(const std::wstring& text);
  int Count() const { return int(entries_.size()); }
  void SetChecked(int entry, bool checked);
  bool IsChecked(int entry) const;
  void Enable(int entry, bool enable);
  bool IsEnabled(int entry) const;
  int TextWidth(const std::wstring& text) const;
  void SetHorizontalExtent(int width);

 private:
  struct Entry {
    GtkWidget* row;
    GtkWidget* check;
    bool enabled = true;
  };
  bool Valid(int entry) const { return entry >= 0 && entry < Count(); }
  void Redraw(const Entry& entry);

  GtkWidget* scroller_;
  GtkWidget* list_;
  std::vector<Entry> entries_;
};

}  // namespace Brantlow::Gtk
