// How attribute texts of the document become typed values, and the run's
// user-interface level.
#pragma once
#include <cstdint>
#include <string>

class TiXmlElement;

namespace Brantlow {

enum UiLevel : int { UiLevelNotSet = 0, UiLevelFull = 1, UiLevelBasic = 2, UiLevelSilent = 3 };

// The document's level combined with the command line's override; one per process.
struct InstallerUILevel {
  UiLevel configured_level = UiLevelNotSet;
  UiLevel override_level = UiLevelNotSet;

  UiLevel GetEffectiveLevel() const;
  bool IsUiShown() const;
  bool IsBasicOrSilent() const;
  std::wstring ChooseByUiLevel(const std::wstring& silent, const std::wstring& basic,
                               const std::wstring& full) const;
};
InstallerUILevel& UiLevelSettings();  // the process-wide holder

struct WindowPosition {
  int32_t x = 0, y = 0, width = 0, height = 0;
  bool IsSet() const { return x || y || width || height; }
};

// The attribute as wide text (from UTF-8); missing reads as empty.
std::wstring GetAttribute(const TiXmlElement* element, const char* name);
bool ParseBool(const std::wstring& text, bool default_value);
bool ParseBool(const std::string& text, bool default_value);
int32_t ParseNumber(const std::wstring& text);
UiLevel ParseUiLevel(const std::wstring& text);
WindowPosition ParsePosition(const std::wstring& text);

}  // namespace Brantlow
