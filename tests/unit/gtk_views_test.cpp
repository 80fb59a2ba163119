// The GTK views driven in-process through their widgets on a display of their
// own: the program starts Xvfb when there is no display, and skips when none
// can be had. Clicks and keys are scheduled on the GTK
// loop before a modal run starts; what the logic received is checked after it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/language_selector.h"
#include "base/session.h"
#include "base/values.h"
#include "base/session.h"
#include "base/values.h"
#include "tamlib/log.h"
#include "test_support.h"
#include "ui/gtk/busy_progress.h"
#include "ui/gtk/gtk_support.h"
#include "ui/gtk/hyperlink.h"
#include "ui/gtk/views.h"
#include "ui/message_box.h"

namespace Brantlow {
namespace {

using Gtk::BusyProgress;

// Tries to open the display and says whether that worked.
bool HaveDisplay() { return Gtk::InitializeBackend(); }

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the helper and let the test go on.
#define REQUIRE_DISPLAY() \
  if (!HaveDisplay()) GTEST_SKIP() << "no display could be opened"

// Searches depth first and returns the first match. A widget with the right name that cannot be
// used does not end an active search, which goes on below it and beside it.
GtkWidget* FindIn(GtkWidget* root, const char* name, bool active) {
  if (!root) return nullptr;
  if (std::string(gtk_widget_get_name(root)) == name &&
      (!active || (gtk_widget_is_visible(root) && gtk_widget_is_sensitive(root) && Gtk::AcceptsInput(root))))
    return root;
  if (!GTK_IS_CONTAINER(root)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(root));
  GtkWidget* found = nullptr;
  for (GList* child = children; child && !found; child = child->next)
    found = FindIn(GTK_WIDGET(child->data), name, active);
  // gtk_container_get_children returns a new list that the caller frees. The widgets in it stay
  // the container's.
  g_list_free(children);
  return found;
}

// A widget of a shown window that can be used now (active), or of any window.
GtkWidget* Find(const char* name, bool active = true) {
  // Several living windows may hold a widget of the same name, such as "ok" or "cancel", and the
  // first one found wins. With active false this includes windows that are no longer shown, which
  // lets tests read a label after a run has ended.
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* window = windows; window && !found; window = window->next)
    if (!active || gtk_widget_get_mapped(GTK_WIDGET(window->data))) found = FindIn(GTK_WIDGET(window->data), name, active);
  g_list_free(windows);
  return found;
}

// Calls action with the named widget as soon as it is shown and enabled. The
// poll may recurse, so it also works inside the nested loop an action opens.
// The polls still waiting; a test's leftovers are removed when it ends, so they
// cannot act on the next test's windows.
std::set<guint>& Pending() {
  static std::set<guint> pending;
  return pending;
}

class CancelPendingPolls : public testing::EmptyTestEventListener {
  // g_source_remove also runs the source's destroy function, which frees the Wait. Every id in the
  // set belongs to a living source, because a poll takes its id out before it acts.
  void OnTestEnd(const testing::TestInfo&) override {
    for (guint id : Pending()) g_source_remove(id);
    Pending().clear();
  }
};

void When(const std::string& name, std::function<void(GtkWidget*)> action) {
  struct Wait {
    std::string name;
    std::function<void(GtkWidget*)> action;
    guint id = 0;
  };
  // The source owns this object: the destroy function passed below deletes it, whether the poll
  // fired or was cancelled.
  auto* wait = new Wait{name, std::move(action)};
  GSource* source = g_timeout_source_new(20);
  // GLib does not dispatch a source again while its callback is running unless this is set.
  g_source_set_can_recurse(source, TRUE);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        auto* wait = static_cast<Wait*>(data);
        GtkWidget* widget = Find(wait->name.c_str());
        if (!widget) return G_SOURCE_CONTINUE;
        // The action is moved out and cleared before it is called. It may open a nested loop in
        // which this poll fires again. That second call finds no action and merely removes the
        // source.
        auto action = std::move(wait->action);
        wait->action = nullptr;
        // Erased before the action runs, which may take as long as a whole modal run. The clean-up
        // at the test's end must not remove an id that is already gone.
        Pending().erase(wait->id);
        if (action) action(widget);
        return G_SOURCE_REMOVE;
      },
      wait, [](gpointer data) { delete static_cast<Wait*>(data); });
  // The callback runs from the loop on this thread, so the id is stored before the first poll can
  // read it.
  wait->id = g_source_attach(source, nullptr);
  Pending().insert(wait->id);
  // The main context keeps its own reference, so the one from the creation is given up here.
  g_source_unref(source);
}

void Click(const std::string& name) {
  // Emits the button's signal directly. No pointer event is sent, but Find has already made sure
  // that the button is shown, enabled and accepting input.
  When(name, [](GtkWidget* widget) { gtk_button_clicked(GTK_BUTTON(widget)); });
}

// The close box of the window that holds the named widget.
void CloseWindowOf(const std::string& name) {
  // gtk_window_close asks the window to close as its close box would, so the view's handler
  // decides what happens. Destroying the window would bypass that handler.
  When(name, [](GtkWidget* widget) { gtk_window_close(GTK_WINDOW(gtk_widget_get_toplevel(widget))); });
}

void PressEscapeIn(const std::string& name) {
  When(name, [](GtkWidget* widget) {
    GtkWidget* window = gtk_widget_get_toplevel(widget);
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    // gdk_event_free releases the event's window, so the event needs a reference of its own.
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    event->key.keyval = GDK_KEY_Escape;
    event->key.send_event = TRUE;
    gtk_widget_event(window, event);
    gdk_event_free(event);
  });
}

std::string LabelOf(const char* name) {
  GtkWidget* widget = Find(name, false);
  if (GTK_IS_BUTTON(widget)) return gtk_button_get_label(GTK_BUTTON(widget));
  return widget ? gtk_label_get_text(GTK_LABEL(widget)) : "<none>";
}

void DrainEvents() {
  // FALSE means no blocking: the loop ends as soon as no source is ready, and timers that are not
  // yet due are left alone.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// Runs the loop until the widget is on the screen (at most two seconds).
void WaitMapped(GtkWidget* widget) {
  // Running out of time is not reported here. The caller's own checks fail if the widget never
  // appeared.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!gtk_widget_get_mapped(widget) && std::chrono::steady_clock::now() < until)
    g_main_context_iteration(nullptr, FALSE);
  DrainEvents();
}

// ---------------------------------------------------------------- message box

TEST(GtkMessageBox, AnswersAndClosesItselfInBasicMode) {
  REQUIRE_DISPLAY();
  struct Case {
    const char* name;
    UiLevel level;
    unsigned style;
    int default_answer;
    // "basic answered first" has No as its default while the user clicks Yes, so the expected
    // answer cannot have come from the timeout.
    std::function<void()> user;  // what the user does; nothing: the box stays open
    int expected;
  } cases[] = {
      {"ok clicked", UiLevelFull, MbOk | MbIconInformation, 0, [] { Click("ok"); }, IdOk},
      {"ok box closed", UiLevelFull, MbOk | MbIconError, 0, [] { CloseWindowOf("ok"); }, IdOk},
      {"no clicked", UiLevelFull, MbYesNo | MbIconQuestion, IdYes, [] { Click("no"); }, IdNo},
      {"basic answered first", UiLevelBasic, MbYesNo | MbIconQuestion, IdNo, [] { Click("yes"); }, IdYes},
      {"basic left open", UiLevelBasic, MbYesNo | MbIconQuestion, IdYes, nullptr, IdYes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto view = Gtk::CreateMessageBoxView();
    std::string title;
    // Scheduled ahead of the user's action, so that the title is read while the box is still up.
    When("message-box", [&](GtkWidget* box) { title = gtk_window_get_title(GTK_WINDOW(box)); });
    if (c.user) c.user();
    auto started = std::chrono::steady_clock::now();
    // Every case passes the 300 ms limit, but the one left open is the case that has to run into
    // it, and it must return its default answer no sooner than that.
    EXPECT_EQ(ShowMessageBox(*view, L"Reboot now?", L"Setup \u00E4", c.style, c.default_answer, c.level, 300),
              c.expected);
    if (!c.user) {
      EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
    }
    EXPECT_EQ(title, "Setup \xC3\xA4");
    EXPECT_FALSE(view->IsOpen());
    // Closing may leave work for the loop. It is finished first, so that the search afterwards
    // shows whether the window is really gone.
    DrainEvents();
    EXPECT_EQ(Find("message-box"), nullptr);
  }
}

TEST(GtkMessageBox, TallTextScrollsAndTheButtonsStayOnScreen) {
  REQUIRE_DISPLAY();
  std::wstring listing;
  // With 3,000 lines the text is far taller than any screen, so without a scrolling pane the
  // buttons would end up below its edge.
  for (int i = 0; i < 3000; ++i) listing += L"folder\\file-" + std::to_wstring(i) + L".bin\n";
  struct Case {
    const char* name;
    std::wstring text;
    bool scrolls;
  } cases[] = {{"short", L"Done.", false}, {"a listing of 3,000 files", listing, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto view = Gtk::CreateMessageBoxView();
    // The timer callback is a plain function pointer and cannot capture, so its results travel
    // through a pointer to this object. Show does not return before the click that the timer
    // schedules, so the object outlives the timer.
    struct Seen {
      GtkAllocation box{}, ok{};
      bool scrollbar = false;
    } seen;
    // Measured once the box has settled into its size.
    When("ok", [&](GtkWidget*) {
      g_timeout_add(300, [](gpointer data) -> gboolean {
        auto& seen = *static_cast<Seen*>(data);
        GtkWidget* button = Find("ok");
        GtkWidget* top = gtk_widget_get_toplevel(button);
        gtk_widget_get_allocation(top, &seen.box);
        // Converts the button's top left corner into coordinates of the window, so that it can be
        // compared with the window's height.
        gtk_widget_translate_coordinates(button, top, 0, 0, &seen.ok.x, &seen.ok.y);
        GtkWidget* bar = gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(Find("message-pane", false)));
        seen.scrollbar = bar && gtk_widget_get_mapped(bar);
        // The click comes after the measuring, because it closes the box and takes the widgets
        // with it.
        Click("ok");
        return G_SOURCE_REMOVE;
      }, &seen);
    });
    EXPECT_EQ(view->Show(c.text, L"Payload", MbOk | MbIconInformation, nullptr), IdOk);
    GdkRectangle area = Gtk::WorkArea();
    EXPECT_LE(seen.box.height, area.height);
    EXPECT_LT(seen.ok.y, seen.box.height);
    EXPECT_EQ(seen.scrollbar, c.scrolls);
    DrainEvents();
  }
}

// ---------------------------------------------------------- language selector

class GtkLanguageSelectorTest : public testing::Test {
 protected:
  GtkLanguageSelectorTest() { log_->SetLogFile((folder_ / "run.log").wstring()); }

  // Answers that no application is running, and gives the other two callbacks nothing to do, so
  // these tests depend on the language choice alone.
  static RunningApplicationActions NoApplications() {
    return {[](const std::wstring&) { return false; }, [](const std::wstring&) {}, [](int) {}};
  }

  // The order matters: rows are addressed by position, and "entry-2" is the French one, whose LCID
  // is 1036.
  const std::vector<LanguageChoice> three_ = {
      {L"Deutsch", L"1031", 1}, {L"English", L"1033", 1}, {L"Fran\u00E7ais", L"1036", 1}};
  test_support::ScratchDir folder_;
  test_support::ProcessWideScope<Tamlib::InstallerLog> log_;
  test_support::ProcessWideScope<InstallerSession> session_;
  test_support::ProcessWideScope<InstallerUILevel> level_;
};

TEST_F(GtkLanguageSelectorTest, TextsFollowTheHighlightedEntryAndOkConfirms) {
  REQUIRE_DISPLAY();
  auto view = Gtk::CreateLanguageSelectorView();
  LanguageSelector selector(three_, L"Choose", L"Configured OK", L"Configured Cancel");
  std::string first_prompt, first_ok;
  // A Russian user: index 10 selects nothing of three entries; the texts are Russian.
  When("languages", [&](GtkWidget*) {
    first_prompt = LabelOf("prompt");
    first_ok = LabelOf("ok");
    // Scheduled from inside the first poll, so the row is selected only after the opening texts
    // have been recorded. Selecting it replaces them.
    When("entry-2", [](GtkWidget* row) {
      gtk_list_box_select_row(GTK_LIST_BOX(gtk_widget_get_parent(row)), GTK_LIST_BOX_ROW(row));
      Click("ok");
    });
  });
  // 0x0419 is the Russian LCID, which none of the three entries has.
  EXPECT_EQ(selector.Run(*view, 0x0419, NoApplications()), SelectorEnding::Ok);
  EXPECT_EQ(first_prompt, Tamlib::ToUtf8(LanguageTexts(10).prompt));
  // The button shows the caption from the language table, not the "Configured OK" passed to the
  // selector.
  EXPECT_EQ(first_ok, "\xD0\x9E\xD0\x9A");  // Cyrillic letters
  // The third position speaks French, whatever language the entry names.
  EXPECT_EQ(LabelOf("prompt"), Tamlib::ToUtf8(LanguageTexts(2).prompt));
  EXPECT_EQ(LabelOf("cancel"), "Annuler");
  // The session gets the LCID of the entry, 1036, not that of the user who started the run.
  EXPECT_EQ(Session().lcid, 1036);
}

TEST_F(GtkLanguageSelectorTest, CancelEscAndCloseBoxCancelAndOkWithoutChoiceFails) {
  REQUIRE_DISPLAY();
  // A new view and selector are made for each of the three ways to cancel, so none starts from the
  // state another one left.
  for (auto user : std::vector<std::function<void()>>{[] { Click("cancel"); }, [] { PressEscapeIn("ok"); },
                                                      [] { CloseWindowOf("ok"); }}) {
    auto view = Gtk::CreateLanguageSelectorView();
    LanguageSelector selector(three_, L"Choose", L"", L"");
    user();
    EXPECT_EQ(selector.Run(*view, 0x0407, NoApplications()), SelectorEnding::Cancel);
  }
  auto view = Gtk::CreateLanguageSelectorView();
  LanguageSelector selector(three_, L"Choose", L"", L"");
  // With a Russian user no entry is selected in advance, so OK has nothing to confirm.
  Click("ok");
  // The error starts in a button handler called by GTK and has to come out of Run to the caller.
  EXPECT_EQ(test_support::ErrorOf([&] { selector.Run(*view, 0x0419, NoApplications()); }), L"Missing configuration");
  DrainEvents();
  // The view object still exists here, so the window was closed by the failed run itself and not
  // by a destructor.
  EXPECT_EQ(Find("language-selector"), nullptr);  // the window went with the error
}

// ---------------------------------------------------------------- main window

// Events that fill the window at initialisation and record what the user did.
class MainEvents : public IMainWindowEvents {
 public:
  explicit MainEvents(IMainWindowView& view) : view(view) {}
  void OnInitDialog() override {
    view.SetCaption(L"Setup");
    view.SetMessage(L"Tools && more");
    // The captions come with "&" as the mnemonic mark, and the view has to turn it into the "_"
    // that GTK uses.
    view.SetButtonCaptions(L"&Install", L"Skip", L"Cancel");
    view.ShowSkip(false);
    view.SetLink(L"", L"http://example.com");  // no caption: no link
    view.AddEntry(L"Optional (missing)");
    // AddEntry returns the index of the new entry. The three entries get 0, 1 and 2 in this order,
    // which the widget names "check-0" to "check-2" follow.
    view.SetChecked(view.AddEntry(L"Required (missing)"), true);
    view.EnableEntry(1, false);
    view.AddEntry(L"Present (installed)");
    view.EnableEntry(2, false);
    // Runs last, so a test can override any of the texts and placements set above.
    if (init) init();
  }
  void OnInstall() override {
    // The ticks are read before the hook runs, while the window is still open.
    for (int i = 0; i < view.EntryCount(); ++i) checks.push_back(view.IsChecked(i));
    if (install) install();
    // Not reached when the hook throws. The exception itself then has to end the run.
    view.End(MainWindowEnding::Ok);
  }
  void OnSkip() override { view.End(MainWindowEnding::Ok); }
  void OnCancel() override {
    ++cancels;
    if (cancel_ends) view.End(MainWindowEnding::Cancel);
  }
  void OnDestroy() override { ++destroyed; }

  IMainWindowView& view;
  std::function<void()> init, install;
  std::vector<bool> checks;
  int cancels = 0, destroyed = 0;
  bool cancel_ends = true;
};

// The colours a widget draws on white: how many pixels are coloured (not a grey)
// and how many are not white.
struct Drawn {
  int coloured = 0, inked = 0;
};
// The widget drawn on white, at its allocated size; the caller destroys it.
cairo_surface_t* DrawnOnWhite(GtkWidget* widget) {
  // RGB24 takes 32 bits a pixel with the top byte unused, so readers mask it off with 0xFFFFFF.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, gtk_widget_get_allocated_width(widget),
                                                        gtk_widget_get_allocated_height(widget));
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  // A new surface is black. Without the white fill every pixel that the widget leaves alone would
  // count as ink.
  cairo_paint(cr);
  gtk_widget_draw(widget, cr);
  cairo_destroy(cr);
  // Needed before the pixels are read directly from the surface's memory.
  cairo_surface_flush(surface);
  return surface;
}

Drawn DrawnColours(GtkWidget* widget) {
  int width = gtk_widget_get_allocated_width(widget), height = gtk_widget_get_allocated_height(widget);
  cairo_surface_t* surface = DrawnOnWhite(widget);
  Drawn drawn;
  for (int y = 0; y < height; ++y) {
    // The stride counts bytes and may be longer than the visible row, so it is applied before the
    // cast to pixels.
    auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface));
    for (int x = 0; x < width; ++x) {
      int r = (row[x] >> 16) & 0xFF, g = (row[x] >> 8) & 0xFF, b = row[x] & 0xFF;
      // A pixel is coloured when its strongest and weakest channels lie more than 24 apart: 190,
      // 220, 255 gives 65 and counts, while a grey gives 0. The margin lets slightly tinted greys
      // pass as grey.
      drawn.coloured += std::max({r, g, b}) - std::min({r, g, b}) > 24;
      drawn.inked += (row[x] & 0xFFFFFF) != 0xFFFFFF;
    }
  }
  cairo_surface_destroy(surface);
  return drawn;
}

TEST(GtkMainWindow, ChecksAndInstallReachTheLogic) {
  REQUIRE_DISPLAY();
  auto view = Gtk::CreateMainWindowView();
  MainEvents events(*view);
  // The defaults are the opposite of what the test expects, so a hook that did not run makes the
  // checks fail.
  struct Seen {
    bool required_box_enabled = true;
    double installed_box_opacity = 1;
    bool link_visible = true, skip_visible = true;
    std::string message, install;
    Drawn ticked_box, required_box;
  } seen;
  // The widgets are examined here because the hook runs while the window is still open.
  events.install = [&] {
    seen.required_box_enabled = gtk_widget_get_sensitive(Find("check-1", false));
    seen.installed_box_opacity = gtk_widget_get_opacity(Find("check-2", false));
    seen.link_visible = gtk_widget_get_visible(Find("link", false));
    seen.skip_visible = gtk_widget_get_visible(Find("skip", false));
    seen.message = LabelOf("message");
    seen.install = LabelOf("install");
  };
  When("check-0", [&](GtkWidget* check) {
    // Ticks the optional entry, the only one of the three that the user can change.
    gtk_button_clicked(GTK_BUTTON(check));
    // Drawn once the theme's change of state has run its course.
    g_timeout_add(400, [](gpointer data) -> gboolean {
      auto* seen = static_cast<Seen*>(data);
      seen->ticked_box = DrawnColours(Find("check-0", false));
      seen->required_box = DrawnColours(Find("check-1", false));
      Click("install");
      return G_SOURCE_REMOVE;
    }, &seen);
  });
  EXPECT_EQ(view->RunModal(events), MainWindowEnding::Ok);
  // Entry 0 was ticked by the click, entry 1 was ticked from the start and is locked, and entry 2
  // was never ticked.
  EXPECT_EQ(events.checks, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(events.destroyed, 1);
  EXPECT_FALSE(seen.required_box_enabled);
  // The widget of the installed entry still exists and is made invisible by its opacity.
  EXPECT_EQ(seen.installed_box_opacity, 0);  // installed: no box drawn
  // A box the user can change in the theme's colours; a required one greyed, as
  // the Windows list draws an inactive box.
  EXPECT_GT(seen.ticked_box.coloured, 0);
  EXPECT_GT(seen.required_box.inked, 0);
  EXPECT_EQ(seen.required_box.coloured, 0);
  EXPECT_FALSE(seen.link_visible);
  EXPECT_FALSE(seen.skip_visible);
  // A doubled "&" stands for one literal "&" and does not become a mnemonic.
  EXPECT_EQ(seen.message, "Tools & more");
  EXPECT_EQ(seen.install, "_Install");
}

TEST(GtkMainWindow, PositionsMoveTheWindowAndItsControls) {
  REQUIRE_DISPLAY();
  auto view = Gtk::CreateMainWindowView();
  MainEvents events(*view);
  // The rectangle holds edges, not sizes: left 20, top 30, right 120 and bottom 60 make a button
  // 100 wide at (20, 30), which is what the allocation must show.
  WindowRect dialog, install, moved_install{20, 30, 120, 60};
  events.init = [&] {
    // Read before the size is changed, so the position checked below is the one the view chose for
    // its own size.
    dialog = view->GetPlacement(MainWindowElement::Dialog);
    WindowRect sized = dialog;
    // The right and bottom edges are computed from the left and top ones, so the window is resized
    // without being moved.
    sized.right = sized.left + 640;
    sized.bottom = sized.top + 480;
    view->SetPlacement(MainWindowElement::Dialog, sized);
    view->SetPlacement(MainWindowElement::InstallButton, moved_install);
  };
  GtkAllocation window{}, button{};
  events.install = [&] {
    // Measures the window's child, the client area, so that decorations belonging to the window do
    // not count.
    gtk_widget_get_allocation(gtk_bin_get_child(GTK_BIN(gtk_widget_get_toplevel(Find("install")))), &window);
    gtk_widget_get_allocation(Find("install"), &button);
    install = view->GetPlacement(MainWindowElement::InstallButton);
  };
  // The extra 100 ms give GTK time to lay the window out after it appears. A click at once could
  // measure it before the new size has taken effect.
  When("install", [](GtkWidget*) { g_timeout_add(100, [](gpointer) -> gboolean { Click("install"); return FALSE; }, nullptr); });
  EXPECT_EQ(view->RunModal(events), MainWindowEnding::Ok);
  // Centred on the 1024 x 768 screen before the size changed.
  EXPECT_GT(dialog.left, 0);
  EXPECT_GT(dialog.top, 0);
  EXPECT_EQ(window.width, 640);
  EXPECT_EQ(window.height, 480);
  EXPECT_EQ(install, moved_install);
  EXPECT_EQ(button.x, 20);
  EXPECT_EQ(button.y, 30);
  EXPECT_EQ(button.width, 100);
}

TEST(GtkMainWindow, LongTextsWrapAtTheTemplatesWidth) {
  REQUIRE_DISPLAY();
  auto view = Gtk::CreateMainWindowView();
  MainEvents events(*view);
  const std::wstring words = L"A long message that goes on and on for the reader of the dialog, ";
  // A label that could break lines only between words would ask for the full width of the 160
  // letters and push the window wider.
  const std::wstring unbroken(160, L'x');  // a path or a link: no place to break a line
  // The same view runs twice, so it must be able to open again with a new text after its first run
  // has ended.
  for (const std::wstring& text : {words + words + words, unbroken}) {
    events.init = [&] { view->SetMessage(text); };
    GtkAllocation window{}, message{};
    WindowRect placed;
    events.install = [&] {
      gtk_widget_get_allocation(gtk_bin_get_child(GTK_BIN(gtk_widget_get_toplevel(Find("install")))), &window);
      gtk_widget_get_allocation(Find("message"), &message);
      // The placement the view reports is compared with the real width, which shows that the
      // window did not grow after it was placed.
      placed = view->GetPlacement(MainWindowElement::Dialog);
    };
    When("install", [](GtkWidget*) { g_timeout_add(100, [](gpointer) -> gboolean { Click("install"); return FALSE; }, nullptr); });
    EXPECT_EQ(view->RunModal(events), MainWindowEnding::Ok);
    // Turns the template's dialog units into pixels for the font in use, so the expected widths
    // hold for any font size.
    Gtk::DialogUnits du = Gtk::DialogFontUnits();
    EXPECT_EQ(window.width, du.X(305));  // the template's, where the window was placed for
    EXPECT_EQ(placed.right - placed.left, window.width);
    EXPECT_EQ(message.width, du.X(211));
    EXPECT_GT(gtk_label_get_line_wrap(GTK_LABEL(Find("message", false))), 0);
  }
}

// A Windows static clips its text to its rectangle: the lines that do not fit
// are cut at the bottom edge and never drawn over the controls below.
TEST(GtkMainWindow, TextTallerThanItsRectangleIsCutAtItsBottomEdge) {
  REQUIRE_DISPLAY();
  auto view = Gtk::CreateMainWindowView();
  MainEvents events(*view);
  std::wstring lines;
  // Twelve lines are far more than the 24 units of height of the message rectangle can hold.
  for (int i = 0; i < 12; ++i) lines += L"Line of the message number " + std::to_wstring(i) + L"\n";
  events.init = [&] { view->SetMessage(lines); };
  GtkAllocation message{}, list{};
  cairo_surface_t* surface = nullptr;
  events.install = [&] {
    GtkWidget* label = Find("message", false);
    gtk_widget_get_allocation(label, &message);
    gtk_widget_get_allocation(Find("components", false), &list);
    // The client area drawn on white: the labels paint no background.
    surface = DrawnOnWhite(gtk_widget_get_parent(label));
  };
  When("install", [](GtkWidget*) { g_timeout_add(100, [](gpointer) -> gboolean { Click("install"); return FALSE; }, nullptr); });
  EXPECT_EQ(view->RunModal(events), MainWindowEnding::Ok);
  // Stops here if the hook did not run, because the pixel checks read from the surface.
  ASSERT_NE(surface, nullptr);
  Gtk::DialogUnits du = Gtk::DialogFontUnits();
  const int top = du.Y(7), bottom = top + du.Y(24);  // the template's rectangle
  EXPECT_EQ(message.y, top);
  EXPECT_EQ(message.height, bottom - top);
  // There must be a gap between the message and the list. Without one the last check would count
  // rows over an empty range and pass whatever was drawn.
  ASSERT_LT(bottom, list.y);
  // Rows drawn in the message's columns: text inside its rectangle, nothing
  // between its bottom edge and the list.
  auto inked_rows = [&](int top, int bottom) {
    int rows = 0;
    for (int y = top; y < bottom; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface));
      bool inked = false;
      for (int x = message.x; x < message.x + message.width; ++x) inked = inked || (row[x] & 0xFFFFFF) != 0xFFFFFF;
      rows += inked;
    }
    return rows;
  };
  EXPECT_GT(inked_rows(top, bottom), 0);
  EXPECT_EQ(inked_rows(bottom, list.y), 0);
  cairo_surface_destroy(surface);
}

TEST(GtkMainWindow, CancelEscCloseBoxAndHandlerErrors) {
  REQUIRE_DISPLAY();
  {
    // Esc is ignored while Cancel is disabled; the close box still reports.
    auto view = Gtk::CreateMainWindowView();
    MainEvents events(*view);
    // Runs as the init hook, so Cancel is already disabled when the window appears.
    events.init = [&] { view->EnableCancel(false); };
    When("install", [](GtkWidget*) {
      PressEscapeIn("install");
      // The close box follows 200 ms after Esc. One reported cancel in total then means that Esc
      // was ignored, since it came first and would have ended the run.
      g_timeout_add(200, [](gpointer) -> gboolean { CloseWindowOf("install"); return FALSE; }, nullptr);
    });
    EXPECT_EQ(view->RunModal(events), MainWindowEnding::Cancel);
    EXPECT_EQ(events.cancels, 1);
  }
  {
    auto view = Gtk::CreateMainWindowView();
    MainEvents events(*view);
    PressEscapeIn("install");
    EXPECT_EQ(view->RunModal(events), MainWindowEnding::Cancel);
    EXPECT_EQ(events.cancels, 1);
  }
  {
    auto view = Gtk::CreateMainWindowView();
    MainEvents events(*view);
    // GTK calls the handlers from C code, so the view has to carry the exception over the loop to
    // the caller of RunModal. OnDestroy must still be called, and just once.
    events.install = [] { throw std::runtime_error("install failed"); };
    Click("install");
    EXPECT_EQ(test_support::ErrorOf([&] { view->RunModal(events); }), L"install failed");
    EXPECT_EQ(events.destroyed, 1);
  }
}

TEST(GtkMainWindow, PicturesFromFilesAndBytes) {
  REQUIRE_DISPLAY();
  // A 1 x 1 bitmap file: BITMAPFILEHEADER, BITMAPINFOHEADER (24 bits), one padded row.
  Tamlib::Bytes bitmap = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
                          1, 0, 24, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                          0x20, 0x40, 0x80, 0};
  test_support::ScratchDir folder;
  test_support::WriteText(folder / "banner.bmp", std::string(bitmap.begin(), bitmap.end()));
  test_support::WriteText(folder / "broken.bmp", "not a picture");
  auto view = Gtk::CreateMainWindowView();
  // The picture can be set before any run, since the view's widgets exist from its creation.
  view->SetPictureBytes(bitmap);
  EXPECT_NE(gtk_image_get_pixbuf(GTK_IMAGE(Find("picture", false))), nullptr);
  view->SetPictureFile((folder / "banner.bmp").wstring());
  // The width read from the decoded picture shows that the file was really loaded.
  EXPECT_EQ(gdk_pixbuf_get_width(gtk_image_get_pixbuf(GTK_IMAGE(Find("picture", false)))), 1);

  std::wstring broken = (folder / "broken.bmp").wstring();
  auto error = test_support::ErrorOf([&] { view->SetPictureFile(broken); });
  // The message is dereferenced next, so the test has to stop if nothing was thrown.
  ASSERT_TRUE(error);
  // rfind with position 0 tests for a prefix. The rest of the message comes from the picture
  // decoder and is left unchecked. 0x8007000d is Win32 error 13, invalid data.
  EXPECT_EQ(error->rfind(L"0x8007000d - Error loading \"" + broken + L"\": ", 0), 0u) << Tamlib::ToUtf8(*error);
  error = test_support::ErrorOf([&] { view->SetPictureBytes({'x', 'y'}); });
  ASSERT_TRUE(error);
  // Bytes have no path to name, so the message names the loading call instead.
  EXPECT_EQ(error->rfind(L"0x8007000d - LoadImageW: ", 0), 0u) << Tamlib::ToUtf8(*error);
}

// ------------------------------------------------------------ progress window

// Polls like the component window: a timer, statuses from a worker thread.
class ProgressEvents : public IProgressEvents {
 public:
  explicit ProgressEvents(IProgressView& view) : view(view) {}
  void OnInitDialog() override {
    view.SetCaption(L"Extracting");
    view.SetMessage(L"Please wait");
    view.ShowBusy(false);
    view.SetTimer(1, 30);
    worker = std::thread([this] {
      // Each text is handed over with its ownership, so the worker keeps nothing that the window's
      // thread reads later.
      for (int i = 1; i <= 3; ++i) view.PostStatus(std::make_unique<std::wstring>(L"file " + std::to_wstring(i)));
    });
  }
  void OnTimer(int id) override {
    // The close box is ignored: the window has none, and only End ends it.
    if (++ticks == 1) gtk_window_close(GTK_WINDOW(gtk_widget_get_toplevel(Find("busy", false))));
    // Under the run the main window takes no input but is not greyed out.
    main_enabled_during_run = Find("install", false) && Gtk::AcceptsInput(Find("install", false));
    // A missing button counts as greyed, so the test also fails if the main window's widgets
    // cannot be found during the run.
    main_greyed_during_run = !Find("install", false) || !gtk_widget_is_sensitive(Find("install", false));
    // The run ends from the timer once all three statuses have arrived, so none of them can be
    // lost to an early close.
    if (statuses.size() == 3) view.End(ProgressEnding::Ok);
  }
  void OnStatus(std::unique_ptr<std::wstring> text) override {
    statuses.push_back(*text);
    view.SetStatus(*text);
  }

  IProgressView& view;
  std::thread worker;
  std::vector<std::wstring> statuses;
  int ticks = 0;
  // Both flags start at the value the test rejects, so a timer that never fired would be noticed.
  bool main_enabled_during_run = true;
  bool main_greyed_during_run = true;
};

TEST(GtkProgressWindow, WorkerStatusesAndTicksReachTheLogicWhileTheOwnerIsDisabled) {
  REQUIRE_DISPLAY();
  auto main = Gtk::CreateMainWindowView();
  MainEvents events(*main);
  auto progress = Gtk::CreateProgressView();
  ProgressEvents progress_events(*progress);
  bool open_during_run = false;
  events.install = [&] {
    // A second modal loop runs inside the main window's click handler. The owner stays open
    // underneath and must refuse input until this call returns.
    EXPECT_EQ(progress->RunModal(progress_events), ProgressEnding::Ok);
    open_during_run = true;
  };
  Click("install");
  EXPECT_EQ(main->RunModal(events), MainWindowEnding::Ok);
  // Joined before the events object goes out of scope, because destroying a thread that is still
  // joinable ends the program.
  progress_events.worker.join();
  EXPECT_TRUE(open_during_run);
  EXPECT_EQ(progress_events.statuses, (std::vector<std::wstring>{L"file 1", L"file 2", L"file 3"}));
  EXPECT_GE(progress_events.ticks, 1);
  EXPECT_FALSE(progress_events.main_enabled_during_run);
  EXPECT_FALSE(progress_events.main_greyed_during_run);
  EXPECT_EQ(LabelOf("status"), "file 3");
  EXPECT_TRUE(gtk_widget_is_sensitive(Find("install", false)));  // enabled again after the run
  // A post to a closed window is dropped.
  EXPECT_FALSE(progress->IsOpen());
  // The view object is still alive although its window is closed, and the logic must not receive
  // this text.
  progress->PostStatus(std::make_unique<std::wstring>(L"late"));
  DrainEvents();
  EXPECT_EQ(progress_events.statuses.size(), 3u);
}

// ------------------------------------------------------------ download window

class DownloadEvents : public IDownloadViewEvents {
 public:
  explicit DownloadEvents(IDownloadView& view) : view(view) {}
  // The tests declare the events after the view, so this runs first, and the worker has finished
  // before the view it posts to is destroyed. The cancel tests never start a worker, hence the
  // check.
  ~DownloadEvents() override {
    if (worker.joinable()) worker.join();
  }
  void OnInit() override {
    view.SetCaption(L"Download");
    view.SetButtons(L"&Start", L"Cancel");
    view.ShowStart(true);
  }
  void OnStart() override {
    ++starts;
    // A second start would assign to a worker that is still joinable, which ends the program.
    view.EnableStart(false);
    worker = std::thread([this] {
      // Two statuses, then the completion, then the close request, all from one thread. The test
      // relies on the view delivering them in this order.
      for (uint32_t done : {250u, 1000u}) {
        auto notice = std::make_unique<DownloadNotice>();
        notice->done = done;
        notice->total = 1000;
        notice->text = std::to_wstring(done);
        view.Post(std::move(notice));
      }
      auto completed = std::make_unique<DownloadNotice>();
      completed->kind = DownloadNotice::Completed;
      view.Post(std::move(completed));
      view.PostCloseRequest();
    });
  }
  void OnCancel() override {
    ++cancels;
    view.End();
  }
  void OnNotice(std::unique_ptr<DownloadNotice> notice) override {
    kinds.push_back(notice->kind);
    if (notice->kind == DownloadNotice::Status) {
      // The progress runs from 0 to 1000. The division is done in double, because 250 / 1000 in
      // whole numbers would be 0. Here it gives 250, and the last status gives 1000, a full bar.
      view.SetProgress(int(double(notice->done) / notice->total * 1000));
      view.SetStatus(notice->text);
    }
  }
  void OnCloseRequest() override {
    // Notes how many notices had arrived before the close request. A value of 3 shows that the
    // request did not overtake any of them.
    closed_after = kinds.size();
    view.End();
  }
  void OnIdle() override {}

  IDownloadView& view;
  std::thread worker;
  int starts = 0, cancels = 0;
  std::vector<DownloadNotice::Kind> kinds;
  size_t closed_after = 0;
};

TEST(GtkMainWindow, WaitingKeepsTheLoopRunningAndTakesNoInput) {
  REQUIRE_DISPLAY();
  auto main = Gtk::CreateMainWindowView();
  MainEvents events(*main);
  int polls = 0, ticks = 0;
  bool input = true, greyed = true;
  // An independent timer whose count rises only while the loop is being run.
  guint tick = g_timeout_add(5, [](gpointer data) -> gboolean { return ++*static_cast<int*>(data), G_SOURCE_CONTINUE; },
                             &ticks);
  events.install = [&] {
    // The condition is asked again as long as it returns true. The tenth call sees 10 < 10 and
    // ends the wait, so the count stops at exactly 10.
    main->WaitWhile([&] {
      input = Gtk::AcceptsInput(Find("install", false));
      greyed = !gtk_widget_is_sensitive(Find("install", false));
      return ++polls < 10;
    });
  };
  Click("install");
  EXPECT_EQ(main->RunModal(events), MainWindowEnding::Ok);
  // The timer writes to a local variable, so it has to be gone before the test returns.
  g_source_remove(tick);
  EXPECT_EQ(polls, 10);
  EXPECT_GT(ticks, 0);  // the loop ran meanwhile
  EXPECT_FALSE(input);
  EXPECT_FALSE(greyed);
}

TEST(GtkDownloadWindow, StartNoticesInOrderAndCloseRequest) {
  REQUIRE_DISPLAY();
  auto view = Gtk::CreateDownloadView();
  DownloadEvents events(*view);
  double fraction = -1;
  std::string start_label;
  When("start", [&](GtkWidget* start) {
    // Read while the button is still active, then the click starts the worker in OnStart.
    start_label = gtk_button_get_label(GTK_BUTTON(start));
    gtk_button_clicked(GTK_BUTTON(start));
  });
  view->RunModal(events);
  // The widgets outlive the run, so the final state of the bar can be read afterwards. The
  // progress of 1000 set by the last status is a fraction of 1.0.
  fraction = gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(Find("progress", false)));
  EXPECT_EQ(start_label, "_Start");
  EXPECT_EQ(events.starts, 1);
  EXPECT_EQ(events.kinds, (std::vector<DownloadNotice::Kind>{DownloadNotice::Status, DownloadNotice::Status,
                                                             DownloadNotice::Completed}));
  EXPECT_EQ(events.closed_after, 3u);
  EXPECT_DOUBLE_EQ(fraction, 1.0);
  EXPECT_EQ(LabelOf("status"), "1000");
}

TEST(GtkDownloadWindow, CancelEscAndCloseBoxReportCancel) {
  REQUIRE_DISPLAY();
  // Esc and the close box must both reach the logic as OnCancel, just like the button, and end the
  // run with one report.
  for (auto user : std::vector<std::function<void()>>{[] { Click("cancel"); }, [] { PressEscapeIn("start"); },
                                                      [] { CloseWindowOf("start"); }}) {
    auto view = Gtk::CreateDownloadView();
    DownloadEvents events(*view);
    user();
    view->RunModal(events);
    EXPECT_EQ(events.cancels, 1);
    EXPECT_EQ(events.starts, 0);
  }
}

// ----------------------------------------------------------------------- link

TEST(GtkLink, OpensOnTheTextOnlyAndReportsAFailure) {
  REQUIRE_DISPLAY();
  test_support::ScratchDir folder;
  auto opener = folder / "opener.sh";
  auto opened = folder / "opened.txt";
  test_support::WriteText(opener, "#!/bin/sh\necho \"$1\" > '" + opened.string() + "'\n");
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  // Makes the link run the script for the length of this test, so that no browser is started.
  test_support::ScopedEnv shell_open("BRANTLOW_SHELL_OPEN", opener.string());

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  Gtk::Hyperlink link;
  link.SetCaption(L"More info");
  link.SetLink(L"http://example.com/info");
  // Makes the control wider than its text, which leaves an area on the right that belongs to the
  // control but not to the link.
  gtk_widget_set_size_request(link.Widget(), 300, 20);
  gtk_container_add(GTK_CONTAINER(window), link.Widget());
  gtk_widget_show_all(window);
  WaitMapped(link.Widget());

  EXPECT_TRUE(link.OnText(1, 1));
  EXPECT_FALSE(link.OnText(250, 1));  // right of the text, inside the control
  link.Click(250, 1);
  // The opener is a separate process, so a wrongly opened link would leave its file only after a
  // moment. Checking at once would prove nothing.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(std::filesystem::exists(opened));
  link.Click(1, 1);
  // Waits up to 100 times 20 ms, two seconds in all, and goes on as soon as the file appears.
  for (int i = 0; i < 100 && !std::filesystem::exists(opened); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(test_support::ReadText(opened), "http://example.com/info\n");

  // An empty link fails in the shell: the plain box, answered with OK.
  link.SetLink(L"");
  std::string text;
  // Scheduled before the click, because Click does not return until the box has been answered.
  When("ok", [&](GtkWidget* ok) {
    GtkWidget* box = gtk_widget_get_toplevel(ok);
    gchar* shown = nullptr;
    // g_object_get returns a copy of the string, which the caller has to free.
    g_object_get(box, "text", &shown, nullptr);
    text = shown ? shown : "";
    g_free(shown);
    gtk_button_clicked(GTK_BUTTON(ok));
  });
  link.Click(1, 1);
  EXPECT_EQ(text, "Failed to execute link");
  gtk_widget_destroy(window);
}

// ------------------------------------------------------------- busy indicator

std::vector<int> Steps(BusyProgress& busy, int count) {
  // Records the position after each step, so the starting position itself is not in the list.
  std::vector<int> seen;
  for (int i = 0; i < count; ++i) {
    busy.Step();
    seen.push_back(busy.Current());
  }
  return seen;
}

TEST(GtkBusyProgress, StepsFollowTheBusyType) {
  REQUIRE_DISPLAY();
  struct Case {
    int busy_type;
    // With ten blocks the positions run from 0 to 9. Back and forth turns at each end without
    // repeating it, 8, 9, 8, while the wrapping types jump from 9 to 0 or from 0 to 9.
    std::vector<int> expected;  // current after each step from the reset
  } cases[] = {
      {BusyProgress::BackAndForth, {1, 2, 3, 4, 5, 6, 7, 8, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2}},
      {BusyProgress::ForwardWrap, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1}},
      {BusyProgress::BackwardWrap, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 9, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.busy_type);
    BusyProgress busy;
    busy.SetBusyType(c.busy_type);
    busy.SetFillType(BusyProgress::OneBlock);  // applies the reset of the busy type
    EXPECT_EQ(Steps(busy, int(c.expected.size())), c.expected);
  }
}

TEST(GtkBusyProgress, BlocksAreLaidOutAndDrawnByFillType) {
  REQUIRE_DISPLAY();
  GtkWidget* window = gtk_offscreen_window_new();
  BusyProgress busy;
  gtk_widget_set_size_request(busy.Widget(), 109, 8);  // 10 blocks of 9.9 pixels, gap 1
  gtk_container_add(GTK_CONTAINER(window), busy.Widget());
  gtk_widget_show_all(window);
  WaitMapped(busy.Widget());

  busy.SetCurrent(3);
  auto blocks = busy.Layout();
  ASSERT_EQ(blocks.size(), 10u);
  // With blocks of 9.9 and a gap of 1, the second block runs from 10.9 to 20.8, which the layout
  // gives in whole pixels as 10 and 20.
  EXPECT_EQ(blocks[1].left, 10);
  EXPECT_EQ(blocks[1].right, 20);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(blocks[i].highlighted, i == 3) << i;

  // Drawn: the highlighted block in the highlight fill, the others in the block fill.
  busy.UseSystemColour(false);
  // The surface has the widget's own size, so pixel positions and layout positions are the same.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 109, 8);
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(busy.Widget(), cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  auto pixel = [&](int x, int y) {
    auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface));
    return row[x] & 0xFFFFFF;
  };
  // At x 35 the pixel lies inside block 3, which spans about 32 to 42, and at x 55 inside block 5,
  // about 54 to 64. The point (50, 0) is on the top edge of block 4, where the border is drawn.
  EXPECT_EQ(pixel(35, 4), 0xBEDCFFu);  // highlight fill 190, 220, 255
  EXPECT_EQ(pixel(55, 4), 0xA0BEDCu);  // block fill 160, 190, 220
  EXPECT_EQ(pixel(50, 0), 0x325A87u);  // border 50, 90, 135
  cairo_surface_destroy(surface);

  // Filled up to a point: 50 steps a cycle; 17 steps fill three blocks and a strip.
  busy.SetFillType(BusyProgress::FillUp);
  // 17 of 50 steps over ten blocks make 3.4 blocks.
  busy.SetCurrent(17);
  blocks = busy.Layout();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(blocks[i].highlighted, i < 3) << i;
  // The remaining 0.4 of a block of 9.9 pixels is 3.96, cut to a strip of 3. Blocks beyond the
  // filling point get no strip.
  EXPECT_EQ(blocks[3].strip, int(0.4 * 9.9));
  EXPECT_EQ(blocks[4].strip, 0);

  // Progress mode over an empty range fills nothing instead of dividing by zero.
  busy.SetMode(BusyProgress::Progress);
  busy.SetRange(5, 5);
  for (const auto& block : busy.Layout()) EXPECT_FALSE(block.highlighted);
  busy.SetRange(0, 100);
  // Half of the range fills half of the blocks, 0 to 4.
  busy.SetCurrent(50);
  blocks = busy.Layout();
  EXPECT_TRUE(blocks[4].highlighted);
  EXPECT_FALSE(blocks[5].highlighted);
  gtk_widget_destroy(window);
}

TEST(GtkBusyProgress, AnimationRunsOnTheLoopUntilStopped) {
  REQUIRE_DISPLAY();
  BusyProgress busy;
  // The test waits for the position to reach 3 and then compares it with the value at the stop. A
  // turn in between could bring it down again.
  busy.SetBlockCount(1000);  // no turn within the test
  busy.SetInterval(10);
  busy.Start();
  EXPECT_TRUE(busy.Running());
  // A limit for the case that the animation does not run. Normally the loop ends after a few
  // intervals of 10 ms.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (busy.Current() < 3 && std::chrono::steady_clock::now() < until) g_main_context_iteration(nullptr, TRUE);
  busy.Stop();
  int stopped_at = busy.Current();
  EXPECT_GE(stopped_at, 3);
  // A step that was already due when Stop was called must not be carried out now.
  DrainEvents();
  EXPECT_EQ(busy.Current(), stopped_at);
  // Progress mode does not animate.
  busy.SetMode(BusyProgress::Progress);
  busy.Start();
  EXPECT_FALSE(busy.Running());
}

}  // namespace
}  // namespace Brantlow

// Without a display the tests get a virtual one of their own: Xvfb picks a
// free display number itself (-displayfd), so parallel runs do not collide.
namespace {

// Starts the server and returns its process id, or -1 if it cannot be had. The display number
// comes back through a pipe, and waiting for it also means waiting until the server is ready to be
// used.
pid_t StartXvfb() {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  // The child inherits the write end under the same number, which is passed to it as text.
  std::string fd = std::to_string(fds[1]);
  const char* args[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char* const*>(args), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to close its copy of the write end. Otherwise the read below would wait for
  // ever if the server ended without writing a number.
  close(fds[1]);
  std::string number;
  char c;
  while (pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (pid > 0 && number.empty()) {  // it could not start
    // An empty number means the pipe was closed before anything arrived. The ended process is
    // collected, so it does not stay behind as a zombie.
    waitpid(pid, nullptr, 0);
    return -1;
  }
  // Set before any test runs, because GTK reads DISPLAY when the first test opens the display.
  if (pid > 0) setenv("DISPLAY", (":" + number).c_str(), 1);
  return pid;
}

}  // namespace

int main(int argc, char** argv) {
  // Like DISPLAY, this has to be in the environment before GTK is initialised.
  setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus: nothing here reads it
  const char* display = std::getenv("DISPLAY");
  // An empty DISPLAY is treated like a missing one. With a display already given no server is
  // started, and -1 also keeps the end of main from stopping one.
  pid_t xvfb = display && *display ? -1 : StartXvfb();  // none: the tests skip
  testing::InitGoogleTest(&argc, argv);
  // The test framework takes ownership of the listener and deletes it.
  testing::UnitTest::GetInstance()->listeners().Append(new Brantlow::CancelPendingPolls);
  int result = RUN_ALL_TESTS();
  // The check matters: kill with -1 would signal every process that the user may signal.
  if (xvfb > 0) {
    kill(xvfb, SIGTERM);
    // Waits until the server has ended, so that it does not outlive the test program.
    waitpid(xvfb, nullptr, 0);
  }
  return result;
}
