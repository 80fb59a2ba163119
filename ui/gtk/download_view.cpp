// The download window as a GTK window laid out like its dialog template (233 x
// 84 dialog units): the message, the status line, a progress bar of 0 to 1000,
// Start (the default button) and Cancel. Cancel, Esc and the close box all
// report OnCancel. The worker's records and close requests are queued to the
// GTK thread in order; once the window has closed they are dropped (and freed).
// Widget names: "message", "status", "progress", "start", "cancel".
#include <algorithm>
#include <functional>
#include <memory>

#include "ui/gtk/gtk_support.h"
#include "ui/gtk/static_text.h"
#include "ui/gtk/views.h"

namespace Brantlow::Gtk {

namespace {

constexpr int kIdleMs = 200;

using DownloadChannel = ModalChannel<IDownloadViewEvents>;

// Events reach the caller by two routes. Clicks, Esc, the close box and the timer go through
// Dispatch, which delivers nothing once ended_ is set. Posts go through Queue, whose closures hold
// the channel instead of the view, so one that runs late does not touch a view that is gone.
class GtkDownloadView final : public IDownloadView {
 public:
  GtkDownloadView() {
    // Sizes follow the label font. At the fallback base of 6 x 13, X(233) is (1398 + 2) / 4 = 350
    // pixels and Y(84) is (1092 + 4) / 8 = 137.
    DialogUnits du = DialogFontUnits();
    window_ = NewCentredDialogWindow("download-window", "Download components", du.X(233), du.Y(84), &fixed_);
    message_ = NewStatic("message", "Static");
    Place(fixed_, message_, {du.X(7), du.Y(7), du.X(219), du.Y(25)});
    status_ = NewStatic("status", "Status .....");
    Place(fixed_, status_, {du.X(7), du.Y(37), du.X(219), du.Y(8)});
    progress_ = gtk_progress_bar_new();
    gtk_widget_set_name(progress_, "progress");
    gtk_widget_set_valign(progress_, GTK_ALIGN_CENTER);
    Place(fixed_, progress_, {du.X(7), du.Y(48), du.X(219), du.Y(9)});
    start_ = NewButton("start");
    // gtk_window_set_default accepts only a widget that can be a default, so this must come before
    // it.
    gtk_widget_set_can_default(start_, TRUE);
    Place(fixed_, start_, {du.X(116), du.Y(63), du.X(50), du.Y(14)});
    cancel_ = NewButton("cancel");
    Place(fixed_, cancel_, {du.X(176), du.Y(63), du.X(50), du.Y(14)});
    gtk_window_set_default(GTK_WINDOW(window_), start_);

    g_signal_connect_swapped(start_, "clicked", G_CALLBACK(+[](GtkDownloadView* view) {
                               view->Dispatch([](IDownloadViewEvents& events) { events.OnStart(); });
                             }),
                             this);
    g_signal_connect_swapped(cancel_, "clicked", G_CALLBACK(+[](GtkDownloadView* view) { view->Cancel(); }), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                       static_cast<GtkDownloadView*>(data)->Cancel();
                       // TRUE stops GTK from destroying the window, which the view still uses;
                       // RunModal hides it when the run ends.
                       return TRUE;
                     }),
                     this);
    g_signal_connect(window_, "key-press-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer data) -> gboolean {
                       // FALSE passes other keys on, so Enter and the mnemonics keep working.
                       if (event->keyval != GDK_KEY_Escape) return FALSE;
                       static_cast<GtkDownloadView*>(data)->Cancel();
                       return TRUE;
                     }),
                     this);
    // Shows the contents only; the window itself stays hidden until RunModal presents it.
    gtk_widget_show_all(fixed_);
  }

  ~GtkDownloadView() override {
    // The handlers hold a bare pointer to this view, so they are cut off before the widgets are
    // destroyed.
    for (GtkWidget* widget : {start_, cancel_, window_}) g_signal_handlers_disconnect_by_data(widget, this);
    DestroyDialogWindow(window_);
  }

  void SetCaption(const std::wstring& caption) override {
    SetWindowTitle(window_, caption);
  }
  void SetMessage(const std::wstring& message) override {
    SetStaticText(message_, message);
  }
  void SetStatus(const std::wstring& status) override {
    SetStaticText(status_, status);
  }
  void SetProgress(int permille) override {
    // 250 gives 0.25; values outside the range are held at its ends, so 1200 gives 1.0.
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(progress_), std::clamp(permille, 0, 1000) / 1000.0);
  }
  void SetButtons(const std::wstring& start, const std::wstring& cancel) override {
    SetButtonCaption(start_, start);
    SetButtonCaption(cancel_, cancel);
  }
  void ShowStart(bool shown) override { gtk_widget_set_visible(start_, shown); }
  void EnableStart(bool enabled) override { gtk_widget_set_sensitive(start_, enabled); }

  void RunModal(IDownloadViewEvents& events) override {
    ended_ = false;
    // Opened before OnInit, so that what a worker started there posts is queued and not dropped.
    channel_->SetOpen(true);
    channel_->events = &events;
    channel_->loop = &loop_;
    guint idle = g_timeout_add(kIdleMs,
                               [](gpointer data) -> gboolean {
                                 static_cast<GtkDownloadView*>(data)->Dispatch(
                                     [](IDownloadViewEvents& events) { events.OnIdle(); });
                                 return G_SOURCE_CONTINUE;
                               },
                               this);
    // The destructor cleans up on each way out: the loop's end, an End called from OnInit, or an
    // exception from either.
    struct Close {
      GtkDownloadView& view;
      guint idle;
      ~Close() {
        g_source_remove(idle);
        view.channel_->Close();
        gtk_widget_hide(view.window_);
      }
    } close{*this, idle};
    events.OnInit();
    // An End from OnInit finds no loop to stop, and a later Run would not know of it, so the run
    // is left here before the window shows.
    if (ended_) return;
    gtk_window_present(GTK_WINDOW(window_));
    loop_.Run(window_);
  }
  void End() override {
    if (ended_) return;
    ended_ = true;
    loop_.Quit();
  }

  void Post(std::unique_ptr<DownloadNotice> notice) override {
    // std::function needs a copyable callable, which a captured unique_ptr would prevent. The
    // shared pointer owns the notice until the handler moves its contents out, or frees it with a
    // dropped post. The notice must not be null.
    std::shared_ptr<DownloadNotice> owned(notice.release());
    Queue([owned](IDownloadViewEvents& events) {
      events.OnNotice(std::make_unique<DownloadNotice>(std::move(*owned)));
    });
  }
  void PostCloseRequest() override {
    Queue([](IDownloadViewEvents& events) { events.OnCloseRequest(); });
  }

 private:
  using Handler = std::function<void(IDownloadViewEvents&)>;

  void Cancel() {
    Dispatch([](IDownloadViewEvents& events) { events.OnCancel(); });
  }

  void Dispatch(const Handler& handler) {
    // Guard keeps exceptions from unwinding through GTK's C code; Run raises them again in
    // RunModal.
    if (channel_->events && !ended_) loop_.Guard([&] { handler(*channel_->events); });
  }

  void Queue(Handler handler) {
    // May run on a worker's thread, so it reads only the locked flag. The events and loop pointers
    // are examined later, in the closure, on the GTK thread.
    if (!channel_->IsOpen()) return;
    PostToUi([channel = channel_, handler = std::move(handler)] {
      if (!channel->events || !channel->loop) return;  // the window closed meanwhile
      channel->loop->Guard([&] { handler(*channel->events); });
    });
  }

  GtkWidget* window_;
  GtkWidget* fixed_;
  GtkWidget* message_;
  GtkWidget* status_;
  GtkWidget* progress_;
  GtkWidget* start_;
  GtkWidget* cancel_;
  // Shared with the queued closures, each of which keeps the channel alive until it has run.
  std::shared_ptr<DownloadChannel> channel_ = std::make_shared<DownloadChannel>();
  ModalLoop loop_;
  // Set by the first End of a run and cleared at the start of the next.
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<IDownloadView> CreateDownloadView() { return std::make_unique<GtkDownloadView>(); }

}  // namespace Brantlow::Gtk
