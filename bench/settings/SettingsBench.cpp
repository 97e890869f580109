// Opening the settings window to its first full paint, beside a bare tab widget holding the same
// number of labels, toggles and pickers, made and painted in the same program as the reference.
//
// Run: QT_QPA_PLATFORM=offscreen build/bench/settings/settings_bench

#include "Orvixel/core/Prefs.h"
#include "Orvixel/settings/SettingsView.h"
#include "platform/defaults/Defaults.h"
#include "platform/defaults/MemoryDefaults.h"
#include "platform/input/FakeKeyGrabber.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QLabel>
#include <QTabWidget>

namespace orvixel {
namespace {

// The order of these steps matters: the in-memory store has to be in place before
// registerDefaults() and before defaults() is handed to the shortcut facility. The hooks keep only
// a raw pointer to that facility, so this object has to outlive each view made from them.
struct Setup {
  Setup() {
    setDefaults(std::make_unique<MemoryDefaults>());
    registerDefaults();
    facility = std::make_unique<GlobalShortcuts>(std::make_unique<FakeKeyGrabber>(), defaults());
    for (int i = 0; i < 25; ++i) names << ShortcutName(QStringLiteral("shortcut%1").arg(i));
    hooks.shortcutNames = names;
    hooks.shortcuts = facility.get();
  }
  std::unique_ptr<GlobalShortcuts> facility;
  QList<ShortcutName> names;
  settings::SettingsHooks hooks;
};

// Built on the first call and kept until the program exits, so both benchmarks and the control
// count work from the same hooks.
Setup& setup() {
  static Setup s;
  return s;
}

// The controls of all the settings window's panes, counted once, so the reference holds as many.
struct Counts {
  int labels = 0;
  int toggles = 0;
  int pickers = 0;
};

Counts countControls() {
  settings::SettingsView view(setup().hooks);
  // Selecting each tab once brings in controls that a pane might create only when it is first
  // selected. The findChildren() calls below search the whole tree, hidden pages included.
  for (int i = 0; i < view.tabs()->count(); ++i) view.tabs()->setCurrentIndex(i);
  return {int(view.findChildren<QLabel*>().size()), int(view.findChildren<QCheckBox*>().size()),
          int(view.findChildren<QComboBox*>().size())};
}

// The caller owns the returned widget; pages, layouts and controls go with it through Qt's parent
// links.
QWidget* bareWindow(const Counts& counts) {
  auto* tabs = new QTabWidget();
  tabs->setFixedWidth(settings::SettingsView::kWidth);
  std::vector<QFormLayout*> forms;
  for (int i = 0; i < 10; ++i) {
    auto* page = new QWidget();
    forms.push_back(new QFormLayout(page));
    tabs->addTab(page, QStringLiteral("Pane %1").arg(i));
  }
  int next = 0;
  // Deals the controls out to the ten pages in turn, and the counter runs on across the three
  // loops. With 13 labels, the last one lands on page 2 and the first toggle on page 3.
  auto form = [&] { return forms[size_t(next++ % 10)]; };
  for (int i = 0; i < counts.labels; ++i) form()->addRow(new QLabel(QStringLiteral("Label")));
  for (int i = 0; i < counts.toggles; ++i) form()->addRow(new QCheckBox(QStringLiteral("Toggle")));
  for (int i = 0; i < counts.pickers; ++i) {
    auto* picker = new QComboBox();
    picker->addItems({QStringLiteral("One"), QStringLiteral("Two")});
    form()->addRow(QStringLiteral("Picker:"), picker);
  }
  return tabs;
}

template <typename Make>
void openToFirstPaint(benchmark::State& state, Make make) {
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    // The window is destroyed at the end of the pass, after the time has been reported, so
    // teardown isn't part of the figure. repaint() paints at once instead of queueing, and
    // processEvents() then handles what showing the window has posted.
    std::unique_ptr<QWidget> window(make());
    window->show();
    window->repaint();
    QApplication::processEvents();
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
  }
}

void BM_SettingsFirstPaint(benchmark::State& state) {
  openToFirstPaint(state, [] { return new settings::SettingsView(setup().hooks); });
}
BENCHMARK(BM_SettingsFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_BareTabsFirstPaint(benchmark::State& state) {
  // Counted on the first run and before the timed loop. Being static, it can be used by the lambda
  // below without a capture.
  static const Counts counts = countControls();
  state.counters["labels"] = counts.labels;
  state.counters["toggles"] = counts.toggles;
  state.counters["pickers"] = counts.pickers;
  openToFirstPaint(state, [] { return bareWindow(counts); });
}
BENCHMARK(BM_BareTabsFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace orvixel
