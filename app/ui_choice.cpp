/*
 * Picks the user interface backend by the name in an environment variable and falls back to the
 * console when that backend cannot open.
 */
#include "app/ui_choice.h"

#include "tamlib/error.h"
#include "tamlib/process.h"
#include "tamlib/strings.h"

namespace Brantlow {

const UiBackend& UiBackendNamed(const std::wstring& name) {
  // An empty name takes the first entry, so the native backend has to stay in front.
  for (const UiBackend* backend : {&NativeUiBackend(), &ConsoleUiBackend()})
    if (name.empty() || Tamlib::EqualsIgnoreCase(name, backend->name)) return *backend;
  throw Tamlib::Error(L"Unknown user interface backend: " + name);
}

const UiBackend& ChooseUiBackend() {
  const UiBackend& named = UiBackendNamed(Tamlib::GetEnvironmentVariable(L"BRANTLOW_UI"));
  return named.open() ? named : ConsoleUiBackend();
}

}  // namespace Brantlow
