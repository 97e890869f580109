// Shortcut-to-painted latency of the selection overlay against a peer screenshot tool.
//
// A second X client (PaintWatcher, on its own connection and thread) sends the shortcut with
// XTest and reports the time until a window covering the display is mapped and the whole
// display has been painted (DAMAGE on the root window). Our side receives the shortcut through
// the application's key grabs and opens the overlay in this process; the peer receives its own
// shortcut here too and is launched the way a desktop launches it ("flameshot gui", with its
// daemon already running). Run inside the test desktop; the peer is skipped when missing.
#include "Orvixel/overlay/OverlaySystemHost.h"
#include "Orvixel/overlay/SelectionOverlay.h"
#include "platform/input/X11KeyGrabber.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QProcess>
#include <QRegion>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>

#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>

using namespace orvixel;

namespace {

using Clock = std::chrono::steady_clock;

constexpr xcb_keysym_t kAlt = 0xffe9, kShift = 0xffe1, kEscape = 0xff1b;

template <typename T>
std::unique_ptr<T, decltype(&std::free)> own(T* reply) {
  return {reply, &std::free};
}

class PaintWatcher {
 public:
  PaintWatcher() : c_(xcb_connect(nullptr, nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    own(xcb_damage_query_version_reply(c_, xcb_damage_query_version(c_, 1, 1), nullptr));
    damageEvent_ = xcb_get_extension_data(c_, &xcb_damage_id)->first_event + XCB_DAMAGE_NOTIFY;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
    damage_ = xcb_generate_id(c_);
    xcb_damage_create(c_, damage_, root_, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    symbols_ = xcb_key_symbols_alloc(c_);
    xcb_flush(c_);
  }
  ~PaintWatcher() {
    xcb_key_symbols_free(symbols_);
    xcb_disconnect(c_);
  }

  xcb_keycode_t keycode(xcb_keysym_t sym) {
    auto codes = own(xcb_key_symbols_get_keycode(symbols_, sym));
    return codes ? codes.get()[0] : 0;
  }

  // Presses the keys in order and releases them in reverse.
  void sendKeys(const std::vector<xcb_keysym_t>& syms) {
    for (auto sym : syms) xcb_test_fake_input(c_, XCB_KEY_PRESS, keycode(sym), 0, root_, 0, 0, 0);
    for (auto it = syms.rbegin(); it != syms.rend(); ++it)
      xcb_test_fake_input(c_, XCB_KEY_RELEASE, keycode(*it), 0, root_, 0, 0, 0);
    xcb_flush(c_);
  }

  // Sends the shortcut, then waits until a window covering `display` (root pixels) is mapped
  // and all of the display has been painted. Seconds, or a negative value on timeout.
  double trigger(const std::vector<xcb_keysym_t>& shortcut, QRect display, int timeoutMs) {
    drain();
    const auto start = Clock::now();
    sendKeys(shortcut);
    const auto deadline = start + std::chrono::milliseconds(timeoutMs);
    bool mapped = false;
    QRegion painted;
    while (Clock::now() < deadline) {
      auto event = own(xcb_poll_for_event(c_));
      if (!event) {
        QThread::usleep(100);
        continue;
      }
      const uint8_t type = event->response_type & 0x7f;
      if (type == XCB_MAP_NOTIFY) {
        auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event.get());
        if (covers(map->window, display)) {
          mapped = true;
          mapped_ = map->window;
        }
      } else if (type == damageEvent_ && mapped) {
        auto* damage = reinterpret_cast<xcb_damage_notify_event_t*>(event.get());
        painted += QRect(damage->area.x, damage->area.y, damage->area.width, damage->area.height);
        if (QRegion(display).subtracted(painted).isEmpty())
          return std::chrono::duration<double>(Clock::now() - start).count();
      }
    }
    return -1;
  }

  // Waits until the window that was mapped last is unmapped again.
  bool waitUnmapped(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
      auto attrs =
          own(xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, mapped_), nullptr));
      if (!attrs || attrs->map_state != XCB_MAP_STATE_VIEWABLE) return true;
      QThread::msleep(2);
    }
    return false;
  }

 private:
  bool covers(xcb_window_t window, QRect display) {
    auto g = own(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr));
    return g && QRect(g->x, g->y, g->width, g->height).contains(display);
  }
  void drain() {
    while (auto event = own(xcb_poll_for_event(c_))) {
    }
  }

  xcb_connection_t* c_;
  xcb_window_t root_ = 0;
  xcb_damage_damage_t damage_ = 0;
  uint8_t damageEvent_ = 0;
  xcb_key_symbols_t* symbols_ = nullptr;
  xcb_window_t mapped_ = 0;
};

// The application side: the overlay behind the global shortcut Alt+Shift+4, and the peer
// behind Alt+Shift+5.
struct Desk {
  OverlaySystemHost host;
  SelectionOverlay overlay{host};
  X11KeyGrabber keys;
  PaintWatcher watcher;
  bool frozen = false;
  std::optional<QCoro::Task<SelectionResult>> selection;
  std::unique_ptr<QProcess> peerDaemon;

  Desk() {
    keys.grab(KeyCombination(Qt::Key_4, Qt::AltModifier | Qt::ShiftModifier));
    keys.grab(KeyCombination(Qt::Key_5, Qt::AltModifier | Qt::ShiftModifier));
    QObject::connect(&keys, &KeyGrabber::released, [this](const KeyCombination& combination) {
      if (combination.key == Qt::Key_4)
        openOverlay();
      else
        QProcess::startDetached("flameshot", {"gui"});
    });
  }
  ~Desk() {
    if (peerDaemon) peerDaemon->kill(), peerDaemon->waitForFinished(2000);
  }

  void openOverlay() {
    const auto start = Clock::now();
    SelectionOverlay::Stills stills;
    // The capture command takes the stills of a frozen screen before it opens the overlay.
    if (frozen)
      for (QScreen* screen : QGuiApplication::screens()) {
        const OverlayDisplay display = OverlaySystemHost::describe(screen);
        stills.insert(display.id, host.backdrop(display));
      }
    selection.emplace(overlay.begin(SelectionMode::area, start, std::nullopt, stills));
  }

  bool startPeer() {
    if (QStandardPaths::findExecutable("flameshot").isEmpty()) return false;
    if (!peerDaemon) {
      peerDaemon = std::make_unique<QProcess>();
      peerDaemon->start("flameshot", {});
      spin(std::chrono::milliseconds(1500));
    }
    return peerDaemon->state() == QProcess::Running;
  }

  // Runs the shortcut on the watcher's thread while this thread serves the event loop.
  double trial(xcb_keysym_t key) {
    const QRect display = QGuiApplication::primaryScreen()->geometry();
    const double s = QGuiApplication::primaryScreen()->devicePixelRatio();
    const QRect pixels(display.topLeft(), display.size() * s);
    auto result = std::async(std::launch::async, [&] {
      return watcher.trigger({kAlt, kShift, key}, pixels, 5000);
    });
    while (result.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return result.get();
  }

  void spin(std::chrono::milliseconds d) {
    const auto end = Clock::now() + d;
    while (Clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  void waitClosed() {
    auto closed = std::async(std::launch::async, [&] { return watcher.waitUnmapped(5000); });
    while (closed.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    spin(std::chrono::milliseconds(100));  // let everything settle before the next shortcut
  }
};

Desk* desk = nullptr;
// Mean seconds of our runs by variant (0 live, 1 frozen), for the ratios reported with the peer.
double ourMean[2] = {0, 0};

void BM_OverlayShortcutToPainted(benchmark::State& state) {
  desk->frozen = state.range(0) != 0;
  double total = 0;
  for (auto _ : state) {
    const double seconds = desk->trial(xcb_keysym_t(0x34));
    if (seconds < 0) return state.SkipWithError("the overlay was not painted in time");
    state.SetIterationTime(seconds);
    total += seconds;
    desk->overlay.complete(SelectionResult::cancelled());
    desk->waitClosed();
  }
  ourMean[desk->frozen ? 1 : 0] = total / double(state.iterations());
  state.SetLabel(desk->frozen ? "frozen" : "live");
}

void BM_PeerShortcutToPainted(benchmark::State& state) {
  if (!desk->startPeer()) return state.SkipWithError("flameshot is not installed");
  double total = 0;
  for (auto _ : state) {
    const double seconds = desk->trial(xcb_keysym_t(0x35));
    if (seconds < 0) return state.SkipWithError("the peer did not paint in time");
    state.SetIterationTime(seconds);
    total += seconds;
    desk->watcher.sendKeys({kEscape});
    desk->waitClosed();
  }
  // Our time as a share of the peer's (target: at most 0.2).
  const double peer = total / double(state.iterations());
  state.counters["live_ratio"] = ourMean[0] / peer;
  state.counters["frozen_ratio"] = ourMean[1] / peer;
}

}  // namespace

BENCHMARK(BM_OverlayShortcutToPainted)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerShortcutToPainted)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  Desk d;
  desk = &d;
  d.spin(std::chrono::milliseconds(300));  // panels built, grabs in place
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  desk = nullptr;
  return 0;
}
