// The language selector as a GTK window laid out like its dialog template
// (220 x 166 dialog units): the prompt, the list of languages (unsorted; a
// double click or Enter confirms), OK (default) and Cancel, and the banner
// picture, which the template keeps hidden. Widget names: "prompt",
// "languages", "entry-N" (rows from 0), "ok", "cancel".
#include <memory>
#include <string>
#include <vector>

#include "ui/gtk/gtk_support.h"
#include "ui/gtk/picture.h"
#include "ui/gtk/static_text.h"
#include "ui/gtk/views.h"

namespace Brantlow::Gtk {

namespace {

// The caller adds the rows and texts first, then calls RunModal, which returns how the dialog
// ended. Signals are reported only during that run, while events_ is set.
class GtkLanguageSelectorView final : public ILanguageSelectorView {
 public:
  GtkLanguageSelectorView() {
    DialogUnits du = DialogFontUnits();
    window_ = NewCentredDialogWindow("language-selector", "Choose Language", du.X(220), du.Y(166), &fixed_);

    prompt_ = NewStatic("prompt", "Please choose the installation language:");
    Place(fixed_, prompt_, {du.X(7), du.Y(4), du.X(189), du.Y(11)});

    list_ = gtk_list_box_new();
    gtk_widget_set_name(list_, "languages");
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(list_), GTK_SELECTION_SINGLE);
    // With single-click activation off, a click only selects, and "row-activated" is left to the
    // double click and Enter.
    gtk_list_box_set_activate_on_single_click(GTK_LIST_BOX(list_), FALSE);
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    // Rows that do not fit scroll vertically; there is no horizontal scroll bar.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(scroller), list_);
    Place(fixed_, scroller, {du.X(7), du.Y(17), du.X(204), du.Y(123)});

    picture_ = gtk_image_new();
    gtk_widget_set_name(picture_, "picture");
    Place(fixed_, picture_, {du.X(13), du.Y(38), du.X(137), du.Y(49)});

    ok_ = NewButton("ok");
    // Must precede gtk_window_set_default, which refuses a widget that cannot be a default.
    gtk_widget_set_can_default(ok_, TRUE);
    Place(fixed_, ok_, {du.X(106), du.Y(145), du.X(50), du.Y(14)});
    cancel_ = NewButton("cancel");
    Place(fixed_, cancel_, {du.X(161), du.Y(145), du.X(50), du.Y(14)});
    gtk_window_set_default(GTK_WINDOW(window_), ok_);

    g_signal_connect(list_, "row-selected", G_CALLBACK(OnRowSelected), this);
    g_signal_connect(list_, "row-activated", G_CALLBACK(OnRowActivated), this);
    g_signal_connect(ok_, "clicked", G_CALLBACK(OnOk), this);
    g_signal_connect(cancel_, "clicked", G_CALLBACK(OnCancelClicked), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(OnKey), this);
    gtk_widget_show_all(fixed_);
    // Has to follow gtk_widget_show_all, which would show the picture again.
    gtk_widget_hide(picture_);  // the template keeps the banner hidden
  }

  ~GtkLanguageSelectorView() override {
    // The handlers hold a bare pointer to this view, and destroying the widgets can still emit
    // signals such as a selection change.
    g_signal_handlers_disconnect_by_data(list_, this);
    g_signal_handlers_disconnect_by_data(ok_, this);
    g_signal_handlers_disconnect_by_data(cancel_, this);
    g_signal_handlers_disconnect_by_data(window_, this);
    DestroyDialogWindow(window_);
  }

  void SetCaption(const std::wstring& caption) override {
    SetWindowTitle(window_, caption);
  }
  void SetTexts(const std::wstring& prompt, const std::wstring& ok, const std::wstring& cancel) override {
    SetStaticText(prompt_, prompt);
    SetButtonCaption(ok_, ok);
    SetButtonCaption(cancel_, cancel);
  }
  void AddEntry(const std::wstring& text) override {
    // The text is not passed through StaticText, so an "&" in a language's name stays visible.
    GtkWidget* label = gtk_label_new(Utf8(text).c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    GtkWidget* row = gtk_list_box_row_new();
    // Named before count_ grows, so the first row is "entry-0". Rows are appended and never
    // removed, which keeps the number equal to the row's index.
    gtk_widget_set_name(row, ("entry-" + std::to_string(count_)).c_str());
    gtk_container_add(GTK_CONTAINER(row), label);
    // The constructor's show_all ran before this row existed, so the row has to be shown here.
    gtk_widget_show_all(row);
    gtk_list_box_insert(GTK_LIST_BOX(list_), row, -1);
    ++count_;
  }
  int EntryCount() const override { return count_; }
  void SetBanner(const Tamlib::Bytes& bitmap) override {
    GdkPixbuf* pixbuf = PixbufFromBytes(bitmap);
    gtk_image_set_from_pixbuf(GTK_IMAGE(picture_), pixbuf);
    // The image holds its own reference, so this gives up ours.
    g_object_unref(pixbuf);
  }
  void SetSelection(int position) override {
    // A selection set by the program is not reported, as LB_SETCURSEL is not.
    quiet_ = true;
    // An index outside the list, such as -1, yields no row and clears the selection; Selection
    // then answers -1.
    GtkListBoxRow* row = gtk_list_box_get_row_at_index(GTK_LIST_BOX(list_), position);
    if (row) gtk_list_box_select_row(GTK_LIST_BOX(list_), row);
    else gtk_list_box_unselect_all(GTK_LIST_BOX(list_));
    quiet_ = false;
  }
  int Selection() const override {
    GtkListBoxRow* row = gtk_list_box_get_selected_row(GTK_LIST_BOX(list_));
    return row ? gtk_list_box_row_get_index(row) : -1;
  }

  // Shows the dialog and blocks until End is called or a handler throws; an exception leaves
  // through here after Reset has run.
  SelectorEnding RunModal(ILanguageSelectorEvents& events) override {
    events_ = &events;
    ended_ = false;
    ending_ = SelectorEnding::Other;
    // Clears events_ and hides the window on return and on exception alike. The rows and texts
    // stay, since only the destructor destroys the window.
    struct Reset {
      GtkLanguageSelectorView& view;
      ~Reset() {
        view.events_ = nullptr;
        gtk_widget_hide(view.window_);
      }
    } reset{*this};
    // Focus on the list would select its first row, which the user did not choose.
    gtk_window_set_focus(GTK_WINDOW(window_), ok_);
    gtk_window_present(GTK_WINDOW(window_));
    loop_.Run(window_);
    return ending_;
  }
  void End(SelectorEnding ending) override {
    // The first ending stands: if Cancel is handled after OK in the same run, ending_ is not
    // overwritten.
    if (ended_) return;
    ended_ = true;
    ending_ = ending;
    loop_.Quit();
  }

 private:
  void Dispatch(void (ILanguageSelectorEvents::*handler)()) {
    // Between runs events_ is null and the signal is ignored. Guard holds an exception until the
    // loop is over, as it must not pass through GTK's C frames.
    if (events_) loop_.Guard([&] { (events_->*handler)(); });
  }

  static void OnRowSelected(GtkListBox*, GtkListBoxRow* row, gpointer data) {
    auto* view = static_cast<GtkLanguageSelectorView*>(data);
    // quiet_ covers SetSelection, because GTK emits this signal for changes made by the program
    // too.
    if (view->quiet_ || !view->events_) return;
    // GTK passes no row when the selection is cleared, which is reported as -1.
    int position = row ? gtk_list_box_row_get_index(row) : -1;
    view->loop_.Guard([&] { view->events_->OnSelectionChanged(position); });
  }
  static void OnRowActivated(GtkListBox*, GtkListBoxRow*, gpointer data) {
    static_cast<GtkLanguageSelectorView*>(data)->Dispatch(&ILanguageSelectorEvents::OnConfirm);
  }
  static void OnOk(GtkButton*, gpointer data) {
    static_cast<GtkLanguageSelectorView*>(data)->Dispatch(&ILanguageSelectorEvents::OnConfirm);
  }
  static void OnCancelClicked(GtkButton*, gpointer data) {
    static_cast<GtkLanguageSelectorView*>(data)->Dispatch(&ILanguageSelectorEvents::OnCancel);
  }
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<GtkLanguageSelectorView*>(data)->Dispatch(&ILanguageSelectorEvents::OnCancel);
    // Handled: GTK would otherwise destroy the window while the loop still runs on it. The
    // decision to close is left to OnCancel.
    return TRUE;
  }
  static gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    // Unhandled keys go on to GTK, which moves through the list and activates rows and buttons.
    if (event->keyval != GDK_KEY_Escape) return FALSE;
    static_cast<GtkLanguageSelectorView*>(data)->Dispatch(&ILanguageSelectorEvents::OnCancel);
    return TRUE;
  }

  GtkWidget* window_;
  GtkWidget* fixed_;
  GtkWidget* prompt_;
  GtkWidget* list_;
  GtkWidget* picture_;
  GtkWidget* ok_;
  GtkWidget* cancel_;
  // Number of rows added, and the number in the next row's name.
  int count_ = 0;
  // True only while SetSelection changes the list.
  bool quiet_ = false;
  ILanguageSelectorEvents* events_ = nullptr;
  ModalLoop loop_;
  bool ended_ = false;
  SelectorEnding ending_ = SelectorEnding::Other;
};

}  // namespace

std::unique_ptr<ILanguageSelectorView> CreateLanguageSelectorView() {
  return std::make_unique<GtkLanguageSelectorView>();
}

}  // namespace Brantlow::Gtk
