// A small progress window of the install run (a component runs, the payload is
// extracted): a caption, a message, a status line and a busy indicator, with a
// timer that polls the work and a status message a worker thread may post.
#pragma once
#include <memory>
#include <string>

namespace Brantlow {

enum class ProgressEnding { Ok, Cancel };

class IProgressEvents {
 public:
  virtual ~IProgressEvents() = default;
  virtual void OnInitDialog() = 0;
  virtual void OnTimer(int timer_id) = 0;
  // A status posted by a worker; the text is the receiver's now.
  virtual void OnStatus(std::unique_ptr<std::wstring> text) = 0;
};

class IProgressView {
 public:
  virtual ~IProgressView() = default;

  virtual void SetCaption(const std::wstring& caption) = 0;
  virtual void SetMessage(const std::wstring& message) = 0;
  virtual void SetStatus(const std::wstring& status) = 0;
  virtual void ShowBusy(bool show) = 0;
  virtual void StopBusy() = 0;
  virtual void Show(bool show) = 0;
  // Timer ids are not 0; SetTimer answers the id, or 0 when no timer could be set.
  virtual int SetTimer(int timer_id, int milliseconds) = 0;
  virtual void KillTimer(int timer_id) = 0;

  // Calls OnInitDialog, then delivers timer ticks and posted statuses until End;
  // the user's cancel (Esc, close box) is ignored. Handler exceptions leave
  // through RunModal.
  virtual ProgressEnding RunModal(IProgressEvents& events) = 0;
  virtual void End(ProgressEnding ending) = 0;

  // From any thread: whether the window exists (a modal run is under way), and
  // a status for OnStatus; a post to a window that does not exist is dropped.
  virtual bool IsOpen() const = 0;
  virtual void PostStatus(std::unique_ptr<std::wstring> text) = 0;
};

}  // namespace Brantlow
