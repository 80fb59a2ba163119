/*
 * Shows a configuration's components in the window's list, copies the ticks back and moves window
 * elements to configured positions. FillComponentsList builds entries in step with the rows, and
 * ReadListChecks relies on that shared index.
 */
#include "app/component_list.h"

#include <algorithm>

#include "tamlib/error.h"
#include "tamlib/log.h"

namespace Brantlow {

std::wstring ComponentEntryText(const Component& component, const InstallConfiguration& configuration,
                                bool installed) {
  const std::wstring& own = installed ? component.status_installed : component.status_notinstalled;
  const std::wstring& fallback = installed ? configuration.status_installed : configuration.status_notinstalled;
  return component.description + L" " + (own.empty() ? fallback : own);
}

bool FillComponentsList(IMainWindowView& view, const InstallConfiguration* configuration, uint32_t lcid,
                        std::vector<ComponentPtr>& entries) {
  view.ClearList();
  entries.clear();
  bool all_installed = true;
  int widest = 0;
  // Thrown after clearing, so no stale rows remain.
  if (!configuration) throw Tamlib::Error(L"Invalid configuration");
  for (const ComponentPtr& component : configuration->GetSupportedComponents(lcid)) {
    bool installed = component->IsInstalled();
    Tamlib::Log().Write(L"-- " + component->description + L": " + (installed ? L"INSTALLED" : L"NOT INSTALLED"));
    // Happens before the filter, so an installed component is deselected even when it is not
    // listed.
    if (installed) component->selected = false;
    // Unlisted components count too; with no supported components the result is true.
    all_installed = all_installed && installed;
    std::wstring text = ComponentEntryText(*component, *configuration, installed);
    bool listed = (configuration->dialog_show_installed || !installed) &&
                  (configuration->dialog_show_required || !component->required);
    if (!listed) continue;
    int entry = view.AddEntry(text);
    // Pushed only for listed components, right after AddEntry, to keep row and index equal.
    entries.push_back(component);
    view.SetChecked(entry, component->selected);
    if (component->required || installed) view.EnableEntry(entry, false);
    // Only the description sets the scrollable width, not the status text.
    widest = std::max(widest, view.TextWidth(component->description));
  }
  if (widest > 0) view.SetHorizontalExtent(widest);
  return all_installed;
}

// Components without a row keep their selected value.
void ReadListChecks(const IMainWindowView& view, const std::vector<ComponentPtr>& entries) {
  for (int entry = 0; entry < view.EntryCount() && entry < static_cast<int>(entries.size()); ++entry)
    entries[entry]->selected = view.IsChecked(entry);
}

// Zero means unchanged. The left edge is set before the right: x 20 and width 100 give 20 to 120.
WindowRect ApplyPosition(WindowRect rect, const WindowPosition& position) {
  if (position.x) rect.left = position.x;
  if (position.width) rect.right = rect.left + position.width;
  if (position.y) rect.top = position.y;
  if (position.height) rect.bottom = rect.top + position.height;
  return rect;
}

void ApplyPosition(IMainWindowView& view, MainWindowElement element, const WindowPosition& position) {
  if (!position.IsSet()) return;
  view.SetPlacement(element, ApplyPosition(view.GetPlacement(element), position));
}

}  // namespace Brantlow
