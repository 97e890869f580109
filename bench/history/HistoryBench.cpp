// The History window over 10,000 captures (first paint, memory, scrolling), a new card on a
// warm panel, and a committed insert reaching its cell. Each History figure is paired with the
// same work done by a plain list view over the same 10,000 rows without thumbnails, run in the
// same program, as the reference.
//
// Run: QT_QPA_PLATFORM=offscreen build/bench/history/history_bench

#include "Orvixel/core/Prefs.h"
#include "Orvixel/library/Library.h"
#include "Orvixel/libraryui/HistoryCellDelegate.h"
#include "Orvixel/libraryui/HistoryModel.h"
#include "Orvixel/libraryui/HistoryThumbnails.h"
#include "Orvixel/libraryui/HistoryView.h"
#include "Orvixel/libraryui/QuickAccessActions.h"
#include "Orvixel/libraryui/QuickAccessController.h"
#include "Orvixel/libraryui/QuickAccessView.h"
#include "Orvixel/libraryui/StoredLibraryAccess.h"
#include "Orvixel/libraryui/ThumbnailCard.h"
#include "platform/defaults/Defaults.h"
#include "platform/defaults/MemoryDefaults.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QTemporaryDir>

#include <unistd.h>

namespace orvixel {
namespace {

constexpr int kCaptures = 10000;

double residentMB() {
  QFile statm("/proc/self/statm");
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1 << 20) : 0;
}

template <typename Predicate>
bool spinUntil(Predicate done, int timeoutMs = 20000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// One library of 10,000 captures with a real 256-pixel thumbnail each, made once.
struct Corpus {
  QTemporaryDir root;
  std::unique_ptr<Library> library;
  std::unique_ptr<StoredLibraryAccess> access;
  QStringList titles;

  Corpus() {
    setDefaults(std::make_unique<MemoryDefaults>());
    registerDefaults();
    library = std::make_unique<Library>(root.path(), true);
    access = std::make_unique<StoredLibraryAccess>(*library);
    QImage thumb(256, 160, QImage::Format_RGB32);
    thumb.fill(QColor(60, 120, 180));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    thumb.save(&buffer, "JPG", 90);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    library->store().db().write([&](db::Connection&) {
      for (int i = 0; i < kCaptures; ++i) {
        CaptureRecord record;
        record.id = QStringLiteral("CAPTURE-%1").arg(i, 5, 10, QChar('0'));
        record.createdAt = now.addSecs(-60 * i);
        record.kind = i % 7 == 0 ? "video" : "image";
        record.fileName = record.id + ".png";
        record.sizeBytes = 1000;
        record.uploadState = i % 11 == 0 ? "uploaded" : "none";
        QFile file(library->thumbnailPath(record.id));
        file.open(QIODevice::WriteOnly);
        file.write(jpeg);
        library->store().insertRecord(record);
        titles << record.id;
      }
    });
  }
};

Corpus& corpus() {
  static Corpus instance;
  return instance;
}

HistoryContext contextOf(Corpus& c) {
  HistoryContext context;
  context.library = c.access.get();
  return context;
}

// The peer: a plain list of the titles at the History window's size.
void showPlainList(QListView& list, QStringListModel& model) {
  list.setUniformItemSizes(true);
  list.setModel(&model);
  list.resize(kHistoryWindowWidth, kHistoryWindowHeight);
  list.show();
}

// Window shown → all rows in the grid and the first frame painted.
void BM_HistoryFirstPaint(benchmark::State& state) {
  Corpus& c = corpus();
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    HistoryView view(contextOf(c));
    view.resize(kHistoryWindowWidth, kHistoryWindowHeight);
    view.show();
    spinUntil([&] { return view.model().rowCount() == kCaptures; });
    view.grid()->viewport()->repaint();
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
  }
}
BENCHMARK(BM_HistoryFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PlainListFirstPaint(benchmark::State& state) {
  Corpus& c = corpus();
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    QStringListModel model(c.titles);
    QListView list;
    showPlainList(list, model);
    QApplication::processEvents();
    list.viewport()->repaint();
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
  }
}
BENCHMARK(BM_PlainListFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// One page of scrolling and its repaint, the thumbnails of the new cells loading meanwhile;
// `residentMB` is the process after the window scrolled through every cell.
void scrollPages(benchmark::State& state, QAbstractItemView& view) {
  QScrollBar* bar = view.verticalScrollBar();
  double worstMs = 0;
  for (auto _ : state) {
    if (bar->value() >= bar->maximum()) bar->setValue(0);
    QElapsedTimer timer;
    timer.start();
    bar->setValue(bar->value() + bar->pageStep());
    view.viewport()->repaint();
    QApplication::processEvents();
    const double seconds = timer.nsecsElapsed() / 1e9;
    worstMs = std::max(worstMs, seconds * 1000);
    state.SetIterationTime(seconds);
  }
  state.counters["worst_ms"] = worstMs;
  state.counters["residentMB"] = residentMB();
}

void BM_HistoryScroll(benchmark::State& state) {
  Corpus& c = corpus();
  const double before = residentMB();
  HistoryView view(contextOf(c));
  view.resize(kHistoryWindowWidth, kHistoryWindowHeight);
  view.show();
  spinUntil([&] { return view.model().rowCount() == kCaptures; });
  scrollPages(state, *view.grid());
  state.counters["thumbnail_loads"] = view.thumbnails().loadsStarted();
  state.counters["windowMB"] = residentMB() - before;
}
BENCHMARK(BM_HistoryScroll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(600);

void BM_PlainListScroll(benchmark::State& state) {
  Corpus& c = corpus();
  const double before = residentMB();
  QStringListModel model(c.titles);
  QListView list;
  showPlainList(list, model);
  QApplication::processEvents();
  scrollPages(state, list);
  state.counters["windowMB"] = residentMB() - before;
}
BENCHMARK(BM_PlainListScroll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(600);

void settle(HistoryView& view) {
  for (int i = 0; i < 3; ++i) {
    QApplication::processEvents();
    view.grid()->viewport()->repaint();
  }
}

// The grid's own cell painter that notes when the cell of one capture was painted.
class WatchingDelegate : public HistoryCellDelegate {
 public:
  using HistoryCellDelegate::HistoryCellDelegate;
  QString watched;
  bool painted = false;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    HistoryCellDelegate::paint(painter, option, index);
    if (index.data(HistoryModel::IdRole).toString() == watched) const_cast<bool&>(painted) = true;
  }
};

// A committed insert → its cell at the top of a 10,000-row grid painted by the window's own
// repaint (the clock stops inside the paint that draws the new cell).
void BM_InsertToHistoryCell(benchmark::State& state) {
  Corpus& c = corpus();
  HistoryView view(contextOf(c));
  auto* delegate = new WatchingDelegate(
      view.thumbnails(),
      [&c](const CaptureRecord& record) { return c.access->thumbnailPath(record); }, &view);
  view.grid()->setCellDelegate(delegate);
  view.resize(kHistoryWindowWidth, kHistoryWindowHeight);
  view.show();
  spinUntil([&] { return view.model().rowCount() >= kCaptures; });
  settle(view);
  int serial = 0;
  double worstMs = 0;
  for (auto _ : state) {
    CaptureRecord record;
    record.id = QStringLiteral("NEW-%1").arg(serial++);
    record.createdAt = QDateTime::currentDateTimeUtc().addSecs(3600 + serial);
    record.kind = "image";
    record.fileName = record.id + ".png";
    delegate->watched = record.id;
    delegate->painted = false;
    c.library->store().insertRecord(record);
    QElapsedTimer timer;
    timer.start();
    while (!delegate->painted) QApplication::processEvents(QEventLoop::AllEvents);
    const double seconds = timer.nsecsElapsed() / 1e9;
    worstMs = std::max(worstMs, seconds * 1000);
    state.SetIterationTime(seconds);
    state.PauseTiming();
    c.library->store().deleteRecord(record.id);
    spinUntil([&] { return view.model().rowOf(record.id) < 0; });
    // The grid lays itself out again after a change on later turns: let that finish too, so the
    // next insert is timed alone.
    settle(view);
    state.ResumeTiming();
  }
  state.counters["worst_ms"] = worstMs;
}
BENCHMARK(BM_InsertToHistoryCell)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

// The peer: a row put on top of the plain list's model in hand (no database, no thumbnails) →
// the list's paint that draws it.
class WatchingListDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QString watched;
  mutable bool painted = false;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    if (index.data().toString() == watched) painted = true;
  }
};

void BM_PlainListInsertToCell(benchmark::State& state) {
  Corpus& c = corpus();
  QStringListModel model(c.titles);
  QListView list;
  WatchingListDelegate delegate;
  list.setItemDelegate(&delegate);
  showPlainList(list, model);
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  int serial = 0;
  for (auto _ : state) {
    delegate.watched = QStringLiteral("NEW-%1").arg(serial++);
    delegate.painted = false;
    QElapsedTimer timer;
    timer.start();
    model.insertRows(0, 1);
    model.setData(model.index(0), delegate.watched);
    while (!delegate.painted) QApplication::processEvents(QEventLoop::AllEvents);
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    state.PauseTiming();
    model.removeRows(0, 1);
    for (int i = 0; i < 3; ++i) {
      QApplication::processEvents();
      list.viewport()->repaint();
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PlainListInsertToCell)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

struct NoActions : QuickAccessActions {
  void copyCard(const Card&) override {}
  void saveCard(const Card&) override {}
  void deleteCard(const Card&) override {}
  void openCard(const Card&) override {}
  void uploadCard(const Card&) override {}
  void copyCardLink(const Card&) override {}
  void makeGIF(const CaptureRecord&) override {}
  void saveToFolder(const CaptureRecord&) override {}
};

// A card added (the card-maker protocol) → the panel placed and the card's first frame painted,
// with the panel already up with one card.
void BM_CardAddedToVisible(benchmark::State& state) {
  corpus();
  NoActions actions;
  QuickAccessController quick(&actions);
  QImage picture(640, 400, QImage::Format_ARGB32_Premultiplied);
  picture.fill(QColor(90, 140, 60));
  auto first = std::make_shared<OverlayItem>(picture);
  quick.add(first);
  quick.settle();
  spinUntil([&] { return quick.panelVisible(); });
  for (auto _ : state) {
    auto card = std::make_shared<OverlayItem>(picture);
    const QSize before = quick.panel()->size();
    QElapsedTimer timer;
    timer.start();
    quick.add(card);
    quick.scheduleAutoClose(card);
    quick.settle();
    spinUntil([&] { return quick.panel()->size() != before; });
    quick.hostingView()->shownCards().front()->repaint();
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    state.PauseTiming();
    quick.dismiss(card);
    spinUntil([&] { return quick.panel()->size() == before; }, 3000);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CardAddedToVisible)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace orvixel
