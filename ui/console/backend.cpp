/*
 * Gathers the console views' factory functions in one static table, built on the first call and
 * returned by reference.
 */
#include "ui/console/views.h"
#include "ui/ui_backend.h"

namespace Brantlow {

const UiBackend& ConsoleUiBackend() {
  static const UiBackend backend{
      L"console",
      [] { return true; },
      CreateConsoleMessageBoxView,
      CreateConsoleLanguageSelectorView,
      CreateConsoleMainWindowView,
      CreateConsoleProgressView,
      CreateConsoleDownloadView,
  };
  return backend;
}

}  // namespace Brantlow
