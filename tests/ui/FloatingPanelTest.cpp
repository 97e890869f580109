/*
 * Tests panel stacking and shaping against a fake panel system, which records what the panels ask
 * for and lets a test switch the compositor on or off. The fixture installs the fake before each
 * test and puts the previous system back afterwards. Panels are local to the test bodies, so they
 * are destroyed while the fake is still installed.
 */
#include "platform/ui/FloatingPanel.h"
#include "tests/support/FakePanelSystem.h"

#include <gtest/gtest.h>

#include <memory>

namespace orvixel {
namespace {

class FloatingPanelTest : public testing::Test {
 protected:
  void SetUp() override {
    auto fake = std::make_unique<test::FakePanelSystem>();
    // Ownership moves to setPanelSystem below, so this plain pointer is valid only until TearDown
    // replaces the fake.
    system_ = fake.get();
    previous_ = setPanelSystem(std::move(fake));
  }
  void TearDown() override { setPanelSystem(std::move(previous_)); }

  std::unique_ptr<FloatingPanel> makePanel(PanelLevel level) {
    auto panel = std::make_unique<FloatingPanel>(level);
    panel->setGeometry(100, 100, 200, 120);
    panel->setCornerRadius(12);
    return panel;
  }

  test::FakePanelSystem* system_ = nullptr;
  std::unique_ptr<PanelSystem> previous_;
};

TEST_F(FloatingPanelTest, ShownPanelsArePreparedAtTheirLevelAndStackedByLevelThenByOrder) {
  auto toast = makePanel(PanelLevel::Status);
  auto cardsA = makePanel(PanelLevel::Floating);
  auto cardsB = makePanel(PanelLevel::Floating);
  toast->orderFront();
  cardsA->orderFront();
  cardsB->orderFront();
  // Fatal on a mismatch, since the lines below index into the list.
  ASSERT_EQ(system_->prepared.size(), 3);
  EXPECT_EQ(system_->prepared[0].first, toast->windowHandle());
  EXPECT_EQ(system_->prepared[0].second, PanelLevel::Status);
  EXPECT_EQ(system_->prepared[2].second, PanelLevel::Floating);
  // The toast came front first yet ends on top, because Status ranks above Floating; the two cards
  // keep their call order.
  EXPECT_EQ(system_->stacked, (QList<QPointer<QWidget>>{cardsA.get(), cardsB.get(), toast.get()}));

  cardsA->orderFront();  // raised within its level only
  EXPECT_EQ(system_->stacked, (QList<QPointer<QWidget>>{cardsB.get(), cardsA.get(), toast.get()}));
  // A panel ordered out leaves the stacking order altogether.
  cardsB->orderOut();
  EXPECT_EQ(FloatingPanel::stackingOrder(), (QList<FloatingPanel*>{cardsA.get(), toast.get()}));
}

TEST_F(FloatingPanelTest, TranslucentWithACompositorElseOpaqueAndShapedToItsOutline) {
  for (const bool compositor : {true, false}) {
    system_->compositor = compositor;
    // Made anew in each pass, after the compositor flag is set, so no state carries over from the
    // other case.
    auto panel = makePanel(PanelLevel::Status);
    panel->orderFront();
    EXPECT_EQ(panel->testAttribute(Qt::WA_TranslucentBackground), compositor);
    const QRegion mask = panel->mask();
    EXPECT_EQ(mask.isEmpty(), compositor);
    if (!compositor) {
      EXPECT_FALSE(mask.contains(QPoint(0, 0)));    // the rounded corner is cut away
      EXPECT_TRUE(mask.contains(QPoint(100, 60)));  // the middle is kept
    }
  }
}

}  // namespace
}  // namespace orvixel
