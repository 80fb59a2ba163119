// The progress window of a running component and of the payload extraction as
// a GTK window laid out like its dialog template (256 x 70 dialog units): the
// message, the status line and the busy indicator, which the logic keeps
// hidden. It has no close box; Esc and closing are ignored. Timers are GLib
// timeouts; a worker's status is queued to the GTK thread and dropped there
// when the window has closed meanwhile. Widget names: "message", "status", "busy".
#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include "ui/gtk/busy_progress.h"
#include "ui/gtk/gtk_support.h"
#include "ui/gtk/static_text.h"
#include "ui/gtk/views.h"

namespace Brantlow::Gtk {

namespace {

using ProgressChannel = ModalChannel<IProgressEvents>;

class GtkProgressView final : public IProgressView {
 public:
  GtkProgressView() {
    DialogUnits du = DialogFontUnits();
    window_ = NewCentredDialogWindow("progress-window", "Install Component", du.X(256), du.Y(70), &fixed_);
    gtk_window_set_deletable(GTK_WINDOW(window_), FALSE);
    message_ = NewStatic("message", "22");
    Place(fixed_, message_, {du.X(7), du.Y(7), du.X(236), du.Y(30)});
    status_ = NewStatic("status", "Help Install");
    Place(fixed_, status_, {du.X(7), du.Y(43), du.X(236), du.Y(13)});
    Place(fixed_, busy_.Widget(), {du.X(7), du.Y(53), du.X(242), du.Y(8)});
    g_signal_connect(window_, "delete-event", G_CALLBACK(gtk_true), nullptr);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer) -> gboolean {
                       return event->keyval == GDK_KEY_Escape;
                     }),
                     nullptr);
    gtk_widget_show_all(fixed_);
  }

  ~GtkProgressView() override {
    for (auto& [id, source] : timers_) g_source_remove(source);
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
  void ShowBusy(bool show) override { gtk_widget_set_visible(busy_.Widget(), show); }
  void StopBusy() override { busy_.Stop(); }
  void Show(bool show) override {
    visible_ = show;
    if (!show) gtk_widget_hide(window_);
    else if (channel_->loop) gtk_window_present(GTK_WINDOW(window_));
  }

  int SetTimer(int timer_id, int milliseconds) override {
    if (timer_id == 0) return 0;
    KillTimer(timer_id);
    auto* tick = new Tick{this, timer_id};
    timers_[timer_id] = g_timeout_add_full(
        G_PRIORITY_DEFAULT, std::max(milliseconds, 1),
        [](gpointer data) -> gboolean {
          auto* tick = static_cast<Tick*>(data);
          tick->view->OnTick(tick->id);
          return G_SOURCE_CONTINUE;
        },
        tick, [](gpointer data) { delete static_cast<Tick*>(data); });
    return timer_id;
  }
  void KillTimer(int timer_id) override {
    auto found = timers_.find(timer_id);
    if (found == timers_.end()) return;
    guint source = found->second;
    timers_.erase(found);
    g_source_remove(source);
  }

  ProgressEnding RunModal(IProgressEvents& events) override {
    ending_.reset();
    visible_ = true;  // a modal window is shown unless it hides itself
    channel_->SetOpen(true);
    channel_->events = &events;
    struct Close {
      GtkProgressView& view;
      ~Close() {
        view.channel_->Close();
        while (!view.timers_.empty()) view.KillTimer(view.timers_.begin()->first);
        gtk_widget_hide(view.window_);
      }
    } close{*this};
    events.OnInitDialog();
    if (ending_) return *ending_;
    channel_->loop = &loop_;
    if (visible_) gtk_window_present(GTK_WINDOW(window_));
    loop_.Run(window_);
    return ending_.value_or(ProgressEnding::Cancel);
  }
  void End(ProgressEnding ending) override {
    if (ending_) return;
    ending_ = ending;
    loop_.Quit();
  }

  bool IsOpen() const override { return channel_->IsOpen(); }
  void PostStatus(std::unique_ptr<std::wstring> text) override {
    if (!channel_->IsOpen()) return;  // no window: the text is freed here
    std::shared_ptr<std::wstring> owned(text.release());
    PostToUi([channel = channel_, owned] {
      if (!channel->events || !channel->loop) return;  // the window closed meanwhile
      auto text = std::make_unique<std::wstring>(std::move(*owned));
      channel->loop->Guard([&] { channel->events->OnStatus(std::move(text)); });
    });
  }

 private:
  struct Tick {
    GtkProgressView* view;
    int id;
  };

  void OnTick(int id) {
    if (!channel_->events || !channel_->loop) return;  // a tick before the loop runs waits for it
    loop_.Guard([&] { channel_->events->OnTimer(id); });
  }

  GtkWidget* window_;
  GtkWidget* fixed_;
  GtkWidget* message_;
  GtkWidget* status_;
  BusyProgress busy_;
  bool visible_ = true;
  std::map<int, guint> timers_;
  std::shared_ptr<ProgressChannel> channel_ = std::make_shared<ProgressChannel>();
  ModalLoop loop_;
  std::optional<ProgressEnding> ending_;
};

}  // namespace

std::unique_ptr<IProgressView> CreateProgressView() { return std::make_unique<GtkProgressView>(); }

}  // namespace Brantlow::Gtk
