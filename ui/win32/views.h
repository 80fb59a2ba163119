// The Windows dialogs behind the view interfaces, and what the backend needs
// once before its first window.
#pragma once
#include <memory>

#include "ui/download_view.h"
#include "ui/language_selector_view.h"
#include "ui/main_window_view.h"
#include "ui/message_box_view.h"
#include "ui/progress_view.h"

namespace Brantlow::Win32 {

// DLLs from the system directory only, and the common controls registered.
// Called by every factory below; does its work once.
void InitializeBackend();

std::unique_ptr<IMessageBoxView> CreateMessageBoxView();
std::unique_ptr<ILanguageSelectorView> CreateLanguageSelectorView();
std::unique_ptr<IMainWindowView> CreateMainWindowView();
std::unique_ptr<IProgressView> CreateProgressView();
std::unique_ptr<IDownloadView> CreateDownloadView();

}  // namespace Brantlow::Win32
