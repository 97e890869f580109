/*
 * Runs card drags inside the test process by replacing the drag runner, so no real drag takes
 * place. startCardDrag(), called directly or reached through mouse events on the card's widget,
 * hands the runner the data, picture and hot spot; the action the runner returns helps decide
 * whether the card closes or comes back. The fixture points the cache at a temporary directory,
 * stores a small library file to copy, and restores the platform runner afterwards.
 */
#include "FolderLibrary.h"
#include "QuickAccessFixture.h"

#include "Orvixel/libraryui/CardDrag.h"
#include "Orvixel/libraryui/QuickAccessView.h"

#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace orvixel::test {
namespace {

class CardDragTest : public QuickAccessTest {
 protected:
  void SetUp() override {
    QuickAccessTest::SetUp();
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    library.folder = files.path();
    quick->setLibrary(&library);
    QFile file(files.filePath("CAP.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("png bytes");
    file.close();
    // Reads the member when asked, so a test can change `modifiers` between drags.
    setDragModifierSource([this] { return modifiers; });
  }
  void TearDown() override {
    setDragRunner(platformDragRunner());
    QuickAccessTest::TearDown();
  }

  // Runs one drag whose receiver answers `answer`; returns what the receiver was offered.
  struct Offered {
    QList<QUrl> urls;
    QSize image;
    QPoint hotSpot;
    bool hiddenDuringDrag = false;
  };
  Offered drag(const Card& card, Qt::DropAction answer) {
    Offered offered;
    // Runs while startCardDrag() is still on the stack, so it can fill the local `offered`. It
    // deletes the data because the runner owns it. If no drag starts, `offered` stays empty.
    setDragRunner([&](QWidget*, QMimeData* data, const QPixmap& image, QPoint hotSpot) {
      offered.urls = data->urls();
      offered.image = image.deviceIndependentSize().toSize();
      offered.hotSpot = hotSpot;
      offered.hiddenDuringDrag = card->dragging() && !card->hovering();
      delete data;
      return answer;
    });
    QWidget view;
    startCardDrag(card, quick.get(), &view, QPoint(50, 50));
    return offered;
  }
  Card storedCard() {
    Card card = show(testPicture(640, 320));
    card->setRecord(testRecord("CAP"));
    // Gives the drag a hover state to clear; drag() checks that it is gone.
    card->setHovering(true);
    return card;
  }

  QTemporaryDir cache, files;
  FolderLibrary library;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

TEST_F(CardDragTest, DropDeliversPrivateCopyNamedByExportName) {
  Card card = storedCard();
  const Offered first = drag(card, Qt::CopyAction);
  ASSERT_EQ(first.urls.size(), 1);
  const QFileInfo copy(first.urls.first().toLocalFile());
  EXPECT_EQ(copy.fileName(), "Orvixel 2025-01-31 at 14.05.09.png");
  EXPECT_TRUE(copy.absolutePath().startsWith(cache.path() + "/Orvixel/tmp/Drag/"));
  // The mask joins Qt's group bits, 0x0070, and its other bits, 0x0007.
  EXPECT_EQ(copy.permissions() & 0x0077, 0) << "readable by the user only";
  EXPECT_EQ(QFileInfo(copy.absolutePath()).permissions() & 0x0077, 0);
  EXPECT_TRUE(QFile::exists(files.filePath("CAP.png"))) << "the library file stays";
  EXPECT_TRUE(first.hiddenDuringDrag);
  // 640 by 320 scaled to a width of 160 is 80 high, and the hot spot is its centre.
  EXPECT_EQ(first.image, QSize(160, 80));
  EXPECT_EQ(first.hotSpot, QPoint(80, 40));
  EXPECT_FALSE(listed(card)) << "accepted with closeAfterDrag on: closed";

  const Offered second = drag(storedCard(), Qt::CopyAction);
  EXPECT_NE(QFileInfo(second.urls.first().toLocalFile()).absolutePath(), copy.absolutePath())
      << "each drag has its own folder";
}

TEST_F(CardDragTest, CardComesBackUnlessAcceptedDropMayCloseIt) {
  struct Case {
    Qt::DropAction answer;
    bool closeAfterDrag;
    Qt::KeyboardModifiers held;
    bool closes;
  };
  // The first row closes the card; each later row changes one condition (Alt held, drop refused,
  // setting off) and keeps it.
  const Case cases[] = {{Qt::CopyAction, true, Qt::NoModifier, true},
                        {Qt::CopyAction, true, Qt::AltModifier, false},
                        {Qt::IgnoreAction, true, Qt::NoModifier, false},
                        {Qt::CopyAction, false, Qt::NoModifier, false}};
  for (const Case& c : cases) {
    set(key::closeAfterDrag, c.closeAfterDrag);
    modifiers = c.held;
    Card card = storedCard();
    drag(card, c.answer);
    EXPECT_EQ(!listed(card), c.closes);
    EXPECT_EQ(card->dragging(), c.closes) << "back in view, or invisible while it animates out";
  }
}

TEST_F(CardDragTest, CardClosedDuringItsDragIsDeletedOnlyAfterwards) {
  Card card = storedCard();
  timers->advance(0);
  QPointer<ThumbnailCard> widget = quick->hostingView()->shownCards().front();
  ASSERT_EQ(widget->card(), card);
  bool aliveInDrag = false;
  setDragRunner([&](QWidget* source, QMimeData* data, const QPixmap&, QPoint) {
    delete data;
    EXPECT_EQ(source, static_cast<QWidget*>(quick->hostingView())) << "the column owns the drag";
    quick->dismiss(card);  // e.g. the History window deleted the capture meanwhile
    // Flushes queued deletions in mid-drag, so a widget deleted too early would show up as null on
    // the next line.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    aliveInDrag = !widget.isNull();
    return Qt::IgnoreAction;
  });
  const QPoint start = widget->cardRect().center().toPoint();
  QTest::mousePress(widget, Qt::LeftButton, {}, start);
  QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(10, 0)),
                   widget->mapToGlobal(QPointF(start + QPoint(10, 0))), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  // The runner above runs inside this call, so aliveInDrag is settled when it returns.
  QCoreApplication::sendEvent(widget, &move);
  EXPECT_TRUE(aliveInDrag);
  EXPECT_FALSE(listed(card));
  (void)QTest::qWaitFor([&] { return widget.isNull(); }, 2000);
  EXPECT_TRUE(widget.isNull());
}

TEST_F(CardDragTest, NothingStartsWithoutRecordOrWhileDragging) {
  Card card = show();
  // An empty list means that the runner was not called.
  EXPECT_TRUE(drag(card, Qt::CopyAction).urls.isEmpty());
  card->setRecord(testRecord("CAP"));
  card->setDragging(true);
  EXPECT_TRUE(drag(card, Qt::CopyAction).urls.isEmpty());
  EXPECT_TRUE(listed(card));
}

TEST_F(CardDragTest, CopyFallsBackToLibraryFileWhenItCannotBeMade) {
  const QString missing = files.filePath("GONE.png");
  // A failed copy returns the source path itself, so a drag still has a file to name. The cases
  // are a missing source, a name containing a path, and a cache directory that cannot be created.
  EXPECT_EQ(dragFileCopy(missing, "Name"), missing);
  const QString source = files.filePath("CAP.png");
  EXPECT_EQ(dragFileCopy(source, "../escape"), source) << "a name never leaves its folder";
  qputenv("XDG_CACHE_HOME", "/proc/not-writable");
  EXPECT_EQ(dragFileCopy(source, "Name"), source);
  qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
}

TEST(CardDragImage, WidthIs160AndHeightFollowsAspect) {
  EXPECT_EQ(dragImageSize({640, 320}), QSizeF(160, 80));
  // A zero width gives no aspect ratio to follow, so the height falls back to 100.
  EXPECT_EQ(dragImageSize({0, 320}), QSizeF(160, 100));
  EXPECT_EQ(CardDragSource::operationMask(false), Qt::CopyAction);
  EXPECT_EQ(CardDragSource::operationMask(true), Qt::IgnoreAction);
}

}  // namespace
}  // namespace orvixel::test
