// The message box's level logic over a scripted view: what is shown, what is
// answered, and the basic-mode watcher that closes a box left open.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "base/values.h"
#include "test_support.h"
#include "ui/message_box.h"
#include "ui/message_box_view.h"

namespace Brantlow {
namespace {

// A box that answers `answer` by itself, or, without one, stays open until Close.
class ScriptedView : public IMessageBoxView {
 public:
  explicit ScriptedView(std::optional<int> answer) : answer_(answer) {}

  // The callback runs with the mutex released, so it or another thread may call IsOpen or Close
  // while the box is up. Holding the lock across on_shown would deadlock them.
  int Show(const std::wstring& text, const std::wstring& title, unsigned style,
           const std::function<void()>& on_shown) override {
    ++shown;
    shown_text = text;
    shown_style = style;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      open_ = true;
    }
    if (on_shown) on_shown();
    std::unique_lock<std::mutex> lock(mutex_);
    // A scripted answer overwrites a result left by Close. Without one, the predicate guards
    // against spurious wake-ups and also catches a Close that came before the wait began.
    if (answer_) result_ = *answer_;
    else closed_.wait(lock, [this] { return result_.has_value(); });
    open_ = false;
    return *result_;
  }
  bool IsOpen() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
  }
  void Close(int result) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // A Close that arrives after Show has returned leaves no trace, so closes stays 0 for a box
    // that was answered in time.
    if (!open_) return;
    ++closes;
    close_result = result;
    result_ = result;
    closed_.notify_all();
  }

  int shown = 0;
  std::wstring shown_text;
  unsigned shown_style = 0;
  int closes = 0;  // written under the lock; read after Show has returned
  int close_result = 0;

 private:
  std::optional<int> answer_;
  mutable std::mutex mutex_;
  std::condition_variable closed_;
  bool open_ = false;
  std::optional<int> result_;
};

constexpr unsigned kQuestion = MbYesNo | MbIconQuestion;
// The same 250000 that the environment test expects as the upper limit. Rows that use it expect an
// answer long before it runs out.
constexpr int kLongTimeout = 250000;

struct LevelCase {
  const char* name;
  UiLevel level;
  unsigned style;
  int default_answer;
  std::optional<int> view_answer;  // none: the box stays open until closed
  int timeout_ms;
  int expected;
  bool shown;
  bool closed_by_watcher;
};

// Where view_answer and default_answer differ, expected tells which one won.
// SilentQuestionTakesDefault has a view ready with IdNo but expects IdYes, because the view is not
// asked. FullWithoutAnswerTakesDefault gets IdTimeout from the view and turns it into the default
// IdNo.
const LevelCase kLevelCases[] = {
    {"SilentQuestionTakesDefault", UiLevelSilent, kQuestion, IdYes, IdNo, kLongTimeout, IdYes, false, false},
    {"SilentInformationAnswersZero", UiLevelSilent, MbIconInformation, 0, IdOk, kLongTimeout, 0, false, false},
    {"FullAnswersTheBox", UiLevelFull, kQuestion, IdYes, IdNo, kLongTimeout, IdNo, true, false},
    {"NotSetIsFull", UiLevelNotSet, kQuestion, IdNo, IdYes, kLongTimeout, IdYes, true, false},
    {"FullWithoutAnswerTakesDefault", UiLevelFull, kQuestion, IdNo, IdTimeout, kLongTimeout, IdNo, true, false},
    {"BasicAnsweredBeforeTimeout", UiLevelBasic, kQuestion, IdYes, IdNo, kLongTimeout, IdNo, true, false},
    {"BasicTimeoutTakesDefault", UiLevelBasic, kQuestion, IdYes, std::nullopt, 50, IdYes, true, true},
    {"BasicInformationTimesOut", UiLevelBasic, MbIconInformation, 0, std::nullopt, 30, 0, true, true},
};

class MessageBoxLevelTest : public ::testing::TestWithParam<LevelCase> {};

TEST_P(MessageBoxLevelTest, Answers) {
  const LevelCase& c = GetParam();
  ScriptedView view(c.view_answer);
  // In the two rows without a view answer, Show blocks until something calls Close, so this call
  // returns only if the timeout of 50 or 30 ms is acted on.
  EXPECT_EQ(ShowMessageBox(view, L"Text", L"Title", c.style, c.default_answer, c.level, c.timeout_ms), c.expected);
  EXPECT_EQ(view.shown, c.shown ? 1 : 0);
  if (c.shown) {
    EXPECT_EQ(view.shown_text, L"Text");
    EXPECT_EQ(view.shown_style, c.style);
  }
  EXPECT_EQ(view.closes, c.closed_by_watcher ? 1 : 0);
  if (c.closed_by_watcher) {
    EXPECT_EQ(view.close_result, IdTimeout);
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, MessageBoxLevelTest, ::testing::ValuesIn(kLevelCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An answer of 0 is what the Win32 MessageBox returns on failure. It must become an exception, not
// a button, and the default answer of 0 must not hide it.
TEST(MessageBoxTest, BasicBoxThatCannotBeShownThrows) {
  ScriptedView view(0);
  EXPECT_EQ(test_support::ErrorOf([&] { ShowMessageBox(view, L"x", L"t", MbIconError, 0, UiLevelBasic, 1000); }),
            L"Not enough memory to display the message box.");
}

TEST(MessageBoxTest, TimeoutFromEnvironmentOnlyShortens) {
  // Values from 1 to 250000 are taken as they are and 250001 is cut to 250000. Empty text, zero,
  // negative numbers and words fall back to 250000.
  const std::pair<const char*, int> cases[] = {
      {"", 250000}, {"500", 500}, {"249999", 249999}, {"250001", 250000},
      {"0", 250000}, {"-5", 250000}, {"soon", 250000},
  };
  for (const auto& [text, expected] : cases) {
    test_support::SetEnv("BRANTLOW_MESSAGEBOX_TIMEOUT_MS", text);
    EXPECT_EQ(MessageBoxTimeoutMs(), expected) << text;
  }
  test_support::UnsetEnv("BRANTLOW_MESSAGEBOX_TIMEOUT_MS");
}

TEST(MessageBoxTest, SilentRunShowsNothingThroughTheBackend) {
  test_support::ProcessWideScope<InstallerUILevel> level;
  // With the level overridden to silent, the default answer IdNo comes back without a box.
  level->override_level = UiLevelSilent;
  EXPECT_EQ(UiMessageBox(L"never printed", kQuestion, IdNo), IdNo);
}

}  // namespace
}  // namespace Brantlow
