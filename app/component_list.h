// The main dialog's component list and configured positions, as logic over the
// main window view: which components are listed, their entry texts, check and
// enabled states, and how a configured position changes a window's rectangle.
#pragma once
#include <cstdint>
#include <vector>

#include "config/configuration.h"
#include "ui/main_window_view.h"

namespace Brantlow {

// The description, a blank, and the component's status text for its state, or
// the configuration's when the component's is empty.
std::wstring ComponentEntryText(const Component& component, const InstallConfiguration& configuration,
                                bool installed);

// Fills the list with the supported components for lcid; entries receives the
// component of each entry. Installed components lose their selection. Answers
// whether every supported component (listed or not) is installed; "Invalid
// configuration" without one.
bool FillComponentsList(IMainWindowView& view, const InstallConfiguration* configuration, uint32_t lcid,
                        std::vector<ComponentPtr>& entries);

// Each listed component is selected exactly when its box is ticked; components
// the list does not show keep their selection.
void ReadListChecks(const IMainWindowView& view, const std::vector<ComponentPtr>& entries);

// A member that is 0 keeps the window's own value; a new left edge with no
// width keeps the right edge.
WindowRect ApplyPosition(WindowRect rect, const WindowPosition& position);
void ApplyPosition(IMainWindowView& view, MainWindowElement element, const WindowPosition& position);

}  // namespace Brantlow
