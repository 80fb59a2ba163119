// The views one backend draws, as a table of factories, and the choice of
// backend that every new window asks. Start-up (app/) sets how the backend is
// chosen, once, before any window.
#pragma once
#include <memory>

#include "ui/download_view.h"
#include "ui/language_selector_view.h"
#include "ui/main_window_view.h"
#include "ui/message_box_view.h"
#include "ui/progress_view.h"

namespace Brantlow {

struct UiBackend {
  const wchar_t* name;  // as BRANTLOW_UI names it, matched without regard to case
  bool (*open)();       // false: it cannot draw here (no display); called before each view
  std::unique_ptr<IMessageBoxView> (*message_box)();
  std::unique_ptr<ILanguageSelectorView> (*language_selector)();
  std::unique_ptr<IMainWindowView> (*main_window)();
  std::unique_ptr<IProgressView> (*progress)();
  std::unique_ptr<IDownloadView> (*download)();
};

// The terminal (ui/console/), in every build.
const UiBackend& ConsoleUiBackend();
// The platform's own dialogs: GTK 3 in the Linux build, Win32 in the Windows build.
const UiBackend& NativeUiBackend();

// Asked for each new view, so a run that never shows a window never opens a
// display and never reads the choice.
using UiBackendChoice = const UiBackend& (*)();
void SetUiBackendChoice(UiBackendChoice choice);

std::unique_ptr<IMessageBoxView> CreateMessageBoxView();
std::unique_ptr<ILanguageSelectorView> CreateLanguageSelectorView();
std::unique_ptr<IDownloadView> CreateDownloadView();
std::unique_ptr<IMainWindowView> CreateMainWindowView();
std::unique_ptr<IProgressView> CreateProgressView();

}  // namespace Brantlow
