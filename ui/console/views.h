// The terminal backend, the one that draws wherever there is no desktop (and
// the one the end-to-end tests drive). Each view writes its texts to standard
// output and reads its answers from standard input.
#pragma once
#include <memory>

#include "ui/download_view.h"
#include "ui/language_selector_view.h"
#include "ui/main_window_view.h"
#include "ui/message_box_view.h"
#include "ui/progress_view.h"

namespace Brantlow {

// The text as it is, followed by a line end; a Yes/No question reads its answer.
std::unique_ptr<IMessageBoxView> CreateConsoleMessageBoxView();
// Prints the entries and reads the chosen one.
std::unique_ptr<ILanguageSelectorView> CreateConsoleLanguageSelectorView();
// Prints the window and reads one command a line: install, skip, cancel,
// toggle N; the end of input is the close box.
std::unique_ptr<IMainWindowView> CreateConsoleMainWindowView();
std::unique_ptr<IProgressView> CreateConsoleProgressView();
// The texts as lines, the progress in place on a terminal and one line per
// status otherwise. While Start is shown (full mode) it reads "start" or
// "cancel" while it waits for Start, where the end of input cancels; "cancel"
// during the transfer. Lines typed during the transfer are not kept for later
// questions.
std::unique_ptr<IDownloadView> CreateConsoleDownloadView();

}  // namespace Brantlow
