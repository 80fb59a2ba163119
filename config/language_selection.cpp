/*
 * Holds the decisions around the language selector apart from its display: whether to offer it,
 * what a confirmed entry writes to the session, and how its ending counts.
 */
#include "config/language_selection.h"

#include "config/session.h"
#include "tamlib/error.h"
#include "tamlib/log.h"

namespace Brantlow {

bool ShouldOfferLanguageSelector(bool display_config, bool show_language_selector,
                                 const InstallerUILevel& level) {
  return !display_config && show_language_selector && !level.IsBasicOrSilent();
}

int32_t ConfirmLanguageChoice(const LanguageChoice* chosen) {
  if (!chosen) throw Tamlib::Error(L"Missing configuration");
  if (chosen->language_id.empty())
    throw Tamlib::Error(L"Chosen configuration of type '" + std::to_wstring(chosen->type) +
                        L"' is missing a language_id");
  Tamlib::Log().Write(L"User-chosen language id: " + chosen->language_id);
  int32_t lcid = ParseNumber(chosen->language_id);
  // Stored after the checks and the parsing, so a choice refused above leaves the session's lcid
  // unchanged.
  Session().lcid = lcid;
  return lcid;
}

bool LanguageSelectionAccepted(SelectorEnding ending) {
  if (ending == SelectorEnding::Cancel) throw Tamlib::Error(L"Language selection cancelled by user");
  return ending == SelectorEnding::Ok;
}

}  // namespace Brantlow
