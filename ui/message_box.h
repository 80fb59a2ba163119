// The one message box of the run. Follows the UI level: shown in full mode,
// shown and closed by itself after a time-out in basic mode, not shown in silent
// mode (the caller's default answer is taken).
#pragma once
#include <string>

namespace Brantlow {

// Styles and answers with the platform's values.
enum MessageBoxStyle : unsigned {
  MbOk = 0x0, MbYesNo = 0x4,
  MbIconError = 0x10, MbIconQuestion = 0x20, MbIconWarning = 0x30, MbIconInformation = 0x40,
};
enum MessageBoxAnswer : int { IdOk = 1, IdCancel = 2, IdYes = 6, IdNo = 7, IdTimeout = 0xFFFFFF };

int UiMessageBox(const std::wstring& text, unsigned style, int default_answer);

// The title the box carries (the main dialog's caption once it has set it).
void SetMessageBoxTitle(const std::wstring& title);
std::wstring MessageBoxTitle();

}  // namespace Brantlow
