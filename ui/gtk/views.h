// The GTK dialogs behind the view interfaces, and the one-time start of GTK.
#pragma once
#include <memory>
#include <string>

#include "ui/download_view.h"
#include "ui/language_selector_view.h"
#include "ui/main_window_view.h"
#include "ui/message_box_view.h"
#include "ui/progress_view.h"

namespace Brantlow::Gtk {

// Starts GTK once (gtk_init_check) on the calling thread, which becomes the
// thread of every window; answers whether a display could be opened.
bool InitializeBackend();

std::unique_ptr<IMessageBoxView> CreateMessageBoxView();
std::unique_ptr<ILanguageSelectorView> CreateLanguageSelectorView();
std::unique_ptr<IMainWindowView> CreateMainWindowView();
std::unique_ptr<IProgressView> CreateProgressView();
std::unique_ptr<IDownloadView> CreateDownloadView();

// The test hook: BRANTLOW_GTK_ACTIONS is a list of steps separated by ";",
// each the name of a widget to activate once it is shown and enabled in a
// window (a button is clicked, a list row selected), or "wait=N" to pause N
// milliseconds. Started by InitializeBackend when the variable is set.
void StartScriptedActions(const std::string& script);

}  // namespace Brantlow::Gtk
