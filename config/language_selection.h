// The rules of choosing the installation language: when the selector is offered,
// what confirming an entry stores, and what each ending of the selector means.
#pragma once
#include <cstdint>
#include <string>

#include "config/values.h"

namespace Brantlow {

// What the selector needs of one configuration of the main document.
struct LanguageChoice {
  std::wstring language;     // the configuration's GetLanguage text
  std::wstring language_id;  // the LCID it offers, as configured
  int32_t type = 1;          // its ConfigurationType
};

enum class SelectorEnding { Ok, Cancel, Other };

// Not with /DisplayConfig, not unless the document asks for it, and never in
// basic or silent mode (while loading, only the command line's level is known).
bool ShouldOfferLanguageSelector(bool display_config, bool show_language_selector,
                                 const InstallerUILevel& level);

// The confirmed entry (nullptr: none selected) becomes the session's lcid, which is
// returned. Throws "Missing configuration" or the missing language_id message.
int32_t ConfirmLanguageChoice(const LanguageChoice* chosen);

// OK: a language was chosen; Cancel ends loading with an error; otherwise none.
bool LanguageSelectionAccepted(SelectorEnding ending);

}  // namespace Brantlow
