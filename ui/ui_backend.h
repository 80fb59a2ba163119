// Which backend draws the dialogs and message boxes: chosen by BRANTLOW_UI
// ("console"; "win32" in the Windows build; "gtk" in the Linux build, used
// only when a display can be opened).
#pragma once
#include <memory>
#include <string>

#include "ui/download_view.h"
#include "ui/language_selector_view.h"
#include "ui/main_window_view.h"
#include "ui/message_box_view.h"
#include "ui/progress_view.h"

namespace Brantlow {

enum class UiBackend { Console, Win32, Gtk };

// The backend that BRANTLOW_UI names; unset or empty gives the platform's own
// (the Windows dialogs in the Windows build, GTK in the Linux build, which
// SelectedUiBackend replaces by the console when no display opens). Throws
// "Unknown user interface backend: " + name for a name this build lacks.
UiBackend SelectedUiBackend();
UiBackend ParseUiBackend(const std::wstring& name);

std::unique_ptr<IMessageBoxView> CreateMessageBoxView();
std::unique_ptr<ILanguageSelectorView> CreateLanguageSelectorView();
std::unique_ptr<IDownloadView> CreateDownloadView();
std::unique_ptr<IMainWindowView> CreateMainWindowView();
std::unique_ptr<IProgressView> CreateProgressView();

}  // namespace Brantlow
