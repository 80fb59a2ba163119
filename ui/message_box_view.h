// A message box as a backend draws it. The level logic (ui/message_box.cpp) decides
// whether a box is shown at all and, in basic mode, watches it from another thread
// and closes it at the time-out; a backend only shows the box and reports the answer.
#pragma once
#include <functional>
#include <string>

#include "base/values.h"

namespace Brantlow {

class IMessageBoxView {
 public:
  virtual ~IMessageBoxView() = default;

  // Shows the box (style: the MessageBoxStyle bits) and waits for its answer: the
  // button id, IdTimeout when it was closed by Close(IdTimeout) or no answer could
  // be had (the caller then takes its default), 0 when it could not be shown.
  // on_shown, when given, is called on the showing thread as soon as the box
  // exists, before waiting; what it throws leaves through Show, box closed.
  virtual int Show(const std::wstring& text, const std::wstring& title, unsigned style,
                   const std::function<void()>& on_shown) = 0;

  // Both may be called from another thread while Show waits.
  // Whether the box of the running Show is still open.
  virtual bool IsOpen() const = 0;
  // Ends the open box; Show returns result. No effect when no box is open.
  virtual void Close(int result) = 0;
};

// UiMessageBox's level logic over a given view: silent answers the default and
// shows nothing; full shows and answers; basic also closes the box with IdTimeout
// once timeout_ms have passed. IdTimeout from the view gives the default answer.
int ShowMessageBox(IMessageBoxView& view, const std::wstring& text, const std::wstring& title,
                   unsigned style, int default_answer, UiLevel level, int timeout_ms);

// The basic-mode time-out: 250000 ms, or BRANTLOW_MESSAGEBOX_TIMEOUT_MS when that
// is a shorter positive number (tests).
int MessageBoxTimeoutMs();

}  // namespace Brantlow
