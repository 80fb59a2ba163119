// Pictures of the dialogs: a bitmap file, or bitmap bytes (the banner resource),
// read by gdk-pixbuf, which knows the BMP format the documents carry.
#pragma once
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>

#include "tamlib/strings.h"

namespace Brantlow::Gtk {

// Failure: the system error with the context "Error loading \"path\"".
GdkPixbuf* PixbufFromFile(const std::wstring& path);
// Failure: the system error with the context "LoadImageW".
GdkPixbuf* PixbufFromBytes(const Tamlib::Bytes& bytes);

}  // namespace Brantlow::Gtk
