/*
 * Gives controller tests a base class that swaps process-wide services for fakes, opens a Library
 * in a temporary folder and builds a CaptureController over it. The controller's parts are moved
 * into it, while the fixture keeps raw pointers to the fakes, so a test scripts and inspects them
 * while that controller lives. TearDown runs in the opposite direction: controller, then library,
 * then the earlier sound player, clipboard and permissions.
 */
#pragma once

#include "tests/controller/ControllerFakes.h"

#include "Orvixel/capture/CaptureActions.h"
#include "Orvixel/capture/CaptureController.h"
#include "Orvixel/capture/CaptureDelivery.h"
#include "Orvixel/core/Prefs.h"
#include "Orvixel/library/Library.h"
#include "Orvixel/libraryui/QuickAccessController.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/core/TimerSource.h"
#include "platform/defaults/Defaults.h"
#include "platform/defaults/MemoryDefaults.h"
#include "platform/permissions/Permissions.h"
#include "platform/sound/SoundPlayer.h"
#include "tests/support/RunTask.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace orvixel::test {

// A card picture of one colour.
inline QImage blankPicture(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(Qt::gray);
  return image;
}

// A controller over a library in a temporary folder, a scripted desktop and scripted prompts,
// with the clipboard, sounds, permissions and the card timers kept in memory.
class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The memory store goes in first, so the save folder written further down lands in it.
    setDefaults(std::make_unique<MemoryDefaults>());
    registerDefaults();
    previousPermissions_ = setPermissions(std::make_unique<FakePermissions>());
    previousClipboard_ = setClipboard(std::make_unique<MemoryClipboard>());
    // The player is handed over by move, so its raw pointer is taken beforehand; tests read the
    // played sounds through it.
    auto sound = std::make_unique<FakeSoundPlayer>();
    sound_ = sound.get();
    previousSound_ = setSoundPlayer(std::move(sound));
    // A fatal failure here skips the test body, yet TearDown still runs; resetting the pointers
    // that are still empty does nothing.
    ASSERT_TRUE(dir_.isValid());
    saveFolder_ = dir_.filePath("Saved");
    QDir().mkpath(saveFolder_);
    defaults().setValue(key::saveFolder, saveFolder_);
    library_ = std::make_unique<Library>(dir_.filePath("Library"), true);
    makeController();
  }

  void TearDown() override {
    // The controller was built on a reference to *library_, so it has to go first.
    controller_.reset();
    library_.reset();
    setSoundPlayer(std::move(previousSound_));
    setClipboard(std::move(previousClipboard_));
    setPermissions(std::move(previousPermissions_));
  }

  // Needs library_ to exist. A second call replaces the controller and points the raw members at
  // the new fakes, so pointers copied earlier must not be used afterwards.
  void makeController() {
    auto devices = std::make_unique<FakeCaptureDevices>();
    auto prompts = std::make_unique<FakeCapturePrompts>();
    auto gif = std::make_unique<FakeGifEncoder>();
    devices_ = devices.get();
    prompts_ = prompts.get();
    gif_ = gif.get();
    auto uploads = std::make_unique<FakeUploads>(neighbours_);
    uploads_ = uploads.get();
    // Shared, not moved: the test keeps its own handle on the timers the controller uses.
    timers_ = std::make_shared<ManualTimerSource>();
    CaptureController::Parts parts;
    parts.devices = std::move(devices);
    parts.prompts = std::move(prompts);
    parts.uploads = std::move(uploads);
    parts.editor = makeEditor();
    parts.gif = std::move(gif);
    parts.timers = timers_;
    auto panels = std::make_unique<FakeRecordingPanels>();
    panels_ = panels.get();
    parts.panels = std::move(panels);
    controller_ = std::make_unique<CaptureController>(*library_, std::move(parts));
  }

  // The editor the controller opens captures in; a recording fake unless a test needs another.
  virtual std::unique_ptr<CaptureEditor> makeEditor() {
    // Reached from SetUp, after construction has finished, so a subclass's override is the one
    // that runs.
    return std::make_unique<FakeEditor>(neighbours_);
  }

  FakePermissions& fakePermissions() { return static_cast<FakePermissions&>(permissions()); }
  MemoryClipboard& board() { return static_cast<MemoryClipboard&>(clipboard()); }
  // Holds at most one record, the latest, so its size tells whether anything is stored and not how
  // much.
  QList<CaptureRecord> rows() const {
    QList<CaptureRecord> out;
    auto latest = library_->store().latest();
    if (latest) out << *latest;
    return out;
  }
  QStringList captureFiles() const { return QDir(library_->captures()).entryList(QDir::Files); }
  QStringList savedFiles() const { return QDir(saveFolder_).entryList(QDir::Files); }
  const QList<Card>& cards() const { return controller_->quickAccess().model().items(); }

  // A stored capture shown on a card, as a finished delivery leaves it.
  Card storedCard(QColor color = Qt::red) {
    QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    CaptureRecord record = library_->saveImageCapture(image, false, 1);
    auto card = std::make_shared<OverlayItem>(image);
    card->setRecord(record);
    controller_->quickAccess().add(card);
    return card;
  }

  QTemporaryDir dir_;
  QString saveFolder_;
  std::unique_ptr<Library> library_;
  std::unique_ptr<CaptureController> controller_;
  FakeCaptureDevices* devices_ = nullptr;
  FakeCapturePrompts* prompts_ = nullptr;
  FakeGifEncoder* gif_ = nullptr;
  FakeUploads* uploads_ = nullptr;
  FakeSoundPlayer* sound_ = nullptr;
  FakeRecordingPanels* panels_ = nullptr;
  // Declared after controller_, so it would be destroyed before it; the reset in TearDown keeps
  // the fakes from outliving the log they were given.
  NeighbourLog neighbours_;
  std::shared_ptr<ManualTimerSource> timers_;

 private:
  std::unique_ptr<Permissions> previousPermissions_;
  std::unique_ptr<Clipboard> previousClipboard_;
  std::unique_ptr<SoundPlayer> previousSound_;
};

}  // namespace orvixel::test
