// The main dialog as a backend draws it: a caption, a message, a picture, the
// operating-system line, an optional link, the component list with a check box
// per entry, and the buttons Install, Skip and Cancel. The logic (app/) sets
// everything and answers the events; the backend only shows and reports.
#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "base/values.h"
#include "tamlib/strings.h"

namespace Brantlow {

enum class MainWindowEnding { Ok, Cancel, Quit };

// The elements a configured position applies to.
enum class MainWindowElement {
  Dialog, ComponentsList, Message, Bitmap, OtherInfoLink, OsInfo, InstallButton, CancelButton, SkipButton,
};

// A window's normal-position rectangle in pixels (the dialog's on the screen's
// work area, a control's in the dialog's client area).
struct WindowRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const WindowRect&) const = default;
};

class IMainWindowEvents {
 public:
  virtual ~IMainWindowEvents() = default;
  // The window exists and is not yet shown; it may be ended from here.
  virtual void OnInitDialog() = 0;
  virtual void OnInstall() = 0;
  virtual void OnSkip() = 0;
  // Cancel, Esc or the window's close box.
  virtual void OnCancel() = 0;
  // The window is being destroyed, after every run.
  virtual void OnDestroy() = 0;
};

class IMainWindowView {
 public:
  virtual ~IMainWindowView() = default;

  virtual void SetCaption(const std::wstring& caption) = 0;
  virtual void SetMessage(const std::wstring& message) = 0;
  virtual void SetOsInfo(const std::wstring& text) = 0;
  virtual void SetButtonCaptions(const std::wstring& install, const std::wstring& skip,
                                 const std::wstring& cancel) = 0;
  virtual void ShowSkip(bool show) = 0;
  virtual void EnableInstall(bool enable) = 0;
  virtual void EnableCancel(bool enable) = 0;
  // An empty caption hides the link.
  virtual void SetLink(const std::wstring& caption, const std::wstring& target) = 0;
  virtual void EnableLink(bool enable) = 0;
  // The picture from a bitmap file (failure: "Error loading \"path\"" with the
  // system error) or from bitmap bytes.
  virtual void SetPictureFile(const std::wstring& path) = 0;
  virtual void SetPictureBytes(const Tamlib::Bytes& bitmap) = 0;
  virtual WindowRect GetPlacement(MainWindowElement element) = 0;
  virtual void SetPlacement(MainWindowElement element, const WindowRect& rect) = 0;
  // Hides or shows the main window; while the run initialises it is shown only
  // when initialisation returns without having ended the run.
  virtual void Show(bool show) = 0;

  // The component list: entries from 0, each with a check box and an enabled state.
  virtual void ClearList() = 0;
  virtual int AddEntry(const std::wstring& text) = 0;
  virtual int EntryCount() const = 0;
  virtual void SetChecked(int entry, bool checked) = 0;
  virtual bool IsChecked(int entry) const = 0;
  virtual void EnableEntry(int entry, bool enable) = 0;
  // Width of a text in the list's units, and the list's scrollable width.
  virtual int TextWidth(const std::wstring& text) = 0;
  virtual void SetHorizontalExtent(int width) = 0;

  // Creates the window, calls OnInitDialog, shows it unless it was ended, then
  // reports the user's events until End is called; destroys the window with
  // OnDestroy and answers the ending. An exception of an event handler destroys
  // the window (OnDestroy) and leaves through RunModal.
  virtual MainWindowEnding RunModal(IMainWindowEvents& events) = 0;
  virtual void End(MainWindowEnding ending) = 0;

  // Returns once busy answers false (asked every few milliseconds); meanwhile
  // the window stays painted as it is and takes no input, as under a modal
  // window. A window system's view keeps its windows' messages flowing.
  virtual void WaitWhile(const std::function<bool()>& busy) {
    while (busy()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
};

}  // namespace Brantlow
