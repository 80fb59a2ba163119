/*
 * Every Create function goes through Backend(), which calls the stored choice function anew for
 * each view and takes the matching factory from the table it returns.
 */
#include "ui/ui_backend.h"

#include <atomic>

#include "tamlib/error.h"

namespace Brantlow {
namespace {

// Set once by start-up, read by whichever thread makes a window.
std::atomic<UiBackendChoice> chosen{nullptr};

const UiBackend& Backend() {
  // One load into a local, so the null test and the call see the same pointer even if another
  // thread stores meanwhile.
  UiBackendChoice choice = chosen.load();
  if (!choice) throw Tamlib::Error(L"No user interface backend was chosen");
  return choice();
}

}  // namespace

void SetUiBackendChoice(UiBackendChoice choice) { chosen = choice; }

std::unique_ptr<IMessageBoxView> CreateMessageBoxView() { return Backend().message_box(); }
std::unique_ptr<ILanguageSelectorView> CreateLanguageSelectorView() { return Backend().language_selector(); }
std::unique_ptr<IDownloadView> CreateDownloadView() { return Backend().download(); }
std::unique_ptr<IMainWindowView> CreateMainWindowView() { return Backend().main_window(); }
std::unique_ptr<IProgressView> CreateProgressView() { return Backend().progress(); }

}  // namespace Brantlow
