/*
 * Lets the user pick the installation language and stores it as the session's LCID. SelectLanguage
 * decides whether to ask at all; if so, LanguageSelector checks for running applications, fills
 * the list and runs the view, which calls back into the handlers. Two numberings meet here: a
 * language index, which picks the prompt and button texts, and a list position, which entries_
 * maps back to the configured choices. Cancelling throws, so a false result means that no language
 * was asked for or chosen.
 */
#include "app/language_selector.h"

#include <algorithm>
#include <initializer_list>

#include "base/session.h"
#include "base/values.h"
#include "tamlib/error.h"
#include "tamlib/files.h"
#include "tamlib/log.h"
#include "tamlib/sysinfo.h"
#include "ui/ui_backend.h"

namespace Brantlow {
namespace {

// Not with /DisplayConfig, not unless the document asks for it, and never in
// basic or silent mode (while loading, only the command line's level is known).
bool ShouldOfferLanguageSelector(bool display_config, bool show_language_selector,
                                 const InstallerUILevel& level) {
  return !display_config && show_language_selector && !level.IsBasicOrSilent();
}

// The confirmed entry (nullptr: none selected) becomes the session's lcid, which is
// returned. Throws "Missing configuration" or the missing language_id message.
int32_t ConfirmLanguageChoice(const LanguageChoice* chosen) {
  if (!chosen) throw Tamlib::Error(L"Missing configuration");
  if (chosen->language_id.empty())
    throw Tamlib::Error(L"Chosen configuration of type '" + std::to_wstring(chosen->type) +
                        L"' is missing a language_id");
  Tamlib::Log().Write(L"User-chosen language id: " + chosen->language_id);
  int32_t lcid = ParseNumber(chosen->language_id);
  // Written only after both checks, so a failed confirmation leaves the session's earlier LCID in
  // place.
  Session().lcid = lcid;
  return lcid;
}

// OK: a language was chosen; Cancel ends loading with an error; otherwise none.
bool LanguageSelectionAccepted(SelectorEnding ending) {
  // With any ending other than Ok or Cancel the answer is false, and loading goes on as if no
  // selector had been offered.
  if (ending == SelectorEnding::Cancel) throw Tamlib::Error(L"Language selection cancelled by user");
  return ending == SelectorEnding::Ok;
}

}  // namespace

// Matches whole LCIDs, not primary languages: 0x0809 is listed and gives 1, while 0x0C0A gives 0
// although its neighbours give 4. 0 doubles as the answer for everything unlisted, including the
// German 0x0407. No LCID occurs in two rows, so their order does not matter, but the index values
// must agree with the cases in LanguageTexts.
int LanguageIndexFromLcid(uint32_t lcid) {
  struct Row {
    int index;
    std::initializer_list<uint32_t> lcids;
  };
  static const Row rows[] = {
      {1, {0x0009, 0x0409, 0x0809, 0x0C09, 0x1009, 0x1409, 0x1809, 0x1C09, 0x2009, 0x2809, 0x2C09}},
      {2, {0x040C, 0x080C, 0x0C0C, 0x100C, 0x140C}},
      {3, {0x0410, 0x0810}},
      // Spanish with the modern sort (0x0C0A) is not in the list.
      {4, {0x040A, 0x080A, 0x100A, 0x140A, 0x180A, 0x1C0A, 0x200A, 0x240A, 0x280A, 0x2C0A,
           0x300A, 0x340A, 0x380A, 0x3C0A, 0x400A, 0x440A, 0x480A, 0x4C0A, 0x500A}},
      {5, {0x0416, 0x0816}},
      {6, {0x0413, 0x0813}},
      {7, {0x040E}},
      {8, {0x0408}},
      {9, {0x041F}},
      {10, {0x0419, 0x0819}},
      {11, {0x0004, 0x0404, 0x0804, 0x0C04, 0x1004}},
      {12, {0x0411}},
      {13, {0x0401, 0x0801, 0x0C01, 0x1001, 0x1401, 0x1801, 0x1C01, 0x2001, 0x2401, 0x2801,
            0x2C01, 0x3001, 0x3401, 0x3801, 0x3C01, 0x4001}},
  };
  for (const auto& row : rows)
    if (std::find(row.lcids.begin(), row.lcids.end(), lcid) != row.lcids.end()) return row.index;
  return 0;
}

// Index 0 shows German, and so does any user language missing from the table. English (1) and
// Dutch (6) have no case of their own and take the default, as does any number outside the table,
// such as a list position above 13 or a negative one.
SelectorTexts LanguageTexts(int language_index) {
  switch (language_index) {
    case 0: return {L"Bitte wählen Sie die Sprache der Installation:", L"OK", L"Abbrechen"};
    case 2: return {L"Veuillez choisir la langue de l'installation :", L"OK", L"Annuler"};
    case 3: return {L"Per favore selezionare la lingua per l'installazione:", L"OK", L"Annulla"};
    case 4: return {L"Escoja el lenguaje durante la instalación:", L"Aceptar", L"Cancelar"};
    case 5: return {L"Escolha o idioma do processo de instalação:", L"OK", L"Cancelar"};
    case 7: return {L"Kérem, válassza ki a telepítés nyelvét", L"OK", L"Mégse"};
    // Greek and Cyrillic letters, not Latin O and K.
    case 8: return {L"Παρακαλώ επιλέξτε τη γλώσσα εγκατάστασης:", L"\u039F\u039A", L"Άκυρο"};
    case 9: return {L"Lütfen kurulum dilini seçin:", L"Tamam", L"İptal"};
    case 10: return {L"Пожалуйста, выберите нужный язык установки:", L"\u041E\u041A", L"Отмена"};
    case 11: return {L"请选择安装语言：", L"确定", L"取消"};
    case 12: return {L"ｲﾝｽﾄｰﾙの際の言語を選んでください:", L"OK", L"キャンセル"};
    case 13: return {L"من فضلك اختر لغة التثبيت:", L"موافق", L"إلغاء الأمر"};
    default: return {L"Please choose the installation language:", L"OK", L"Cancel"};
  }
}

LanguageSelector::LanguageSelector(std::vector<LanguageChoice> choices, std::wstring title,
                                   std::wstring ok_text, std::wstring cancel_text)
    : choices_(std::move(choices)),
      title_(std::move(title)),
      ok_text_(std::move(ok_text)),
      cancel_text_(std::move(cancel_text)) {}

SelectorEnding LanguageSelector::Run(ILanguageSelectorView& view, uint32_t user_lcid,
                                     const RunningApplicationActions& applications) {
  int index = LanguageIndexFromLcid(user_lcid);
  // Done before the view is touched, with the index passed along so that the check knows the
  // user's language.
  CheckRunningApplications(index, applications);

  // The handlers reach the window through this pointer, so it must be set before ShowTexts and
  // RunModal. The view has to outlive the run.
  view_ = &view;
  Tamlib::Log().Write(L"Opening language selector dialog '" + title_ + L"'");
  view.SetCaption(title_);
  // Maps list positions to indexes in choices_, because skipped choices make the two drift apart.
  // If the second of three choices is marked with 0, entries_ holds 0 and 2, and position 1 means
  // choices_[2]. Cleared first so that another Run does not add to the old map.
  entries_.clear();
  for (size_t i = 0; i < choices_.size(); ++i) {
    // A language text beginning with 0 marks a configuration that is not offered.
    if (!choices_[i].language.empty() && choices_[i].language[0] == L'0') continue;
    view.AddEntry(choices_[i].language);
    entries_.push_back(i);
  }
  // An empty list could never be confirmed, so this fails before the window opens.
  if (entries_.empty()) throw Tamlib::Error(L"No languages are available for language selection");
  if (Tamlib::ResourceExists(L"CUSTOM", L"RES_BANNER"))
    view.SetBanner(Tamlib::ResourceLoadBytes(nullptr, L"CUSTOM", L"RES_BANNER"));

  // The position, not the entry's language, follows the user's language index.
  view.SetSelection(index);
  ShowTexts(index);
  return view.RunModal(*this);
}

void LanguageSelector::ShowTexts(int language_index) {
  SelectorTexts texts = LanguageTexts(language_index);
  view_->SetTexts(texts.prompt, texts.ok, texts.cancel);
}

// Takes the list position as a language index, so position 2 shows the French texts whatever its
// entry says. The prompt fits the highlighted entry only while the document lists its languages in
// index order, starting with German, English and French, and skips none.
void LanguageSelector::OnSelectionChanged(int position) { ShowTexts(position); }

void LanguageSelector::OnConfirm() {
  int position = view_->Selection();
  // No selection, such as -1, or a position past the list becomes a null choice, which
  // ConfirmLanguageChoice turns into an error. The sign is tested first because a negative number
  // cast to size_t would be huge.
  bool selected = position >= 0 && size_t(position) < entries_.size();
  ConfirmLanguageChoice(selected ? &choices_[entries_[position]] : nullptr);
  // Comes last: if the choice is rejected, the exception leaves before the window is told to end
  // with Ok.
  view_->End(SelectorEnding::Ok);
}

void LanguageSelector::OnCancel() { view_->End(SelectorEnding::Cancel); }

// Takes the view, the user's LCID and the application actions from outside, so the whole selection
// can run without the real window or system.
bool SelectLanguage(const LanguageSelectionRequest& request, ILanguageSelectorView& view,
                    uint32_t user_lcid, const RunningApplicationActions& applications) {
  if (!ShouldOfferLanguageSelector(request.display_config, request.show_language_selector,
                                   UiLevelSettings()))
    return false;
  LanguageSelector selector(request.choices, request.title, request.ok_text, request.cancel_text);
  return LanguageSelectionAccepted(selector.Run(view, user_lcid, applications));
}

bool SelectLanguage(const LanguageSelectionRequest& request) {
  // Asked here as well as in the overload below so that no window is created when none will be
  // shown.
  if (!ShouldOfferLanguageSelector(request.display_config, request.show_language_selector,
                                   UiLevelSettings()))
    return false;
  auto view = CreateLanguageSelectorView();
  return SelectLanguage(request, *view, Tamlib::GetLcid(Tamlib::LcidUser),
                        SystemRunningApplicationActions());
}

}  // namespace Brantlow
