// Run inside the test desktop, e.g. TESTENV_SCREEN=3840x2160x24 scripts/test-env bench_grab.
#include "Orvixel/capture/CaptureEngine.h"
#include "platform/core/Tasks.h"
#include "platform/screen/XcbScreenSource.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoroTask>
#include <QGuiApplication>
#include <QScreen>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>

#include <cstdlib>

namespace {

// The peer: one pre-attached segment, one request and its reply per grab.
void BareShmGetImage(benchmark::State& state) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const uint16_t w = screen->width_in_pixels, h = screen->height_in_pixels;
  // The segment holds one whole screen at 4 bytes a pixel, so the root window must use a 32-bit
  // pixel layout. A 3840x2160 screen needs 33,177,600 bytes.
  const int id = shmget(IPC_PRIVATE, size_t(w) * h * 4, IPC_CREAT | 0600);
  void* data = shmat(id, nullptr, 0);
  const xcb_shm_seg_t seg = xcb_generate_id(c);
  // The checked attach waits for the server's answer, so the server has mapped the segment before
  // it is marked for removal below. On success there is no error to return, and free(nullptr) does
  // nothing.
  free(xcb_request_check(c, xcb_shm_attach_checked(c, seg, id, 0)));
  // Marked for removal while both sides are attached: the memory lasts until the last detach, and
  // an aborted run leaves no segment behind.
  shmctl(id, IPC_RMID, nullptr);
  for (auto _ : state) {
    auto* reply = xcb_shm_get_image_reply(
        c, xcb_shm_get_image(c, screen->root, 0, 0, w, h, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, seg, 0),
        nullptr);
    // Reads the first byte of the second pixel in the second row. The volatile access forces a
    // real load from the shared memory.
    benchmark::DoNotOptimize(static_cast<volatile uint8_t*>(data)[w * 4 + 4]);
    free(reply);
  }
  state.counters["pixels"] = double(w) * h;
  xcb_shm_detach(c, seg);
  shmdt(data);
  xcb_disconnect(c);
}

orvixel::XcbScreenSource* source() {
  // Made on first use, shared by the benchmarks below, and never deleted, so its destructor does
  // not run during program exit.
  static auto* s = new orvixel::XcbScreenSource;
  return s;
}

void EngineCaptureDisplay(benchmark::State& state) {
  orvixel::CaptureEngine engine(*source(), orvixel::currentOwnWindows);
  const auto id = orvixel::displayIDOfScreen(QGuiApplication::primaryScreen());
  // One capture outside the loop keeps first-use costs out of the timing. The signal is connected
  // after it, so refreshes emitted during this capture are not counted.
  QImage warm = QCoro::waitFor(engine.captureDisplay(id, std::nullopt, std::nullopt, false));
  int refreshes = 0;
  QObject::connect(&engine, &orvixel::CaptureEngine::refreshed, [&] { ++refreshes; });
  for (auto _ : state) {
    QImage image = QCoro::waitFor(engine.captureDisplay(id, std::nullopt, std::nullopt, false));
    benchmark::DoNotOptimize(image.constBits()[image.width() * 4 + 4]);
  }
  state.counters["pixels"] = double(warm.width()) * warm.height();
  state.counters["refreshes"] = refreshes;
}

void LayerGrabDisplay(benchmark::State& state) {
  const auto content = source()->content();
  const auto display = content.displays.first();
  const QRect all(QPoint(0, 0), display.frame.size());
  for (auto _ : state) {
    QImage image = source()->grabDisplay(display, all, false, {});
    benchmark::DoNotOptimize(image.constBits()[image.width() * 4 + 4]);
  }
}

void LayerGrabViaBackground(benchmark::State& state) {
  const auto content = source()->content();
  const auto display = content.displays.first();
  const QRect all(QPoint(0, 0), display.frame.size());
  for (auto _ : state) {
    // The same grab as in LayerGrabDisplay, so the difference between the two figures is the cost
    // of the hand-over and the wait. The job captures by value and owns its display and rectangle.
    auto job = [display, all] { return source()->grabDisplay(display, all, false, {}); };
    QImage image = QCoro::waitFor(orvixel::runInBackground(std::move(job)));
    benchmark::DoNotOptimize(image.constBits()[image.width() * 4 + 4]);
  }
}
// Wall time is reported because time spent waiting for the X server or another thread is not CPU
// time of the benchmark's thread.
BENCHMARK(LayerGrabViaBackground)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

BENCHMARK(BareShmGetImage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(EngineCaptureDisplay)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(LayerGrabDisplay)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
