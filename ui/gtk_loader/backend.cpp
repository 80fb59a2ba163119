// The Linux build's own windows, from the GTK module beside the program
// (brantlow-gtk.so next to /proc/self/exe), opened with dlopen when a view is
// first asked for. Linking GTK into the program would load some hundred shared
// libraries at every start, a console run's and a server's too. Without a
// display, or when the module cannot be loaded, the choice falls back to the
// console, as it does when GTK finds no display.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "ui/ui_backend.h"

namespace Brantlow {

namespace {

constexpr char kModuleName[] = "brantlow-gtk.so";

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* value = std::getenv(name); value && *value) return true;
  return false;
}

std::string ModulePath() {
  char buffer[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
  if (length <= 0 || size_t(length) >= sizeof buffer) return {};
  std::string program(buffer, size_t(length));
  return program.substr(0, program.rfind('/') + 1) + kModuleName;
}

// The module's table, loaded once; null when there is nothing to draw on or no
// module to draw with.
const UiBackend* Module() {
  static const UiBackend* module = []() -> const UiBackend* {
    if (!HasDisplay()) return nullptr;
    std::string path = ModulePath();
    void* handle = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    auto entry = reinterpret_cast<const UiBackend* (*)()>(dlsym(handle, "BrantlowGtkBackend"));
    return entry ? entry() : nullptr;  // the handle stays open for the process's life
  }();
  return module;
}

// The views are asked for only after open() said yes, so the module is there.
bool Open() { return Module() && Module()->open(); }
std::unique_ptr<IMessageBoxView> MessageBox() { return Module()->message_box(); }
std::unique_ptr<ILanguageSelectorView> LanguageSelector() { return Module()->language_selector(); }
std::unique_ptr<IMainWindowView> MainWindow() { return Module()->main_window(); }
std::unique_ptr<IProgressView> Progress() { return Module()->progress(); }
std::unique_ptr<IDownloadView> Download() { return Module()->download(); }

}  // namespace

const UiBackend& NativeUiBackend() {
  static const UiBackend backend{L"gtk", Open, MessageBox, LanguageSelector, MainWindow, Progress, Download};
  return backend;
}

}  // namespace Brantlow
