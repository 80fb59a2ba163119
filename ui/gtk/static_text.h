// A static text control as the dialog manager makes one: left and top aligned,
// wrapped at its width, and kept to its rectangle. A text taller than the
// rectangle is cut at its bottom edge, as a Windows static clips its text,
// instead of growing the control over the ones below it.
#pragma once
#include <gtk/gtk.h>

namespace Brantlow::Gtk {

// A label whose height is its size request's once one is set.
GtkWidget* NewStatic(const char* name, const char* text);

}  // namespace Brantlow::Gtk
