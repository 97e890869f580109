// A card dragged with the real pointer onto another program's window, on the test desktop. The
// receiver is a separate X11 client (DropTarget.cpp) that reports what the drop handed it.

#include "FolderLibrary.h"
#include "QuickAccessFixture.h"

#include "Orvixel/libraryui/CardDrag.h"
#include "Orvixel/libraryui/QuickAccessView.h"
#include "platform/core/TransientDir.h"
#include "tests/support/DropTargetProcess.h"
#include "tests/support/PointerScript.h"
#include "tests/support/XdoTool.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <functional>
#include <optional>
#include <vector>

namespace orvixel::test {
namespace {

// Longest wait for one condition, in milliseconds; a whole pointer script gets four times as much,
// 60 seconds.
constexpr int kWaitMs = 15000;

QString number(double value) {
  return QString::number(qRound(value));
}

// The receiving program (DropTarget.cpp).
class DropTarget : public DropTargetProcess {
 public:
  explicit DropTarget(QRect geometry) : DropTargetProcess(DROP_TARGET_PATH, geometry) {}
};

// Returns the digest as hex text, or an empty array when the file cannot be opened, which matches
// no real digest.
QByteArray sha256(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

// Puts a stored card on the desktop, drags it with xdotool and compares what the receiving process
// reports with the size and digest taken before the drag.
class CardDropTest : public QuickAccessTest {
 protected:
  void SetUp() override {
    QuickAccessTest::SetUp();
    ASSERT_TRUE(cache.isValid() && files.isValid());
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    library.folder = files.path();
    quick->setLibrary(&library);
    capture = files.filePath("CAP.png");
    ASSERT_TRUE(testPicture(640, 320).save(capture, "PNG"));
    captureHash = sha256(capture);
    captureSize = QFileInfo(capture).size();
    // The real drag, watched for the operation it ends with.
    setDragRunner([this](QWidget* source, QMimeData* data, const QPixmap& image, QPoint hotSpot) {
      // The platform runner does the work; its result is kept in `ended` for comparison with what
      // the receiver reported.
      ended = platformDragRunner()(source, data, image, hotSpot);
      return *ended;
    });
  }
  void TearDown() override {
    setDragRunner(platformDragRunner());
    // A test that failed in mid-drag may have left Alt or the button down in the X server, where
    // it would carry over into the next test.
    xdotool({"keyup", "alt", "mouseup", "1"});
    QuickAccessTest::TearDown();
  }

  // A card of the stored capture, shown in its panel.
  Card shownCard() {
    Card card = show(testPicture(640, 320));
    // Without a record the card would not start a drag.
    card->setRecord(testRecord("CAP"));
    timers->advance(0);
    return card;
  }

  ThumbnailCard* widgetOf(const Card& card) const {
    // Matches by card, not by position; the result is null when the column shows no widget for it,
    // which dragOnto() checks.
    for (ThumbnailCard* widget : quick->hostingView()->shownCards())
      if (widget->card() == card) return widget;
    return nullptr;
  }

  // A point of the card, in global coordinates, that no control covers.
  static QPoint bareSpotOf(const ThumbnailCard& widget) {
    const std::vector<ThumbnailCard::Control> controls = widget.controls();
    // Keeps 8 points from the card's edges, then tries a grid of 4-point steps, top to bottom in
    // each column from the left.
    const QRectF card = widget.cardRect().adjusted(8, 8, -8, -8);
    for (double x = card.left(); x < card.right(); x += 4) {
      for (double y = card.top(); y < card.bottom(); y += 4) {
        // Tests a 16-point square rather than the point alone, which leaves a margin of 8 to the
        // nearest control.
        const QRectF around(x - 8, y - 8, 16, 16);
        const bool covered = std::any_of(controls.begin(), controls.end(),
                                         [&](const auto& c) { return c.rect.intersects(around); });
        if (!covered) return widget.mapToGlobal(QPointF(x, y)).toPoint();
      }
    }
    // Reached when the controls leave no free square; the centre may then lie on one.
    return widget.mapToGlobal(widget.cardRect().center()).toPoint();
  }

  // Presses on the card, drags it with the real pointer onto `target` and lets go there (with
  // Alt held when asked), waiting at each stage for the drag and the receiver to catch up.
  void dragOnto(const Card& card, DropTarget& target, bool holdAlt) {
    ThumbnailCard* widget = widgetOf(card);
    ASSERT_TRUE(widget);
    const QPoint entry = widget->mapToGlobal(widget->cardRect().center()).toPoint();
    ASSERT_TRUE(xdotool({"mousemove", number(entry.x()), number(entry.y())}));
    // The controls are read only after this wait, so the bare spot is sought with the card in its
    // hovered state.
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->hovering(); }, kWaitMs))
        << "the card never saw the pointer";
    const QPoint start = bareSpotOf(*widget);
    // Latched at the first sight of the drag. The end step needs it, because having no current
    // drag source is also the state before a drag begins.
    bool started = false;
    using Step = PointerScript::Step;
    // After the press the pointer moves 8 to the right and 3 up; the "--" keeps xdotool from
    // reading -3 as an option.
    std::vector<Step> steps = {
        {{"mousemove", number(start.x()), number(start.y())}, {}, {}, "move to a bare spot"},
        {{"mousedown", "1"}, {}, {}, "press"},
        {{"mousemove_relative", "--", "8", "-3"},
         [&] { return started = started || card->dragging(); },
         {"mousemove_relative", "--", "2", "0"},
         "drag start"},
    };
    for (auto& step : target.stepsOnto(start)) steps.push_back(std::move(step));
    // Alt goes down after the steps that bring the pointer onto the target and comes up after the
    // drag has ended, so it is held at the drop.
    if (holdAlt)
      steps.push_back(
          {{"keydown", "alt"},
           [] { return bool(QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier); },
           {},
           "Alt held"});
    steps.push_back(
        {{"mouseup", "1"}, [&] { return started && !CardDragSource::current(); }, {}, "drag end"});
    if (holdAlt) steps.push_back({{"keyup", "alt"}, {}, {}, "Alt released"});

    PointerScript script;
    script.run(std::move(steps));
    // The steps refer to locals such as `started`, so the method waits here for the script to
    // finish.
    ASSERT_TRUE(QTest::qWaitFor([&] { return script.done(); }, 4 * kWaitMs));
    ASSERT_TRUE(script.failure().isEmpty()) << script.failure().toStdString() << "\n"
                                            << target.transcript().toStdString();
  }

  // Checks that the receiver got the one private copy of the capture, offered and taken as copy.
  void expectCopyDelivered(DropTarget& target) {
    // The receiver is another process, so its answer is awaited before its other lines are
    // compared.
    ASSERT_FALSE(target.waitFor("accepted").isEmpty()) << target.transcript().toStdString();
    EXPECT_EQ(target.line("enter").toStdString(), "copy copy") << "only a copy is offered";
    EXPECT_EQ(target.line("drop").toStdString(), "copy copy");
    EXPECT_EQ(target.line("accepted").toStdString(), "copy");
    EXPECT_EQ(ended, Qt::CopyAction) << "the drag ended with the receiver's copy";

    const QStringList urls = target.all("url");
    ASSERT_EQ(urls.size(), 1) << target.transcript().toStdString();
    const QUrl url = QUrl::fromEncoded(urls.first().toLatin1());
    ASSERT_TRUE(url.isLocalFile()) << urls.first().toStdString();
    const QFileInfo copy(url.toLocalFile());
    EXPECT_EQ(copy.fileName().toStdString(),
              (QString(FolderLibrary::kExportName) + ".png").toStdString());
    EXPECT_TRUE(copy.absolutePath().startsWith(transientDir() + "/Drag/"))
        << copy.absolutePath().toStdString();
    EXPECT_FALSE(copy.absoluteFilePath().startsWith(files.path())) << "never the library file";

    // The receiver reports the size and digest of what it read; both must match those taken in
    // SetUp().
    EXPECT_EQ(target.line("file").toStdString(),
              QString("%1 %2").arg(captureSize).arg(captureHash).toStdString())
        << "the receiver read the capture's bytes";
    EXPECT_EQ(sha256(capture), captureHash) << "the library file stays as it was";
  }

  QTemporaryDir cache, files;
  FolderLibrary library;
  QString capture;
  QByteArray captureHash;
  qint64 captureSize = 0;
  // Empty until a drag has ended, so a drag that did not run cannot pass for a copy.
  std::optional<Qt::DropAction> ended;
};

// Beside the panel, clear of it, on the primary screen.
QRect targetPlace() {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // A 500 by 400 window centred on the screen: 250 and 200 are half its sides, so an area of 1920
  // by 1080 at the origin gives (710, 340).
  return {screen.x() + screen.width() / 2 - 250, screen.y() + screen.height() / 2 - 200, 500, 400};
}

TEST_F(CardDropTest, DropOnAnotherProgramHandsOverACopyAndClosesTheCard) {
  set(key::closeAfterDrag, true);
  Card card = shownCard();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(quick->panel()->windowHandle()));
  DropTarget target(targetPlace());
  ASSERT_TRUE(target.waitReady()) << "the drop target did not come up";

  // An ASSERT inside a helper leaves only that helper; this wrapper makes the test stop too.
  ASSERT_NO_FATAL_FAILURE(dragOnto(card, target, false));
  ASSERT_NO_FATAL_FAILURE(expectCopyDelivered(target));
  EXPECT_FALSE(listed(card)) << "an accepted drop closes the card";
}

TEST_F(CardDropTest, AltHeldAtTheDropKeepsTheCard) {
  set(key::closeAfterDrag, true);
  Card card = shownCard();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(quick->panel()->windowHandle()));
  DropTarget target(targetPlace());
  ASSERT_TRUE(target.waitReady()) << "the drop target did not come up";

  ASSERT_NO_FATAL_FAILURE(dragOnto(card, target, true));
  ASSERT_NO_FATAL_FAILURE(expectCopyDelivered(target));
  EXPECT_TRUE(listed(card));
  EXPECT_FALSE(card->dragging()) << "the card shows again";
}

}  // namespace
}  // namespace orvixel::test
