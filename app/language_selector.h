// The language selector's logic: when it is offered, lists the main document's
// configurations by language, speaks in one of fourteen built-in languages, and
// stores the LCID of the confirmed entry in the session. Drawn by an
// ILanguageSelectorView.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "app/running_application_check.h"
#include "ui/language_selector_view.h"

namespace Brantlow {

// 0 German (also every LCID not listed), 1 English, 2 French, 3 Italian, 4 Spanish,
// 5 Portuguese, 6 Dutch, 7 Hungarian, 8 Greek, 9 Turkish, 10 Russian, 11 Chinese,
// 12 Japanese, 13 Arabic.
int LanguageIndexFromLcid(uint32_t lcid);

struct SelectorTexts {
  std::wstring prompt, ok, cancel;
};
// The built-in texts of a language index; English where there is no row.
SelectorTexts LanguageTexts(int language_index);

class LanguageSelector : private ILanguageSelectorEvents {
 public:
  // The configured OK and Cancel texts are kept but never shown: the buttons
  // always carry the built-in texts.
  LanguageSelector(std::vector<LanguageChoice> choices, std::wstring title, std::wstring ok_text,
                   std::wstring cancel_text);

  // Initialises the view (after the running-application check) and runs it.
  // user_lcid picks the texts and the preselected position.
  SelectorEnding Run(ILanguageSelectorView& view, uint32_t user_lcid,
                     const RunningApplicationActions& applications);

 private:
  void OnSelectionChanged(int position) override;
  void OnConfirm() override;
  void OnCancel() override;
  void ShowTexts(int language_index);

  std::vector<LanguageChoice> choices_;
  std::wstring title_, ok_text_, cancel_text_;
  std::vector<size_t> entries_;  // position in the view -> index in choices_
  ILanguageSelectorView* view_ = nullptr;
};

// What the manager knows when it may offer the selector.
struct LanguageSelectionRequest {
  bool display_config = false;          // /DisplayConfig
  bool show_language_selector = false;  // the main document's attribute
  std::wstring title, ok_text, cancel_text;
  std::vector<LanguageChoice> choices;  // the main document's configurations, in order
};

// OnSelectLanguage: true when a language was chosen (the session's lcid is set),
// false when the selector was not offered; throws when the user cancelled.
bool SelectLanguage(const LanguageSelectionRequest& request);
bool SelectLanguage(const LanguageSelectionRequest& request, ILanguageSelectorView& view,
                    uint32_t user_lcid, const RunningApplicationActions& applications);

}  // namespace Brantlow
