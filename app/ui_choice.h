// Which backend draws the dialogs and message boxes: BRANTLOW_UI names it
// ("console", or the platform's own: "win32" in the Windows build, "gtk" in the
// Linux build); unset or empty gives the platform's own, which the console
// replaces when it cannot draw here (GTK without a display).
#pragma once
#include <string>

#include "ui/ui_backend.h"

namespace Brantlow {

// Throws "Unknown user interface backend: " + name for a name this build lacks.
const UiBackend& UiBackendNamed(const std::wstring& name);
// The backend for the next view; read again for each, as the variable may change.
const UiBackend& ChooseUiBackend();

}  // namespace Brantlow
