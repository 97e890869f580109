/*
 * Drives the start-at-login switch against a fake login item. The fixture installs the fake before
 * each test and puts the previous item back afterwards; a test sets the fake's status or failure,
 * works the toggle, and compares the controls with the calls the fake counted.
 */
#include "Orvixel/app/LaunchAtLogin.h"
#include "platform/core/Error.h"
#include "tests/support/ScopedDesktopOpener.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace orvixel {
namespace {

// A login item whose status and failures the test sets.
class FakeLoginItem : public LoginItem {
 public:
  LoginItemStatus status() const override { return status_; }
  void registerItem() override {
    ++registers;
    // Thrown after counting but before the status changes, so a failed attempt is counted and
    // leaves the old status in place.
    if (failWith) throw Error(*failWith);
    status_ = afterRegister;
  }
  void unregisterItem() override {
    ++unregisters;
    if (failWith) throw Error(*failWith);
    status_ = LoginItemStatus::NotRegistered;
  }

  LoginItemStatus status_ = LoginItemStatus::NotRegistered;
  LoginItemStatus afterRegister = LoginItemStatus::Enabled;
  std::optional<QString> failWith;
  int registers = 0, unregisters = 0;
};

class LaunchAtLoginTest : public testing::Test {
 protected:
  void SetUp() override {
    auto fake = std::make_unique<FakeLoginItem>();
    // Taken before the move, since setLoginItem receives the ownership and the tests still need to
    // reach the fake.
    item = fake.get();
    previous = setLoginItem(std::move(fake));
  }
  // Without this the fake would stay installed for later tests.
  void TearDown() override { setLoginItem(std::move(previous)); }

  FakeLoginItem* item = nullptr;
  std::unique_ptr<LoginItem> previous;
};

TEST_F(LaunchAtLoginTest, SwitchShowsTheStatusTheDesktopReports) {
  struct Case {
    LoginItemStatus status;
    bool on, approve;
  };
  for (const Case& c : {Case{LoginItemStatus::Enabled, true, false},
                        Case{LoginItemStatus::RequiresApproval, true, true},
                        Case{LoginItemStatus::NotRegistered, false, false},
                        Case{LoginItemStatus::NotFound, false, false}}) {
    // Set before the toggle is built, which must show the status from the start.
    item->status_ = c.status;
    LaunchAtLoginToggle toggle;
    EXPECT_EQ(toggle.switchControl()->isChecked(), c.on);
    // The toggle is never shown, so isVisible() would be false for all its children; isVisibleTo()
    // tells whether the button would appear along with it.
    EXPECT_EQ(toggle.approveButton()->isVisibleTo(&toggle), c.approve);
    EXPECT_FALSE(toggle.errorLabel()->isVisibleTo(&toggle));
  }
}

TEST_F(LaunchAtLoginTest, ClickingTheSwitchRegistersAndUnregisters) {
  LaunchAtLoginToggle toggle;
  toggle.switchControl()->click();
  EXPECT_EQ(item->registers, 1);
  EXPECT_EQ(toggle.status(), LoginItemStatus::Enabled);
  EXPECT_TRUE(toggle.switchControl()->isChecked());
  toggle.switchControl()->click();
  EXPECT_EQ(item->unregisters, 1);
  EXPECT_FALSE(toggle.switchControl()->isChecked());
}

TEST_F(LaunchAtLoginTest, FailedChangeFallsBackToTheReportedStatusAndShowsWhy) {
  item->status_ = LoginItemStatus::NotFound;
  item->failWith = "Orvixel can't find its own program file, so it can't start at login.";
  LaunchAtLoginToggle toggle;
  toggle.switchControl()->click();
  // The click had already checked the box, so the toggle has to turn it back after the failure.
  EXPECT_FALSE(toggle.switchControl()->isChecked());
  EXPECT_EQ(toggle.status(), LoginItemStatus::NotFound);
  EXPECT_TRUE(toggle.errorLabel()->isVisibleTo(&toggle));
  EXPECT_EQ(toggle.errorLabel()->text(), *item->failWith);
  // The next successful change clears the line.
  item->failWith.reset();
  item->status_ = LoginItemStatus::NotRegistered;
  // Now registerItem succeeds and the status becomes Enabled, which must also remove the old error
  // text.
  toggle.change(true);
  EXPECT_FALSE(toggle.error().has_value());
  EXPECT_FALSE(toggle.errorLabel()->isVisibleTo(&toggle));
}

TEST_F(LaunchAtLoginTest, TurningOffFromRequiresApprovalHidesTheApproveButton) {
  item->status_ = LoginItemStatus::RequiresApproval;
  LaunchAtLoginToggle toggle;
  // Receives what the approve button opens, so the test can count it.
  ScopedDesktopOpener opener;
  toggle.approveButton()->click();
  EXPECT_EQ(opener.opened().size(), 1);
  toggle.switchControl()->click();
  EXPECT_EQ(item->unregisters, 1);
  EXPECT_FALSE(toggle.approveButton()->isVisibleTo(&toggle));
}

}  // namespace
}  // namespace orvixel
