/*
 * Tests single ThumbnailCard widgets: which controls a card offers in each state, what clicks,
 * hovering and accessibility presses lead to, and what is painted. A test changes the shared
 * OverlayItem and then reads the widget, sends it events or renders it. Actions come back through
 * `actions`, while closing shows in the controller's model. The widgets are never shown in a
 * window, so events are sent straight to them.
 */
#include "QuickAccessFixture.h"

#include "Orvixel/core/BlurredThumbnail.h"
#include "Orvixel/libraryui/QuickAccessSettings.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QDir>
#include <QEnterEvent>
#include <QMenu>
#include <QTest>

namespace orvixel::test {
namespace {

using Kind = ThumbnailCard::ControlKind;

class ThumbnailCardTest : public QuickAccessTest {
 protected:
  // No layout sizes this widget, so it takes its own size hint; otherwise control positions and
  // pixels would not match a real card. It keeps a plain pointer to the controller and must be
  // destroyed before TearDown resets it, which a local variable in the test ensures.
  std::unique_ptr<ThumbnailCard> makeCard(const Card& card) {
    auto widget = std::make_unique<ThumbnailCard>(card, quick.get());
    widget->resize(widget->sizeHint());
    return widget;
  }
  // name -> enabled, for the controls in front now
  static QMap<QString, bool> controlsOf(const ThumbnailCard& widget) {
    // The map sorts by name, so comparisons ignore the order of the controls, and a repeated name
    // would show up once.
    QMap<QString, bool> out;
    for (const auto& control : widget.controls()) out.insert(control.name, control.enabled);
    return out;
  }
};

TEST_F(ThumbnailCardTest, SizeTableClampsAndRounds) {
  // Steps below 0 take the size of step 0 and steps above 4 that of step 4. The sizes are 0.7,
  // 0.85, 1, 1.2 and 1.4 times 220 by 140; step 1, for example, is 187 by 119.
  const std::pair<int, QSize> table[] = {{-3, {154, 98}}, {0, {154, 98}},  {1, {187, 119}},
                                         {2, {220, 140}}, {3, {264, 168}}, {4, {308, 196}},
                                         {7, {308, 196}}};
  for (const auto& [step, size] : table) EXPECT_EQ(quickaccess::cardSize(step), size) << step;
}

TEST_F(ThumbnailCardTest, HoverControlsFollowRecordKindUploadAndProgress) {
  auto card = std::make_shared<OverlayItem>(testPicture(640, 400));
  auto widget = makeCard(card);
  EXPECT_TRUE(controlsOf(*widget).isEmpty()) << "nothing in front without the pointer";

  card->setHovering(true);
  using Map = QMap<QString, bool>;
  EXPECT_EQ(controlsOf(*widget),
            (Map{{"close", true}, {"delete", false}, {"annotate", false}, {"upload", false}}))
      << "no record yet: no pills, only Close reacts";

  card->setRecord(testRecord("I"));
  EXPECT_EQ(controlsOf(*widget), (Map{{"Copy", true},
                                      {"Save", true},
                                      {"close", true},
                                      {"delete", true},
                                      {"annotate", true},
                                      {"upload", true}}));

  for (const char* kind : {"video", "gif"}) {
    // Both moving kinds offer play in place of annotate, which is for still images.
    card->setRecord(testRecord("V", kind));
    EXPECT_TRUE(controlsOf(*widget).contains("play")) << kind;
    EXPECT_FALSE(controlsOf(*widget).contains("annotate")) << kind;
  }

  // The state and the share link are set together; with both, the link control replaces upload.
  CaptureRecord uploaded = testRecord("U");
  uploaded.uploadState = "uploaded";
  uploaded.shareUrl = "https://orvixel.test/s/abc";
  card->setRecord(uploaded);
  EXPECT_TRUE(controlsOf(*widget).contains("link"));
  EXPECT_FALSE(controlsOf(*widget).contains("upload"));

  // Progress and failure are set at once on purpose: progress has to win, so the retry control
  // stays away until it is cleared.
  card->setProgress(0.4);
  card->setFailed(true);
  EXPECT_EQ(controlsOf(*widget), (Map{{"close", true}, {"delete", true}}))
      << "during an upload only Close and Delete, and no retry";

  card->setProgress(std::nullopt);
  // Retry is the one control here that is offered without the pointer over the card.
  card->setHovering(false);
  EXPECT_EQ(controlsOf(*widget), (Map{{"Upload failed · Retry", true}}));
}

TEST_F(ThumbnailCardTest, ClicksReachActionsOnlyThroughEnabledControls) {
  auto card = std::make_shared<OverlayItem>(testPicture(640, 400));
  quick->add(card);
  auto widget = makeCard(card);
  card->setHovering(true);
  // Looks the control up at every call, because the set changes with the record. ADD_FAILURE is
  // used since a fatal assertion cannot return from a lambda with a result; the click then goes to
  // (0, 0) and the test carries on.
  auto centreOf = [&](const QString& name) {
    for (const auto& control : widget->controls())
      if (control.name == name) return control.rect.center().toPoint();
    ADD_FAILURE() << name.toStdString();
    return QPoint();
  };
  QTest::mouseClick(widget.get(), Qt::LeftButton, {}, centreOf("delete"));
  QTest::mouseClick(widget.get(), Qt::LeftButton, {}, centreOf("upload"));
  EXPECT_TRUE(actions.calls.isEmpty()) << "disabled without a record";

  // A video record brings the play control into the set. Its click is expected to arrive as
  // "open".
  card->setRecord(testRecord("R", "video"));
  for (const QString name : {"Copy", "Save", "play", "upload", "delete"})
    QTest::mouseClick(widget.get(), Qt::LeftButton, {}, centreOf(name));
  EXPECT_EQ(actions.calls, (QStringList{"copy", "save", "open", "upload", "delete"}));

  actions.calls.clear();
  // The widget has no parent, so window() is the widget itself. The point has to miss every
  // control, and exactly one "open" is expected although a double click includes ordinary presses.
  QTest::mouseDClick(widget->window(), Qt::LeftButton, {}, QPoint(40, 80));
  EXPECT_EQ(actions.calls, QStringList{"open"});

  // Closing comes last because it takes the card out of the model. It goes to the controller and
  // not through the recorded actions.
  QTest::mouseClick(widget.get(), Qt::LeftButton, {}, centreOf("close"));
  EXPECT_TRUE(quick->model().items().isEmpty());
}

TEST_F(ThumbnailCardTest, ControlsAreAccessibleButtonsNamedByLabel) {
  auto card = std::make_shared<OverlayItem>(testPicture(640, 400));
  quick->add(card);
  auto widget = makeCard(card);
  card->setHovering(true);
  QAccessibleInterface* group = QAccessible::queryAccessibleInterface(widget.get());
  ASSERT_NE(group, nullptr);
  QStringList names;
  QAccessibleInterface* deleteButton = nullptr;
  for (int i = 0; i < group->childCount(); ++i) {
    QAccessibleInterface* child = group->child(i);
    EXPECT_EQ(child->role(), QAccessible::Button);
    names << child->text(QAccessible::Name);
    if (names.last() == "Delete") deleteButton = child;
  }
  // Here the order counts, and the names are the labels a screen reader gets, not the lower-case
  // names used by controls().
  EXPECT_EQ(names, (QStringList{"Close", "Delete", "Annotate", "Upload"}));
  ASSERT_NE(deleteButton, nullptr);
  EXPECT_TRUE(deleteButton->state().disabled) << "no record yet";
  // A press through accessibility skips the mouse path, so the disabled state has to be respected
  // here as well.
  deleteButton->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(actions.calls.isEmpty());

  // The first child is Close, by the order checked above.
  QAccessibleInterface* close = group->child(0);
  close->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(quick->model().items().isEmpty());
}

TEST_F(ThumbnailCardTest, PointerRestartsCountdownAndVideoMenuOffersGif) {
  set(key::overlayAutoCloseSeconds, 3);
  Card card = show();
  auto widget = makeCard(card);
  // The event goes directly to the widget, which must then set hovering and stop the countdown
  // that show() started.
  QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
  QCoreApplication::sendEvent(widget.get(), &enter);
  EXPECT_TRUE(card->hovering());
  // Ten seconds is well past the 3 s setting, so a countdown still running would have closed the
  // card.
  timers->advance(10);
  EXPECT_TRUE(listed(card)) << "entering cancelled the countdown";
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(widget.get(), &leave);
  EXPECT_FALSE(card->hovering());
  // Counted from the leave event: a full 3 s has passed and the card goes.
  timers->advance(3.01);
  EXPECT_FALSE(listed(card)) << "leaving started a full countdown";

  // The card has already left the model, but the widget still holds it, so its menu can be tested.
  // Video comes last, so a menu found for an earlier kind cannot be left over from it.
  for (const char* kind : {"image", "gif", "video"}) {
    card->setRecord(testRecord(QString("M-") + kind, kind));
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(30, 30), QPoint(30, 30));
    QCoreApplication::sendEvent(widget.get(), &menuEvent);
    QMenu* menu = widget->findChild<QMenu*>();
    EXPECT_EQ(menu != nullptr, QString(kind) == "video") << kind;
    if (!menu) continue;
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), "Export GIF");
    menu->actions().first()->trigger();
    menu->close();
    // The menu is a child of the widget, and deleting it at once keeps findChild from returning it
    // again.
    delete menu;
  }
  EXPECT_EQ(actions.calls, QStringList{"gif:M-video"});
}

TEST_F(ThumbnailCardTest, SettlingHidesControlsOfHoveredCard) {
  auto card = std::make_shared<OverlayItem>(testPicture(640, 400));
  card->setRecord(testRecord("S"));
  card->setHovering(true);
  auto widget = makeCard(card);
  // Hovering stays set the whole time, so the controls must come back when settling ends without a
  // new pointer event.
  widget->setSettling(true);
  EXPECT_FALSE(widget->controlsShown());
  EXPECT_TRUE(widget->controls().empty());
  widget->setSettling(false);
  EXPECT_TRUE(widget->controlsShown());
}

TEST_F(ThumbnailCardTest, BlurredCopyKeepsPointSizeAtLowerDensityWithOpaqueEdges) {
  const QImage picture = testPicture(640, 360);
  const QImage blurred = makeBlurredThumbnail(picture);
  // Each side is reduced to a quarter, 640 to 160 and 360 to 90, and a pixel ratio of 0.25 brings
  // the size in points back to 640 by 360.
  EXPECT_EQ(blurred.size(), QSize(160, 90)) << "a sixteenth of the picture's pixels";
  EXPECT_EQ(blurred.deviceIndependentSize(), QSizeF(640, 360));
  EXPECT_EQ(qAlpha(blurred.pixel(0, 0)), 255) << "edges extend instead of fading";
  EXPECT_EQ(qAlpha(blurred.pixel(159, 89)), 255);
  // The sharp inner rectangle's edge (x = 160 in the picture, 40 in the copy) is smeared.
  const QRgb inside = picture.pixel(160, 180), outside = picture.pixel(150, 180);
  EXPECT_NE(blurred.pixel(40, 45), inside);
  EXPECT_NE(blurred.pixel(37, 45), outside);
  // A picture of a scale-2 screen keeps its point size too.
  QImage sharp = testPicture(640, 400);
  // At ratio 2 the 640 by 400 pixels are 320 by 200 points, and the blurred copy must report the
  // same.
  sharp.setDevicePixelRatio(2);
  EXPECT_EQ(makeBlurredThumbnail(sharp).deviceIndependentSize(), QSizeF(320, 200));
  // Tiny pictures are not reduced below a few pixels.
  EXPECT_EQ(makeBlurredThumbnail(testPicture(8, 6)).size(), QSize(8, 6));
  EXPECT_TRUE(makeBlurredThumbnail(QImage()).isNull());
}

// Renders each state as a PNG into a folder for a look, and checks the pixels that tell the
// states apart.
TEST_F(ThumbnailCardTest, RendersEachState) {
  // The PNGs are only for looking at. The checks read the images in memory, so a failed save does
  // not change a result.
  const QString out = QDir::tempPath() + "/orvixel-card-states";
  QDir().mkpath(out);
  auto card = std::make_shared<OverlayItem>(testPicture(360, 640));  // portrait
  auto widget = makeCard(card);
  const QRectF r = widget->cardRect();
  auto render = [&](const char* name) {
    // Rendered without a window background, as the card shows on the transparent panel.
    QImage image(widget->size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, and the last check relies on untouched ones being fully
    // transparent.
    image.fill(Qt::transparent);
    widget->render(&image, {}, {}, QWidget::DrawChildren);
    image.save(out + "/" + name + ".png");
    return image;
  };

  const QImage plain = render("no-record");
  // A portrait picture leaves a strip free on each side, and this point lies 10 pixels in from the
  // card's left edge at half height.
  const QPoint band(int(r.left()) + 10, int(r.center().y()));
  EXPECT_EQ(QColor(plain.pixel(band)).red(), 41) << "dark grey band beside a portrait picture";
  // The centre of the card is the centre of the picture, which lies in the inner rectangle of
  // testPicture, hence its yellow.
  EXPECT_EQ(QColor(plain.pixel(r.center().toPoint())), QColor(240, 200, 60)) << "picture whole";

  card->setRecord(testRecord("H"));
  card->setHovering(true);
  const QImage hover = render("hover");
  // The point is 19 pixels from the card's left and top edges, and the sample is taken 8 pixels to
  // the left of it.
  const QPoint closeCentre(int(r.left()) + 6 + 13, int(r.top()) + 6 + 13);
  EXPECT_GT(QColor(hover.pixel(closeCentre + QPoint(-8, 0))).lightness(), 230) << "white button";
  EXPECT_LT(QColor(hover.pixel(band)).lightness(), QColor(plain.pixel(band)).lightness())
      << "the hover layer dims";

  // One card passes through all states, so each earlier state is cleared before the next is set;
  // the hover layer would darken the colours checked below.
  card->setHovering(false);
  card->setProgress(0.5);
  const QImage progress = render("progress");
  const int barY = int(r.bottom()) - 8 - 2;
  // At half progress the filled part reaches well past 20 pixels from the left, even on the
  // smallest card, 154 wide.
  EXPECT_EQ(QColor(progress.pixel(int(r.left()) + 20, barY)), QColor(Qt::white));

  card->setProgress(std::nullopt);
  card->setFailed(true);
  const QImage failed = render("failed");
  // Sampled 50 pixels left of the middle, with loose limits that ask for a clear red and not one
  // exact shade.
  const QColor retry(failed.pixel(int(r.center().x()) - 50, int(r.bottom()) - 14));
  EXPECT_GT(retry.red(), 200);
  EXPECT_LT(retry.green(), 100);

  card->setFailed(false);
  card->setMessage("Copied");
  const QImage message = render("message");
  EXPECT_LT(QColor(message.pixel(int(r.center().x()) - 25, int(r.bottom()) - 16)).lightness(), 60);

  // The message is still set, so dragging has to hide the card whatever else it would show.
  card->setDragging(true);
  const QImage dragging = render("dragging");
  EXPECT_EQ(qAlpha(dragging.pixel(r.center().toPoint())), 0) << "invisible while dragged";
}

}  // namespace
}  // namespace orvixel::test
