// The language selector as a backend draws it: a caption, a prompt, a list of
// entries with at most one selected, OK and Cancel. The logic (app/) fills it and
// answers its events; the backend only shows and reports.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "tamlib/strings.h"

namespace Brantlow {

// What the selector needs of one configuration of the main document.
struct LanguageChoice {
  std::wstring language;     // the configuration's GetLanguage text
  std::wstring language_id;  // the LCID it offers, as configured
  int32_t type = 1;          // its ConfigurationType
};

enum class SelectorEnding { Ok, Cancel, Other };

class ILanguageSelectorEvents {
 public:
  virtual ~ILanguageSelectorEvents() = default;
  virtual void OnSelectionChanged(int position) = 0;  // -1: nothing selected
  virtual void OnConfirm() = 0;                       // OK or a double click
  virtual void OnCancel() = 0;                        // Cancel, Esc or the close box
};

class ILanguageSelectorView {
 public:
  virtual ~ILanguageSelectorView() = default;
  virtual void SetCaption(const std::wstring& caption) = 0;
  virtual void SetTexts(const std::wstring& prompt, const std::wstring& ok, const std::wstring& cancel) = 0;
  virtual void AddEntry(const std::wstring& text) = 0;
  virtual int EntryCount() const = 0;
  virtual void SetBanner(const Tamlib::Bytes& bitmap) = 0;
  // A position outside the entries selects nothing.
  virtual void SetSelection(int position) = 0;
  virtual int Selection() const = 0;  // -1 when nothing is selected
  // Shows the selector and reports events until End is called; exceptions thrown
  // by the event handlers leave through it.
  virtual SelectorEnding RunModal(ILanguageSelectorEvents& events) = 0;
  virtual void End(SelectorEnding ending) = 0;
};

}  // namespace Brantlow
