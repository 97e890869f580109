/*
 * Runs the history window against a stored library and checks what reaches its model, grid and
 * thumbnails. A test stores or changes records, and the view's observed query delivers the
 * matching rows later through the event loop, so the tests wait for a state instead of reading it
 * straight after a write. The HistoryContext in the fixture supplies the library and the
 * callbacks, and it has to be complete before openWindow builds the view. Other tests swap in a
 * failing library, a fake taskbar or a thumbnail reader of their own, and the last one checks the
 * date text alone.
 */
#include "HistoryFixture.h"

#include "Orvixel/libraryui/HistoryCellDelegate.h"
#include "Orvixel/libraryui/HistoryModel.h"
#include "Orvixel/libraryui/HistoryThumbnails.h"
#include "Orvixel/libraryui/HistoryView.h"
#include "Orvixel/libraryui/QuickAccessActions.h"
#include "Orvixel/libraryui/QuickAccessController.h"
#include "platform/core/TimerSource.h"
#include "tests/support/FakeTaskbar.h"

#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTimer>

namespace orvixel::test {
namespace {

// Adds a context whose two open callbacks write to `opened`, so a test can see which one ran, for
// which capture and in what order.
class HistoryViewTest : public HistoryTest {
 protected:
  void SetUp() override {
    // The base goes first because the context takes a raw pointer to its `access`.
    HistoryTest::SetUp();
    context.library = access.get();
    context.openEditor = [this](const CaptureRecord& r) { opened << "editor:" + r.id; };
    context.openFile = [this](const QString& path) {
      opened << "file:" + QFileInfo(path).fileName();
    };
  }
  std::unique_ptr<HistoryView> openWindow() {
    auto view = std::make_unique<HistoryView>(context);
    view->resize(kHistoryWindowWidth, kHistoryWindowHeight);
    view->show();
    return view;
  }
  // Waits for the observed query to deliver rows matching `ids` (the database answers on a
  // pool thread).
  static bool shows(HistoryView& view, const QStringList& ids) {
    // Keeps the event loop running while it polls, and returns false when the wait times out. The
    // comparison is exact, so the order of the rows counts too.
    return QTest::qWaitFor([&] {
      QStringList now;
      for (const CaptureRecord& r : view.model().records()) now << r.id;
      return now == ids;
    });
  }

  HistoryContext context;
  QStringList opened;
};

TEST_F(HistoryViewTest, FollowsCommittedChangesNewestFirst) {
  auto view = openWindow();
  ASSERT_TRUE(shows(*view, {}));
  EXPECT_TRUE(view->placeholderShown()) << "No captures yet";

  // The last argument sets the age, a smaller number being newer. Stored as 30, 1, 10, the
  // captures must come out as 1, 10, 30.
  store(historyRecord("OLD", "image", 30));
  store(historyRecord("NEW", "video", 1));
  store(historyRecord("MID", "gif", 10));
  ASSERT_TRUE(shows(*view, {"NEW", "MID", "OLD"}));
  EXPECT_FALSE(view->placeholderShown());

  // Row 2 is OLD. The copy is changed and written to the store, so the new state can reach the
  // model only through the query.
  CaptureRecord uploading = view->model().record(2);
  uploading.uploadState = "uploading";
  library->store().updateUpload(uploading);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->model().record(2).uploadState == "uploading"; }));

  library->store().deleteRecord("MID");
  ASSERT_TRUE(shows(*view, {"NEW", "OLD"}));
}

TEST_F(HistoryViewTest, FilterNarrowsToKindAndGifsOnlyUnderAll) {
  store(historyRecord("IMG", "image", 3));
  store(historyRecord("VID", "video", 2));
  store(historyRecord("GIF", "gif", 1));
  auto view = openWindow();
  ASSERT_TRUE(shows(*view, {"GIF", "VID", "IMG"}));
  view->setFilter(HistoryView::Filter::images);
  ASSERT_TRUE(shows(*view, {"IMG"}));
  view->setFilter(HistoryView::Filter::videos);
  ASSERT_TRUE(shows(*view, {"VID"}));
  // Deleting under an active filter shows that the narrowed query keeps following the library as
  // well.
  library->store().deleteRecord("VID");
  ASSERT_TRUE(shows(*view, {}));
  EXPECT_TRUE(view->placeholderShown()) << "a filter matching nothing shows the placeholder";
  view->setFilter(HistoryView::Filter::all);
  ASSERT_TRUE(shows(*view, {"GIF", "IMG"}));

  // The capture is stored while the window is hidden; showing it again must bring the list up to
  // date and keep the chosen filter.
  view->hide();
  store(historyRecord("LATER", "image", 0));
  view->show();
  EXPECT_EQ(view->filter(), HistoryView::Filter::all);
  ASSERT_TRUE(shows(*view, {"LATER", "GIF", "IMG"}));
}

TEST_F(HistoryViewTest, OpeningMakesTheProgramRegular) {
  test::FakeTaskbar taskbar;
  context.taskbar = &taskbar;
  // Starts from the other policy, so that finding Regular afterwards proves a change.
  taskbar.setPolicy(ActivationPolicy::Accessory);
  auto view = openWindow();
  EXPECT_EQ(taskbar.policy(), ActivationPolicy::Regular);
}

TEST_F(HistoryViewTest, DoubleClickOpensByKindAndIgnoresMissingFiles) {
  store(historyRecord("PIC", "image", 3));
  store(historyRecord("MOV", "video", 2));
  // Passing false stores the record without its files.
  store(historyRecord("GONE", "image", 1), false);
  auto view = openWindow();
  ASSERT_TRUE(shows(*view, {"GONE", "MOV", "PIC"}));
  // The rows run GONE, MOV, PIC. The first adds nothing to the log, so `opened` starts with the
  // video.
  for (int row = 0; row < 3; ++row) {
    const QRect cell = view->grid()->visualRect(view->model().index(row));
    // A double click is a press followed by the double-click event at the same cell.
    QTest::mousePress(view->grid()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(view->grid()->viewport(), Qt::LeftButton, {}, cell.center());
  }
  EXPECT_EQ(opened, (QStringList{"file:MOV.mp4", "editor:PIC"}));
}

TEST_F(HistoryViewTest, TenThousandCapturesLoadThumbnailsOnlyForVisibleCells) {
  library->store().db().write([&](db::Connection&) {
    // The number is padded to five digits, so 7 becomes R00007, and it doubles as the age, which
    // puts R00000 in row 0. The 40 newest get files; the rest are just rows.
    for (int i = 0; i < 10000; ++i)
      store(historyRecord(QStringLiteral("R%1").arg(i, 5, 10, QChar('0')), "image", i), i < 40);
  });
  auto view = openWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->model().rowCount() == 10000; }));
  EXPECT_EQ(view->model().record(0).id, "R00000");
  QApplication::processEvents();
  // Painting is what requests thumbnails, so a full repaint has to happen before the loads are
  // counted.
  view->grid()->viewport()->repaint();
  const int columns = view->grid()->columns();
  // At a width of 860 this is (860 - 16) / 192 = 4.
  EXPECT_EQ(columns, (kHistoryWindowWidth - 2 * 8) / 192);
  // The 2 extra lines allow for ones cut off at the top and bottom. With 3 whole lines in view and
  // 4 columns, at most 4 * 5 = 20 loads may start for the 10000 rows.
  const int visibleRows =
      view->grid()->viewport()->height() / view->grid()->gridSize().height() + 2;
  EXPECT_GT(view->thumbnails().loadsStarted(), 0);
  EXPECT_LE(view->thumbnails().loadsStarted(), columns * visibleRows);

  // A new capture lands on top without disturbing the rest.
  store(historyRecord("NEWEST", "image", -1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->model().rowCount() == 10001; }));
  EXPECT_EQ(view->model().record(0).id, "NEWEST");
  library->store().deleteRecord("R00005");
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->model().rowCount() == 10000; }));
  EXPECT_EQ(view->model().rowOf("R00005"), -1);
}

// Saves the window as a PNG for a look and checks the marks and thumbnails it paints.
TEST_F(HistoryViewTest, RendersThumbnailsAndUploadMarks) {
  CaptureRecord uploaded = historyRecord("UP", "image", 3);
  uploaded.uploadState = "uploaded";
  uploaded.shareUrl = "https://orvixel.test/s/up";
  CaptureRecord failed = historyRecord("FAIL", "video", 2);
  failed.uploadState = "failed";
  store(uploaded);
  store(failed);
  store(historyRecord("NOTHUMB", "image", 1), false);
  auto view = openWindow();
  ASSERT_TRUE(shows(*view, {"NOTHUMB", "FAIL", "UP"}));
  // The order matters: the repaint requests the thumbnails, the wait lets the loads end, and the
  // events after it deliver what they queued. Without the repaint pendingCount could be 0 simply
  // because nothing had been asked for yet.
  view->grid()->viewport()->repaint();
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->thumbnails().pendingCount() == 0; }));
  QApplication::processEvents();
  const QImage shot = view->grab().toImage();
  shot.save(QDir::tempPath() + "/orvixel-history.png");

  // visualRect is relative to the viewport while the picture shows the whole window, so the cell
  // is moved by the viewport's place in the window.
  auto cell = [&](int row) {
    return view->grid()
        ->visualRect(view->model().index(row))
        .translated(view->grid()->viewport()->mapTo(view.get(), QPoint(0, 0)));
  };
  auto markColour = [&](int row) {
    // markRect is asked about the cell as if it lay at the origin, and the answer is moved back.
    // For a cell at (200, 100), a mark at (10, 6) becomes (210, 106).
    const QRect mark = HistoryCellDelegate::markRect(cell(row).translated(-cell(row).topLeft()))
                           .translated(cell(row).topLeft());
    // White has saturation 0, so the most colourful pixel in the mark's area wins and pale symbol
    // parts or smoothed edges do not affect the result.
    QColor strongest = Qt::white;
    // QRect's bottom and right are the last pixels inside it, hence <=.
    for (int y = mark.top(); y <= mark.bottom(); ++y)
      for (int x = mark.left(); x <= mark.right(); ++x) {
        const QColor c = shot.pixelColor(x, y);
        if (c.saturation() > strongest.saturation()) strongest = c;
      }
    return strongest;
  };
  EXPECT_GT(markColour(2).blue(), 200) << "link mark";
  EXPECT_GT(markColour(1).red(), 200) << "failed mark";
  EXPECT_LT(markColour(0).saturation(), 40) << "no mark";
  const QPoint thumbCentre = cell(2).topLeft() + QPoint(cell(2).width() / 2, 6 + 60);
  const QColor shown = shot.pixelColor(thumbCentre);  // a JPEG: near the colour, not exact
  // Dark cyan is (0, 128, 128), so green may lie between 122 and 134 and red may reach 6.
  EXPECT_NEAR(shown.green(), QColor(Qt::darkCyan).green(), 6) << "thumbnail shown";
  EXPECT_NEAR(shown.red(), QColor(Qt::darkCyan).red(), 6);
}

TEST_F(HistoryViewTest, FailedQueryKeepsLastRowsUntilFilterChanges) {
  // Delivers one result, then fails; counts the queries started. Like the real one, a dropped
  // handle delivers nothing more.
  struct Failing : StoredLibraryAccess {
    using StoredLibraryAccess::StoredLibraryAccess;
    struct Handle : Observation {
      QObject context;
    };
    int started = 0;
    std::unique_ptr<Observation> observeRecent(std::optional<QString>,
                                               std::function<void(Rows)> onResult,
                                               std::function<void()> onError) override {
      ++started;
      auto handle = std::make_unique<Handle>();
      // Bound to the handle's own QObject: when the view drops the handle, the object goes with it
      // and the pending call is cancelled. The delay of 0 delivers after observeRecent has
      // returned, as a query answering later would. The callbacks are captured by copy because the
      // parameters are gone by then.
      QTimer::singleShot(0, &handle->context, [onResult, onError] {
        onResult({historyRecord("KEPT", "image", 0)});
        onError();
      });
      return handle;
    }
  } failing(*library);
  context.library = &failing;
  auto view = openWindow();
  ASSERT_TRUE(shows(*view, {"KEPT"}));
  QApplication::processEvents();
  EXPECT_EQ(view->model().rowCount(), 1) << "no message, the list stays";
  view->setFilter(HistoryView::Filter::images);
  // Opening the window started one query and the filter change the second. A retry after the error
  // would make the count higher.
  EXPECT_EQ(failing.started, 2) << "a filter change starts a new query";
}

TEST_F(HistoryViewTest, WindowContentOverTheLibrary) {
  store(historyRecord("ONE", "image", 0));
  std::unique_ptr<QWidget> window(makeHistoryWindowContent(*library, {}));
  EXPECT_EQ(window->size(), QSize(860, 600));
  window->show();
  // The cast relies on makeHistoryWindowContent returning a HistoryView behind its QWidget
  // pointer.
  ASSERT_TRUE(shows(static_cast<HistoryView&>(*window), {"ONE"}));
}

TEST_F(HistoryViewTest, MissingThumbnailKeepsPlaceholderAndTriesOnce) {
  int reads = 0;
  // A null image stands for a file that cannot be read. The second request for the same id must
  // remember that failure, so the reader runs once in total.
  HistoryThumbnails thumbnails(nullptr, [&](const QString&, int) {
    ++reads;
    return QImage();
  });
  EXPECT_TRUE(thumbnails.request("X", "/nowhere.jpg").isNull());
  ASSERT_TRUE(QTest::qWaitFor([&] { return thumbnails.pendingCount() == 0; }));
  EXPECT_TRUE(thumbnails.request("X", "/nowhere.jpg").isNull());
  QApplication::processEvents();
  EXPECT_EQ(reads, 1);
}

TEST(HistoryCellDate, AbbreviatedMonthDayAndTimeInTheLocale) {
  // Local time, so formatting involves no zone conversion and 14:05 stays 14:05 wherever the test
  // runs.
  const QDateTime at(QDate(2025, 1, 31), QTime(14, 5), Qt::LocalTime);
  EXPECT_EQ(HistoryCellDelegate::dateText(at, QLocale(QLocale::English, QLocale::UnitedStates)),
            "Jan 31, 2:05 PM");
  EXPECT_EQ(HistoryCellDelegate::dateText(at, QLocale(QLocale::German, QLocale::Germany)),
            "Jan. 31, 14:05");
}

}  // namespace
}  // namespace orvixel::test
