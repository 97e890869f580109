/*
 * Drives a real countdown through the event loop and checks which numbers it showed and how it
 * ended. runCountdown queues a probe before it starts the countdown, so the probe runs once the
 * loop spins; it notes the numbers and then sends the case's input to the panel. The result is
 * true when the countdown runs out or is cut short to start at once, and false when Escape cancels
 * it.
 */
#include "Orvixel/recording/Countdown.h"
#include "platform/ui/KeyPanel.h"
#include "tests/support/RunTask.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>

namespace orvixel {
namespace {

// Runs a countdown and, once its panel is up, does `act` to it (after `after` ms).
struct Outcome {
  bool result = false;
  std::vector<int> numbers;  // every number the countdown showed, the first one included
  bool shownWithFirstNumber = false;
};

Outcome runCountdown(int from, int after, std::function<void(KeyPanel*)> act) {
  Outcome run;
  QTimer::singleShot(0, [&] {
    KeyPanel* panel = Countdown::panel();
    CountdownModel* model = Countdown::model();
    ASSERT_TRUE(panel && model);
    run.shownWithFirstNumber = panel->isVisible() && model->n() == std::max(from, 1);
    run.numbers.push_back(model->n());
    QObject::connect(model, &CountdownModel::nChanged, [&](int n) { run.numbers.push_back(n); });
    if (act) {
      // The outer callbacks may refer to `run` because runTask blocks until the countdown ends.
      // This timer copies `act` instead, as it can fire after that, and it asks for the panel
      // again, which is gone once the countdown is over.
      QTimer::singleShot(after, [act] {
        if (KeyPanel* p = Countdown::panel()) act(p);
      });
    }
  });
  run.result = test::runTask(Countdown::run(QRectF(100, 100, 400, 300), from));
  return run;
}

TEST(Countdown, RunsOutFromItsFirstNumber) {
  const Outcome run = runCountdown(2, 0, nullptr);
  EXPECT_TRUE(run.result);
  EXPECT_TRUE(run.shownWithFirstNumber);
  EXPECT_EQ(run.numbers, (std::vector<int>{2, 1}));
  EXPECT_EQ(Countdown::panel(), nullptr);
}

TEST(Countdown, ZeroOrLessCountsAsOne) {
  // Both -4 and 1 begin at std::max(from, 1) = 1, so one number is shown and the countdown still
  // ends by running out.
  const Outcome run = runCountdown(-4, 0, nullptr);
  EXPECT_TRUE(run.result);
  EXPECT_EQ(run.numbers, (std::vector<int>{1}));
}

TEST(Countdown, EscapeCancelsAndOtherInputStartsAtOnce) {
  struct Case {
    const char* name;
    std::function<void(KeyPanel*)> act;
    bool result;
  };
  const std::vector<Case> cases{
      {"escape", [](KeyPanel* p) { QTest::keyClick(p, Qt::Key_Escape); }, false},
      {"return", [](KeyPanel* p) { QTest::keyClick(p, Qt::Key_Return); }, true},
      {"space", [](KeyPanel* p) { QTest::keyClick(p, Qt::Key_Space); }, true},
      {"click", [](KeyPanel* p) { QTest::mouseClick(p, Qt::LeftButton); }, true},
      // Escape after a click has delivered is ignored.
      {"click then escape",
       [](KeyPanel* p) {
         QTest::mouseClick(p, Qt::LeftButton);
         QTest::keyClick(p, Qt::Key_Escape);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome run = runCountdown(5, 50, c.act);
    EXPECT_EQ(run.result, c.result);
    EXPECT_EQ(run.numbers, (std::vector<int>{5}));  // cut short within the first second
  }
}

TEST(Countdown, ModifierKeysAloneDoNothing) {
  const Outcome run = runCountdown(1, 50, [](KeyPanel* p) {
    QTest::keyClick(p, Qt::Key_Shift);
    QTest::keyClick(p, Qt::Key_Control);
    QTest::keyClick(p, Qt::Key_Alt);
    QTest::keyClick(p, Qt::Key_Meta);
    // Still counting: Escape now still cancels.
    QTimer::singleShot(50, [] {
      if (KeyPanel* panel = Countdown::panel()) QTest::keyClick(panel, Qt::Key_Escape);
    });
  });
  EXPECT_FALSE(run.result);
}

}  // namespace
}  // namespace orvixel
