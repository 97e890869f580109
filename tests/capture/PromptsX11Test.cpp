#include "Orvixel/capture/CapturePrompts.h"

#include "tests/support/X11Probe.h"
#include "tests/support/XdoTool.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace orvixel {
namespace {

// Another program's window holding the focus, as when a capture started by a global shortcut
// fails: the program itself has no active window then.
class ForeignWindow {
 public:
  ForeignWindow() {
    c_ = xcb_connect(nullptr, nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    window_ = xcb_generate_id(c_);
    const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_KEY_PRESS};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 100, 100, 300, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    xcb_map_window(c_, window_);
    xcb_flush(c_);
  }
  ~ForeignWindow() {
    xcb_destroy_window(c_, window_);
    xcb_disconnect(c_);
  }
  uint32_t id() const { return window_; }

 private:
  xcb_connection_t* c_ = nullptr;
  xcb_window_t window_ = 0;
};

class PromptsX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    // The user last clicked a window of ours, then went on working in another program.
    {
      QWidget ours;
      ours.setGeometry(500, 400, 200, 100);
      ours.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&ours));
      ASSERT_TRUE(test::xdotool({"mousemove", "600", "450", "click", "1"}));
      ASSERT_TRUE(test::eventually([&] { return QApplication::activeWindow() == &ours; }));
    }
    ASSERT_TRUE(test::xdotool({"mousemove", "150", "150", "click", "1"}));
    ASSERT_TRUE(test::xdotool({"windowactivate", "--sync", QString::number(foreign.id())}));
    ASSERT_TRUE(test::eventually([&] { return test::activeWindow() == foreign.id(); }));
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
  }

  // While the modal prompt runs: once it shows, types into whatever has the keyboard, then
  // presses Return; gives up (closing the prompt) after a while so the test ends either way.
  void typeIntoThePromptWhenItShows(const QString& text) {
    QTimer::singleShot(0, [this, text] {
      const bool shown = test::eventually([] { return QApplication::activeModalWidget(); }, 5000);
      QWidget* prompt = QApplication::activeModalWidget();
      if (!shown || !prompt) return;
      focused = test::eventually([&] { return test::activeWindow() == prompt->winId(); }, 3000);
      if (!text.isEmpty()) test::xdotool({"type", "--delay", "30", text});
      test::xdotool({"key", "Return"});
      QTimer::singleShot(3000, prompt, [prompt] { prompt->close(); });
    });
  }

  ForeignWindow foreign;
  SystemCapturePrompts prompts{{}};
  bool focused = false;
};

TEST_F(PromptsX11, TheNamePromptTakesTheKeyboardAtOnce) {
  typeIntoThePromptWhenItShows("abc");
  const auto name = prompts.askText("Name the capture", "", "shot ", "Save");
  EXPECT_TRUE(focused) << "the prompt became the active window";
  ASSERT_TRUE(name);
  EXPECT_TRUE(name->endsWith("abc"))
      << "what was typed went into the field: " << name->toStdString();
}

TEST_F(PromptsX11, AnAlertComesForwardAndAnswersTheKeyboard) {
  typeIntoThePromptWhenItShows("");
  prompts.alert("Couldn't capture", "The window is gone.");
  EXPECT_TRUE(focused) << "the alert became the active window";
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace orvixel
