/*
 * Checks the process-wide list of steps run at quit, and how named ProcessWide slots join and
 * leave it. Steps are kept by name, oldest first, and run from the newest back.
 */
#include "platform/core/ProcessWide.h"
#include "platform/core/QuitTeardown.h"

#include <gtest/gtest.h>

namespace orvixel {
namespace {

class QuitTeardownTest : public testing::Test {
 protected:
  // The list outlives a test, and leftover steps would call into a destroyed fixture through the
  // pointer note() captures.
  void TearDown() override {
    for (const QString& name : QuitTeardown::names()) QuitTeardown::withdraw(name);
  }
  std::function<void()> note(const QString& name) {
    return [this, name] { ran << name; };
  }
  QStringList ran;
};

TEST_F(QuitTeardownTest, RunsNewestFirstOnceAndAFacilityMadeAnewMovesToTheFront) {
  QuitTeardown::enlist("connection", note("connection"));
  QuitTeardown::enlist("grabber", note("grabber"));
  QuitTeardown::enlist("notifier", note("notifier"));
  QuitTeardown::enlist("connection", note("connection again"));  // made anew: now the newest
  QuitTeardown::withdraw("notifier");                            // went by other means
  // Enlisting a name again replaces its step and moves it to the end, so "connection" now runs
  // first.
  EXPECT_EQ(QuitTeardown::names(), (QStringList{"grabber", "connection"}));

  QuitTeardown::run();
  EXPECT_EQ(ran, (QStringList{"connection again", "grabber"}));
  EXPECT_TRUE(QuitTeardown::names().isEmpty());
  // The steps were removed as they ran, so a second run adds nothing.
  QuitTeardown::run();
  EXPECT_EQ(ran.size(), 2);
}

TEST_F(QuitTeardownTest, AStepThatEnlistsAnotherHasItRunInTheSameTeardown) {
  QuitTeardown::enlist("outer", [this] {
    ran << "outer";
    // Added while run() is under way, so run() has to look at the list again after each step.
    QuitTeardown::enlist("made while ending", note("made while ending"));
  });
  QuitTeardown::run();
  EXPECT_EQ(ran, (QStringList{"outer", "made while ending"}));
}

struct Facility {
  explicit Facility(int& alive) : alive(alive) { ++alive; }
  ~Facility() { --alive; }
  int& alive;
};

TEST_F(QuitTeardownTest, NamedSlotsEndTheirInstanceAtTeardownAndMakeANewOneOnNextUse) {
  // Declared before the slots so that it outlives them, as each Facility counts itself through a
  // reference to it.
  int alive = 0;
  ProcessWide<Facility> named("facility");
  ProcessWide<Facility> plain;
  auto make = [&] { return std::make_unique<Facility>(alive); };
  named.get(make);
  plain.get(make);
  EXPECT_EQ(QuitTeardown::names(), QStringList{"facility"});

  QuitTeardown::run();
  EXPECT_EQ(alive, 1);  // the unnamed slot keeps its instance until exit
  named.get(make);
  EXPECT_EQ(alive, 2);
  EXPECT_EQ(QuitTeardown::names(), QStringList{"facility"});
  // The returned instance is discarded, which destroys it.
  named.exchange(nullptr);  // emptied by hand: nothing left to end
  EXPECT_TRUE(QuitTeardown::names().isEmpty());
  named.exchange(make());  // an installed instance is enlisted like a made one
  EXPECT_EQ(QuitTeardown::names(), QStringList{"facility"});
}

}  // namespace
}  // namespace orvixel
