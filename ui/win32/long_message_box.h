// A message box for a text taller than the screen's work area (a payload's
// listing of thousands of files): the system's box grows past the screen and
// puts its buttons out of reach, so this one shows the text in a read-only pane
// that scrolls, with the same icon, buttons and answers.
#pragma once
#include <windows.h>

#include <string>

namespace Brantlow::Win32 {

// Whether the system's box would be taller than the work area.
bool TallerThanWorkArea(const std::wstring& text);

// The box over owner; style as MessageBoxW's (OK or Yes/No). Answers IDOK,
// IDYES or IDNO, or what EndDialog was given from elsewhere.
int ShowLongMessageBox(HWND owner, const std::wstring& text, const std::wstring& title, unsigned style);

}  // namespace Brantlow::Win32
