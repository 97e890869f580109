#include <benchmark/benchmark.h>
#include <QApplication>

// The entry of a benchmark whose subject needs a QApplication (widgets, fonts, images). Built
// twice: as bench_offscreen_main it defaults to Qt's offscreen platform for benchmarks that need no
// display (a QT_QPA_PLATFORM set by the caller still wins), as bench_widget_main it uses the
// display it is started on.
int main(int argc, char** argv) {
#ifdef ORVIXEL_BENCH_OFFSCREEN
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
