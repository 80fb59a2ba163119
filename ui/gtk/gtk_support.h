// What every GTK view shares: text conversion, Windows-style captions, dialog
// units, layouts in pixels, and the nested main loop that runs a window
// modally while the windows under it are disabled, as a modal dialog does.
#pragma once
#include <gtk/gtk.h>

#include <exception>
#include <functional>
#include <mutex>
#include <string>

namespace Brantlow::Gtk {

std::string Utf8(const std::wstring& text);

// A static control's text as Windows shows it: "&&" is "&", a single "&" only
// marks the next letter and is not shown.
std::string StaticText(const std::wstring& text);
// A button caption as a GTK mnemonic: "&x" becomes "_x", "&&" becomes "&", and
// GTK's own "_" is doubled.
std::string MnemonicText(const std::wstring& text);

// Texts set as the Windows controls would show them, through the conversions above.
void SetWindowTitle(GtkWidget* window, const std::wstring& caption);
void SetStaticText(GtkWidget* label, const std::wstring& text);
void SetButtonCaption(GtkWidget* button, const std::wstring& caption);

// The dialog manager's conversion: horizontal units are a quarter of the font's
// average character width, vertical units an eighth of its height.
struct DialogUnits {
  int base_x = 6, base_y = 13;
  int X(int units) const { return (units * base_x + 2) / 4; }
  int Y(int units) const { return (units * base_y + 4) / 8; }
};
// The base units of a widget's font (the average width of "A".."Z" "a".."z").
DialogUnits DialogUnitsOf(GtkWidget* widget);
// The base units of the dialogs' font (a label's).
DialogUnits DialogFontUnits();

// A pixel rectangle of a child in a dialog window's client area.
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
};
void Place(GtkWidget* fixed, GtkWidget* child, const PixelRect& rect);
void Move(GtkWidget* fixed, GtkWidget* child, const PixelRect& rect);

// A top-level dialog window with a client area of the given size (a GtkLayout). The
// caller owns a reference, so the window outlives a close until the view goes;
// DestroyDialogWindow destroys it and drops that reference.
GtkWidget* NewDialogWindow(const char* name, int width, int height, GtkWidget** fixed);
void DestroyDialogWindow(GtkWidget* window);
// A dialog window with its template's caption, centred on the screen.
GtkWidget* NewCentredDialogWindow(const char* name, const char* title, int width, int height, GtkWidget** fixed);

// A push button with a mnemonic caption and a widget name.
GtkWidget* NewButton(const char* name, const char* text = "");

// The primary monitor's work area (the screen less the desktop's panels), in
// screen pixels; placements of top-level windows are relative to its origin.
GdkRectangle WorkArea();

// Whether a widget's window takes input now: no modal run is under way, or it is
// the window of the innermost one.
bool AcceptsInput(GtkWidget* widget);
// Keeps every window painted and none taking input until busy answers false.
void WaitWhile(const std::function<bool()>& busy);

// Runs window modally: the windows of the runs under way take no input meanwhile,
// the loop ends when Quit is called. Exceptions thrown by handlers are caught
// with Guard and raised again by Run once the loop has ended.
class ModalLoop {
 public:
  ModalLoop();
  ~ModalLoop();
  ModalLoop(const ModalLoop&) = delete;
  ModalLoop& operator=(const ModalLoop&) = delete;

  // window may be null (a run without a window of its own).
  void Run(GtkWidget* window);
  void Quit();
  bool Running() const { return running_; }
  // Calls action; what it throws ends the loop and leaves through Run.
  void Guard(const std::function<void()>& action);

 private:
  GMainLoop* loop_;
  bool running_ = false;
  std::exception_ptr error_;
};

// What a modal view shares with the posts of worker threads (which keep it alive
// until they have run): whether a run is under way, readable from any thread, and
// on the GTK thread whom a post reaches and in which loop. A post that finds them
// cleared arrived after the window closed and is dropped.
template <class Events>
struct ModalChannel {
  std::mutex mutex;
  bool open = false;
  Events* events = nullptr;  // GTK thread only
  ModalLoop* loop = nullptr;  // GTK thread only

  void SetOpen(bool value) {
    std::lock_guard<std::mutex> lock(mutex);
    open = value;
  }
  bool IsOpen() {
    std::lock_guard<std::mutex> lock(mutex);
    return open;
  }
  void Close() {
    SetOpen(false);
    events = nullptr;
    loop = nullptr;
  }
};

// Runs a function on the GTK thread (from any thread), soon after.
void PostToUi(std::function<void()> action);

// A descendant with the given widget name (set with gtk_widget_set_name), or null.
GtkWidget* FindNamed(GtkWidget* root, const char* name);

}  // namespace Brantlow::Gtk
