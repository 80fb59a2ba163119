// The main dialog as a GTK window laid out like its dialog template (305 x 156
// dialog units, converted with the font's average character size), with every
// element at a pixel rectangle that configured positions move. Widget names:
// "message", "picture", "osinfo", "link", "components" (rows "entry-N", boxes
// "check-N"), "install", "skip", "cancel".
#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include "ui/gtk/components_list.h"
#include "ui/gtk/gtk_support.h"
#include "ui/gtk/hyperlink.h"
#include "ui/gtk/picture.h"
#include "ui/gtk/static_text.h"
#include "ui/gtk/views.h"

namespace Brantlow::Gtk {

namespace {

// Widgets and their rectangles are kept side by side: the constructor fills both maps from the
// template, GetPlacement reads the stored rectangle, and SetPlacement updates it and moves the
// widget. User actions pass through Dispatch to the events object of the current run.
class GtkMainWindowView final : public IMainWindowView {
 public:
  GtkMainWindowView() {
    DialogUnits du = DialogFontUnits();
    int width = du.X(305), height = du.Y(156);
    window_ = NewDialogWindow("main-window", width, height, &fixed_);
    // Minimise box and system menu, no resizing; shown in the task bar.
    gtk_window_set_type_hint(GTK_WINDOW(window_), GDK_WINDOW_TYPE_HINT_NORMAL);
    // Centred on the work area, in its coordinates.
    GdkRectangle area = WorkArea();
    // Half of what the window leaves free. With the fallback units the window is 458 x 254, so in
    // a 1024 x 768 area it starts at (283, 257).
    int x = (area.width - width) / 2, y = (area.height - height) / 2;
    rects_[MainWindowElement::Dialog] = {x, y, x + width, y + height};

    // Places a widget and records it under its element. PixelRect holds a size but the stored
    // rectangle holds edges: at 6 x 13, the Cancel button's 248, 132, 50, 16 becomes pixels 372,
    // 215, 75, 26 and is stored as 372, 215, 447, 241.
    auto add = [&](MainWindowElement element, GtkWidget* widget, int dx, int dy, int dw, int dh) {
      PixelRect rect{du.X(dx), du.Y(dy), du.X(dw), du.Y(dh)};
      Place(fixed_, widget, rect);
      widgets_[element] = widget;
      rects_[element] = {rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
    };
    cancel_ = NewButton("cancel", "Annulla");
    add(MainWindowElement::CancelButton, cancel_, 248, 132, 50, 16);
    install_ = NewButton("install", "Install");
    add(MainWindowElement::InstallButton, install_, 188, 132, 50, 16);
    add(MainWindowElement::ComponentsList, list_.Widget(), 88, 37, 210, 71);
    message_ = NewStatic("message", "Message");
    add(MainWindowElement::Message, message_, 87, 7, 211, 24);
    picture_ = gtk_image_new();
    gtk_widget_set_name(picture_, "picture");
    add(MainWindowElement::Bitmap, picture_, 7, 7, 75, 130);
    os_info_ = NewStatic("osinfo", "Operating System");
    add(MainWindowElement::OsInfo, os_info_, 7, 140, 121, 8);
    link_.SetCaption(L"Info Link");
    add(MainWindowElement::OtherInfoLink, link_.Widget(), 87, 110, 157, 12);
    skip_ = NewButton("skip", "Skip");
    add(MainWindowElement::SkipButton, skip_, 128, 132, 50, 16);
    // GTK accepts a default widget only once it is allowed to be one.
    gtk_widget_set_can_default(install_, TRUE);
    gtk_window_set_default(GTK_WINDOW(window_), install_);

    g_signal_connect_swapped(install_, "clicked", G_CALLBACK(+[](GtkMainWindowView* view) {
                               view->Dispatch(&IMainWindowEvents::OnInstall);
                             }),
                             this);
    g_signal_connect_swapped(skip_, "clicked", G_CALLBACK(+[](GtkMainWindowView* view) {
                               view->Dispatch(&IMainWindowEvents::OnSkip);
                             }),
                             this);
    g_signal_connect_swapped(cancel_, "clicked", G_CALLBACK(+[](GtkMainWindowView* view) {
                               view->Dispatch(&IMainWindowEvents::OnCancel);
                             }),
                             this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                       static_cast<GtkMainWindowView*>(data)->Dispatch(&IMainWindowEvents::OnCancel);
                       // Keeps GTK from destroying the window; the run ends only if OnCancel leads
                       // to End.
                       return TRUE;
                     }),
                     this);
    g_signal_connect(window_, "key-press-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer data) -> gboolean {
                       auto* view = static_cast<GtkMainWindowView*>(data);
                       // Other keys continue to GTK, for focus movement, mnemonics and the default
                       // button.
                       if (event->keyval != GDK_KEY_Escape) return FALSE;
                       // Esc is the Cancel button's: nothing while it is disabled.
                       if (gtk_widget_is_sensitive(view->cancel_)) view->Dispatch(&IMainWindowEvents::OnCancel);
                       return TRUE;
                     }),
                     this);
    // Leaves the window itself hidden, so configured placements can be applied before Show.
    gtk_widget_show_all(fixed_);
  }

  ~GtkMainWindowView() override {
    // These handlers carry a bare pointer to the view. The link disconnects its own in its
    // destructor, which runs after this body, when the window is already destroyed.
    for (GtkWidget* widget : {install_, skip_, cancel_, window_}) g_signal_handlers_disconnect_by_data(widget, this);
    DestroyDialogWindow(window_);
  }

  void SetCaption(const std::wstring& caption) override {
    SetWindowTitle(window_, caption);
  }
  void SetMessage(const std::wstring& message) override {
    SetStaticText(message_, message);
  }
  void SetOsInfo(const std::wstring& text) override {
    SetStaticText(os_info_, text);
  }
  void SetButtonCaptions(const std::wstring& install, const std::wstring& skip,
                         const std::wstring& cancel) override {
    SetButtonCaption(install_, install);
    SetButtonCaption(skip_, skip);
    SetButtonCaption(cancel_, cancel);
  }
  void ShowSkip(bool show) override { gtk_widget_set_visible(skip_, show); }
  void EnableInstall(bool enable) override { gtk_widget_set_sensitive(install_, enable); }
  void EnableCancel(bool enable) override { gtk_widget_set_sensitive(cancel_, enable); }
  void SetLink(const std::wstring& caption, const std::wstring& target) override {
    link_.SetCaption(caption);
    link_.SetLink(target);
    // A link without a caption is hidden altogether, not left as an empty area.
    gtk_widget_set_visible(link_.Widget(), !caption.empty());
  }
  void EnableLink(bool enable) override { gtk_widget_set_sensitive(link_.Widget(), enable); }
  void SetPictureFile(const std::wstring& path) override { SetPicture(PixbufFromFile(path)); }
  void SetPictureBytes(const Tamlib::Bytes& bitmap) override { SetPicture(PixbufFromBytes(bitmap)); }

  // The map's operator adds an all-zero rectangle for an element it lacks, so the constructor has
  // to register each one that is asked for.
  WindowRect GetPlacement(MainWindowElement element) override { return rects_[element]; }
  void SetPlacement(MainWindowElement element, const WindowRect& rect) override {
    // Stored as given, even where the widget's size is then raised to 1 pixel, so GetPlacement
    // returns exactly what was set.
    rects_[element] = rect;
    // Edges back to a size: 10, 20, 110, 60 is a widget of 100 x 40 at (10, 20).
    PixelRect pixels{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
    if (element != MainWindowElement::Dialog) {
      Move(fixed_, widgets_[element], pixels);
      return;
    }
    // The window cannot be resized by the user, so it takes its size from the layout's request;
    // changing the request resizes the dialog.
    gtk_widget_set_size_request(fixed_, std::max(pixels.width, 1), std::max(pixels.height, 1));
    MoveWindow();
  }
  void Show(bool show) override {
    if (!show) {
      gtk_widget_hide(window_);
      return;
    }
    // Repeated at each show, because a window manager may choose a new place for a window that was
    // hidden.
    MoveWindow();
    // The default button takes the focus; focus on the list would highlight an entry.
    if (!gtk_window_get_focus(GTK_WINDOW(window_))) gtk_window_set_focus(GTK_WINDOW(window_), install_);
    gtk_window_present(GTK_WINDOW(window_));
  }

  void ClearList() override { list_.Clear(); }
  int AddEntry(const std::wstring& text) override { return list_.Add(text); }
  int EntryCount() const override { return list_.Count(); }
  void SetChecked(int entry, bool checked) override { list_.SetChecked(entry, checked); }
  bool IsChecked(int entry) const override { return list_.IsChecked(entry); }
  void EnableEntry(int entry, bool enable) override { list_.Enable(entry, enable); }
  int TextWidth(const std::wstring& text) override { return list_.TextWidth(text); }
  void SetHorizontalExtent(int width) override { list_.SetHorizontalExtent(width); }

  // OnInitDialog runs before the window is shown and may already call End, in which case the loop
  // is skipped. OnDestroy is called once on each path, while events_ is still set and before the
  // window is hidden.
  MainWindowEnding RunModal(IMainWindowEvents& events) override {
    events_ = &events;
    ending_.reset();
    // Declared outside the try block, so it acts after OnDestroy, whether the run returns or
    // throws.
    struct Destroy {
      GtkMainWindowView& view;
      ~Destroy() {
        gtk_widget_hide(view.window_);
        view.events_ = nullptr;
      }
    } destroy{*this};
    try {
      events.OnInitDialog();
      if (!ending_) {
        Show(true);
        loop_.Run(window_);
      }
    } catch (...) {
      events.OnDestroy();
      throw;
    }
    // Outside the try block, so an exception thrown by OnDestroy does not lead to a second call.
    events.OnDestroy();
    // Cancel stands in if the loop ended with no ending recorded.
    return ending_.value_or(MainWindowEnding::Cancel);
  }
  void End(MainWindowEnding ending) override {
    // The first ending is kept. During OnInitDialog the loop is not running, so Quit has no effect
    // and RunModal checks ending_ itself.
    if (ending_) return;
    ending_ = ending;
    loop_.Quit();
  }
  // The qualifier is needed: a plain WaitWhile would name this method and call itself without end.
  void WaitWhile(const std::function<bool()>& busy) override { Gtk::WaitWhile(busy); }

 private:
  void MoveWindow() {
    const WindowRect& dialog = rects_[MainWindowElement::Dialog];
    // Read afresh, as panels and monitors can change. With an area starting at (0, 28), a dialog
    // at (283, 243) goes to screen position (283, 271).
    GdkRectangle area = WorkArea();
    gtk_window_move(GTK_WINDOW(window_), area.x + dialog.left, area.y + dialog.top);
  }

  // Takes over the caller's reference: the image adds its own and this one is dropped, so callers
  // must not unref the pixbuf.
  void SetPicture(GdkPixbuf* pixbuf) {
    gtk_image_set_from_pixbuf(GTK_IMAGE(picture_), pixbuf);  // centred, as the template's picture is
    g_object_unref(pixbuf);
  }

  void Dispatch(void (IMainWindowEvents::*handler)()) {
    // Once an ending is recorded further actions are dropped, so a second click on Install before
    // the loop stops is not reported.
    if (events_ && !ending_) loop_.Guard([&] { (events_->*handler)(); });
  }

  GtkWidget* window_;
  GtkWidget* fixed_;
  GtkWidget* install_;
  GtkWidget* skip_;
  GtkWidget* cancel_;
  GtkWidget* message_;
  GtkWidget* picture_;
  GtkWidget* os_info_;
  ComponentsList list_;
  Hyperlink link_;
  // Borrowed pointers for SetPlacement. The dialog has no entry here, only in rects_, which is why
  // SetPlacement handles it separately.
  std::map<MainWindowElement, GtkWidget*> widgets_;
  // Pixel edges: the dialog's relative to the work area, the others' relative to the dialog's
  // client area.
  std::map<MainWindowElement, WindowRect> rects_;
  IMainWindowEvents* events_ = nullptr;
  ModalLoop loop_;
  // Empty while the run is undecided; RunModal resets it, so the view can be run again.
  std::optional<MainWindowEnding> ending_;
};

}  // namespace

std::unique_ptr<IMainWindowView> CreateMainWindowView() { return std::make_unique<GtkMainWindowView>(); }

}  // namespace Brantlow::Gtk
