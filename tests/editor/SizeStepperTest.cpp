/*
 * Checks the step functions on plain numbers, then the widget built on them: its two buttons, the
 * label between them and the signal that reports a new size.
 */
#include "Orvixel/editor/SizeStepper.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace orvixel {
namespace {

TEST(SizeStepperTest, StepsMoveToTheNeighbouringStepAndStayInTheList) {
  struct Case {
    bool font;
    double size, smaller, larger;
  };
  // A size between steps moves to the nearest step on that side: text 13.5 goes to 12 or 14. One
  // beyond the list goes to its end both ways, so line width 25 gives 20 even for larger.
  const std::vector<Case> cases = {
      {false, 4, 3, 5},    {false, 7, 6, 8},     {false, 20, 16, 20}, {false, 25, 20, 20},
      {false, 0.5, 1, 1},  {false, 1, 1, 2},     {true, 10, 10, 12},  {true, 18, 16, 20},
      {true, 100, 96, 96}, {true, 13.5, 12, 14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.font ? "text " : "line ") << c.size);
    EXPECT_EQ(smallerStep(c.size, c.font), c.smaller);
    EXPECT_EQ(largerStep(c.size, c.font), c.larger);
  }
}

TEST(SizeStepperTest, ButtonsAreDisabledAtTheEndsAndReportTheNewSize) {
  SizeStepper stepper(false);
  auto* smaller = stepper.findChildren<QToolButton*>().at(0);
  auto* larger = stepper.findChildren<QToolButton*>().at(1);
  auto* value = stepper.findChild<QLabel*>();
  stepper.setSize(20);
  EXPECT_FALSE(larger->isEnabled());
  EXPECT_TRUE(smaller->isEnabled());
  std::vector<double> reported;
  QObject::connect(&stepper, &SizeStepper::sizeChanged, [&](double s) { reported.push_back(s); });
  smaller->click();
  EXPECT_EQ(reported, std::vector<double>{16});
  EXPECT_EQ(value->text(), QStringLiteral("16"));
  stepper.setSize(25);
  EXPECT_FALSE(larger->isEnabled()) << "a remembered size beyond the last step";
  // The label shows only the whole part, yet must forgive floating-point error: 4.7 reads 4, while
  // the next value, a hair under 29, must not read 28.
  stepper.setSize(4.7);
  EXPECT_EQ(value->text(), QStringLiteral("4"));
  stepper.setSize(0.29 * 100);  // 28.999… in floating point
  EXPECT_EQ(value->text(), QStringLiteral("29"));
  EXPECT_EQ(stepper.accessibleName(), QStringLiteral("Line width"));

  SizeStepper text(true);
  text.setSize(10);
  EXPECT_FALSE(text.findChildren<QToolButton*>().at(0)->isEnabled());
  EXPECT_EQ(text.accessibleName(), QStringLiteral("Text size"));
}

}  // namespace
}  // namespace orvixel
