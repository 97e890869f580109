/*
 * Gives the quick access tests a controller cut off from real time, saved settings and real card
 * actions. SetUp builds it over in-memory defaults and a manual clock, show() feeds it cards, and
 * the calls it makes in return pile up in `actions`. Time passes only when a test advances
 * `timers`.
 */
#pragma once

#include "Orvixel/core/Prefs.h"
#include "Orvixel/libraryui/OverlayItem.h"
#include "Orvixel/libraryui/QuickAccessActions.h"
#include "Orvixel/libraryui/QuickAccessController.h"
#include "Orvixel/libraryui/ThumbnailCard.h"
#include "platform/core/TimerSource.h"
#include "platform/defaults/Defaults.h"
#include "platform/defaults/MemoryDefaults.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <memory>

namespace orvixel::test {

// Records every card action it is asked for.
class RecordingActions : public QuickAccessActions {
 public:
  // Entries stand in call order. Calls that take a record add its id, as in "saveToFolder:A",
  // while calls that take a card leave only the action's name.
  QStringList calls;
  void copyCard(const Card&) override { calls << "copy"; }
  void saveCard(const Card&) override { calls << "save"; }
  void deleteCard(const Card&) override { calls << "delete"; }
  void openCard(const Card&) override { calls << "open"; }
  void uploadCard(const Card&) override { calls << "upload"; }
  void copyCardLink(const Card&) override { calls << "copyLink"; }
  void makeGIF(const CaptureRecord& record) override { calls << "gif:" + record.id; }
  void saveToFolder(const CaptureRecord& record) override { calls << "saveToFolder:" + record.id; }
};

// The second colour fills the middle half each way: at 640 wide it starts at x = 160. Tests use
// that edge to judge blur and the centre to find the picture.
inline QImage testPicture(int width, int height, QColor color = QColor(70, 130, 200)) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(color);
  QPainter painter(&image);
  painter.fillRect(QRect(width / 4, height / 4, width / 2, height / 2), QColor(240, 200, 60));
  return image;
}

inline CaptureRecord testRecord(const QString& id, const QString& kind = "image") {
  CaptureRecord record;
  record.id = id;
  record.createdAt = QDateTime::currentDateTimeUtc();
  record.kind = kind;
  // The suffix follows the kind, so "A" gives A.png, and a kind other than image or gif gets .mp4.
  record.fileName = id + (kind == "image" ? ".png" : kind == "gif" ? ".gif" : ".mp4");
  return record;
}

// Fresh defaults with the registered table, a hand-driven clock, and a controller over them.
class QuickAccessTest : public ::testing::Test {
 protected:
  // The order matters: the table must be registered in the new defaults, not those of an earlier
  // test, and the controller comes last so that it starts with both settings and clock in place.
  void SetUp() override {
    setDefaults(std::make_unique<MemoryDefaults>());
    registerDefaults();
    setQuickAccessAnimations(false);
    timers = std::make_shared<ManualTimerSource>();
    quick = std::make_unique<QuickAccessController>(&actions, timers);
  }
  // The animation switch outlives the fixture, so it is turned back on, after the controller that
  // ran without animations is gone.
  void TearDown() override {
    quick.reset();
    setQuickAccessAnimations(true);
  }

  void set(const char* key, const QVariant& value) { defaults().setValue(key, value); }

  // The card-maker protocol: add, schedule the countdown, settle.
  Card show(QImage picture = testPicture(640, 400)) {
    auto card = std::make_shared<OverlayItem>(std::move(picture));
    quick->add(card);
    quick->scheduleAutoClose(card);
    quick->settle();
    return card;
  }
  bool listed(const Card& card) const { return quick->model().items().contains(card); }

  // Declared before `quick`, which holds a plain pointer to it, so it is destroyed after the
  // controller.
  RecordingActions actions;
  std::shared_ptr<ManualTimerSource> timers;
  std::unique_ptr<QuickAccessController> quick;
};

}  // namespace orvixel::test
