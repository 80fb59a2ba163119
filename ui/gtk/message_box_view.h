// Message boxes as GTK dialogs: the text, an icon for the style, OK or Yes and
// No. Close may come from another thread (the basic-mode watcher): it is handed
// to the GTK thread, which ends the box if it is still the one that was open.
#pragma once
#include <string>

namespace Brantlow::Gtk {

// A box shown directly, whatever the level (the link's failure), with the
// message boxes' title; answers the button id.
int ShowPlainMessageBox(const std::wstring& text, unsigned style);

}  // namespace Brantlow::Gtk
