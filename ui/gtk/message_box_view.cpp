#include "ui/gtk/message_box_view.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "ui/gtk/gtk_support.h"
#include "ui/gtk/views.h"
#include "ui/message_box.h"

namespace Brantlow::Gtk {

namespace {

// What the GTK thread and a closing thread share about the box being shown.
struct BoxState {
  std::mutex mutex;
  bool open = false;
  unsigned serial = 0;  // which Show is under way
  // GTK thread only:
  ModalLoop* loop = nullptr;
  int result = IdTimeout;
};

// The icon a Windows box shows for its style; GTK 3 dialogs show none by themselves.
const char* IconOf(unsigned style) {
  switch (style & 0xF0) {
    case MbIconError: return "dialog-error";
    case MbIconQuestion: return "dialog-question";
    case MbIconWarning: return "dialog-warning";
    case MbIconInformation: return "dialog-information";
    default: return nullptr;
  }
}

GtkMessageType TypeOf(unsigned style) {
  switch (style & 0xF0) {
    case MbIconError: return GTK_MESSAGE_ERROR;
    case MbIconQuestion: return GTK_MESSAGE_QUESTION;
    case MbIconWarning: return GTK_MESSAGE_WARNING;
    case MbIconInformation: return GTK_MESSAGE_INFO;
    default: return GTK_MESSAGE_OTHER;
  }
}

// The text in a scrolled pane that grows with it up to what the work area leaves
// for the title, the icon's margins and the buttons: a listing of thousands of
// lines scrolls, and the buttons stay on the screen.
void ScrollWhenTall(GtkWidget* box) {
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box));
  GList* children = gtk_container_get_children(GTK_CONTAINER(area));
  GtkWidget* label = children ? GTK_WIDGET(children->data) : nullptr;  // the primary text
  g_list_free(children);
  if (!label || !GTK_IS_LABEL(label)) return;
  constexpr int kFrameAndButtons = 160;
  GtkWidget* pane = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_widget_set_name(pane, "message-pane");
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(pane), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(pane), TRUE);
  gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(pane), TRUE);
  gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(pane),
                                             std::max(WorkArea().height - kFrameAndButtons, 100));
  g_object_ref(label);
  gtk_container_remove(GTK_CONTAINER(area), label);
  gtk_container_add(GTK_CONTAINER(pane), label);
  g_object_unref(label);
  gtk_box_pack_start(GTK_BOX(area), pane, TRUE, TRUE, 0);
  gtk_box_reorder_child(GTK_BOX(area), pane, 0);
}

class GtkMessageBoxView final : public IMessageBoxView {
 public:
  int Show(const std::wstring& text, const std::wstring& title, unsigned style,
           const std::function<void()>& on_shown) override {
    bool question = (style & 0xF) == MbYesNo;
    GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, TypeOf(style), GTK_BUTTONS_NONE, "%s",
                                            Utf8(text).c_str());
    gtk_widget_set_name(box, "message-box");
    ScrollWhenTall(box);
    SetWindowTitle(box, title);
    gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
    if (const char* icon = IconOf(style)) {
      GtkWidget* image = gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_DIALOG);
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS  // the one way to put an icon into a GTK 3 message dialog
      gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(box), image);
      G_GNUC_END_IGNORE_DEPRECATIONS
      gtk_widget_show(image);
    }
    if (question) {
      gtk_widget_set_name(gtk_dialog_add_button(GTK_DIALOG(box), "_Yes", IdYes), "yes");
      gtk_widget_set_name(gtk_dialog_add_button(GTK_DIALOG(box), "_No", IdNo), "no");
      gtk_dialog_set_default_response(GTK_DIALOG(box), IdYes);
      // A question has no close box and no Esc: it takes an answer.
      gtk_window_set_deletable(GTK_WINDOW(box), FALSE);
    } else {
      gtk_widget_set_name(gtk_dialog_add_button(GTK_DIALOG(box), "OK", IdOk), "ok");
      gtk_dialog_set_default_response(GTK_DIALOG(box), IdOk);
    }
    ModalLoop loop;
    struct Context {
      BoxState& state;
      bool question;
    } context{*state_, question};
    g_signal_connect(box, "response", G_CALLBACK(+[](GtkDialog*, gint response, gpointer data) {
                       auto* context = static_cast<Context*>(data);
                       if (response == GTK_RESPONSE_DELETE_EVENT) {
                         if (context->question) return;  // no close box on a question
                         response = IdOk;
                       }
                       context->state.result = response;
                       if (context->state.loop) context->state.loop->Quit();
                     }),
                     &context);
    // The close box answers like a button (above); the box itself stays until Show ends.
    g_signal_connect(box, "delete-event", G_CALLBACK(+[](GtkWidget* box, GdkEvent*, gpointer) -> gboolean {
                       gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_DELETE_EVENT);
                       return TRUE;
                     }),
                     nullptr);
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      state_->open = true;
      ++state_->serial;
    }
    state_->loop = &loop;
    state_->result = IdTimeout;
    struct Closer {
      BoxState& state;
      GtkWidget* box;
      ~Closer() {
        {
          std::lock_guard<std::mutex> lock(state.mutex);
          state.open = false;
        }
        state.loop = nullptr;
        gtk_widget_destroy(box);
      }
    } closer{*state_, box};
    gtk_widget_show_all(box);
    if (on_shown) on_shown();
    loop.Run(box);
    return state_->result;
  }

  bool IsOpen() const override {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->open;
  }

  void Close(int result) override {
    unsigned serial;
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      if (!state_->open) return;
      serial = state_->serial;
    }
    PostToUi([state = state_, serial, result] {
      {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (!state->open || state->serial != serial) return;  // answered meanwhile
      }
      state->result = result;
      if (state->loop) state->loop->Quit();
    });
  }

 private:
  std::shared_ptr<BoxState> state_ = std::make_shared<BoxState>();
};

}  // namespace

std::unique_ptr<IMessageBoxView> CreateMessageBoxView() { return std::make_unique<GtkMessageBoxView>(); }

int ShowPlainMessageBox(const std::wstring& text, unsigned style) {
  GtkMessageBoxView view;
  return view.Show(text, MessageBoxTitle(), style, nullptr);
}

}  // namespace Brantlow::Gtk
