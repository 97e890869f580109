// Run inside the test desktop at the size to measure, e.g.
//   TESTENV_SCREEN=3840x2160x24 scripts/test-env build/bench/recording/bench_recording
// It starts the scripted animation (ORVIXEL_PEERS_DIR/animate.py, or $PEERS_DIR) and records the
// whole display, ours and ffmpeg's one after the other, BENCH_SECONDS (20) each; then makes a
// GIF of a 10 s lossless clip both ways. Figures worth comparing are the ratios within one run.
#include "Orvixel/recording/FinalPass.h"
#include "Orvixel/recording/GifEncoding.h"
#include "Orvixel/recording/Recorder.h"
#include "platform/screen/ScreenSource.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>

extern char** environ;

namespace orvixel {
namespace {

int seconds() {
  return qEnvironmentVariableIntValue("BENCH_SECONDS") > 0
             ? qEnvironmentVariableIntValue("BENCH_SECONDS")
             : 20;
}

QTemporaryDir& work() {
  static QTemporaryDir dir;
  return dir;
}

double cpuOf(const rusage& u) {
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Run {
  double wall = 0, cpu = 0;
  int status = -1;
};

// Runs a program to its end; its own CPU time comes from wait4.
Run run(const QStringList& args) {
  std::vector<QByteArray> bytes;
  for (const QString& a : args) bytes.push_back(a.toLocal8Bit());
  std::vector<char*> argv;
  for (auto& b : bytes) argv.push_back(b.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  QElapsedTimer clock;
  clock.start();
  pid_t pid = 0;
  Run r;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return r;
  rusage usage{};
  wait4(pid, &r.status, 0, &usage);
  posix_spawn_file_actions_destroy(&actions);
  r.wall = clock.nsecsElapsed() / 1e9;
  r.cpu = cpuOf(usage);
  return r;
}

QString ffmpegOutput(const QStringList& args) {
  QProcess p;
  p.start("ffmpeg", args);
  p.waitForFinished(600000);
  return QString::fromUtf8(p.readAllStandardError());
}

double lastNumber(const QString& text, const char* pattern) {
  const auto matches = QRegularExpression(QLatin1String(pattern)).globalMatch(text);
  double value = -1;
  for (auto it = matches; it.hasNext();) value = it.next().captured(1).toDouble();
  return value;
}

double uniqueFrames(const QString& movie) {
  return lastNumber(ffmpegOutput({"-hide_banner", "-nostdin", "-i", movie, "-vf", "mpdecimate",
                                  "-fps_mode", "passthrough", "-f", "null", "-"}),
                    R"(frame=\s*(\d+))");
}

QSize displaySize() {
  const ShareableContent content = screenSource().content();
  return content.displays.isEmpty() ? QSize() : content.displays.first().frame.size();
}

void report(benchmark::State& state, double cpu, const QString& movie) {
  state.counters["cpu_per_s"] = cpu / seconds();
  state.counters["unique"] = uniqueFrames(movie);
  state.counters["expected"] = seconds() * 30;
  state.counters["MB"] = QFileInfo(movie).size() / 1e6;
}

void RecordOurs(benchmark::State& state) {
  for (auto _ : state) {
    const QString raw = work().filePath("ours.raw.mov");
    RecordingOptions options;
    options.fps = 30;
    options.maxResolution1080p = false;
    options.systemAudio = false;
    options.showsCursor = true;
    const uint32_t display = screenSource().content().displays.first().id;
    rusage before{}, after{};
    Recorder recorder(raw);
    getrusage(RUSAGE_SELF, &before);
    QElapsedTimer clock;
    clock.start();
    QCoro::waitFor(recorder.startRecording(RecordingTarget::ofDisplay(display), options));
    QTest::qWait(seconds() * 1000);
    const auto result = QCoro::waitFor(recorder.stop());
    getrusage(RUSAGE_SELF, &after);
    state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    if (!result) return state.SkipWithError("nothing recorded");
    const QString mp4 = work().filePath("ours.mp4");
    exportMP4(raw, mp4);
    report(state, cpuOf(after) - cpuOf(before), mp4);
    state.counters["dropped"] = double(result->stats.droppedFrames);
  }
}

void RecordFfmpeg(benchmark::State& state) {
  const QSize size = displaySize();
  for (auto _ : state) {
    const QString out = work().filePath("ffmpeg.mp4");
    const Run r =
        run({"ffmpeg", "-hide_banner", "-nostdin", "-y", "-f", "x11grab", "-framerate", "30",
             "-video_size", QStringLiteral("%1x%2").arg(size.width()).arg(size.height()), "-i",
             qEnvironmentVariable("DISPLAY"), "-t", QString::number(seconds()), "-c:v", "libx264",
             "-preset", "ultrafast", out});
    state.SetIterationTime(r.wall);
    report(state, r.cpu, out);
  }
}

// The 10 s lossless clip both GIF makers start from.
const QString& gifSource() {
  static const QString source = [] {
    const QSize size = displaySize();
    const QString path = work().filePath("clip.mkv");
    run({"ffmpeg",      "-hide_banner",
         "-nostdin",    "-y",
         "-f",          "x11grab",
         "-framerate",  "30",
         "-video_size", QStringLiteral("%1x%2").arg(size.width()).arg(size.height()),
         "-i",          qEnvironmentVariable("DISPLAY"),
         "-t",          "10",
         "-c:v",        "libx264rgb",
         "-preset",     "ultrafast",
         "-qp",         "0",
         path});
    return path;
  }();
  return source;
}

const QString kScale = QStringLiteral("fps=15,scale=800:-1:flags=lanczos");

// SSIM of a GIF against the source scaled alike, frames paired by time.
double ssimOf(const QString& gif) {
  return lastNumber(
      ffmpegOutput({"-hide_banner", "-nostdin", "-i", gif, "-i", gifSource(), "-lavfi",
                    "[0:v]fps=15,setpts=N/15/TB,format=yuv444p[a];[1:v]" + kScale +
                        ",setpts=N/15/TB,format=yuv444p[b];[a][b]ssim",
                    "-f", "null", "-"}),
      R"(All:([0-9.]+))");
}

void GifOurs(benchmark::State& state) {
  const QString source = gifSource();
  const QString out = work().filePath("ours.gif");
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    encodeGIF(source, out, 15, 800, 60, true);
    state.SetIterationTime(clock.nsecsElapsed() / 1e9);
  }
  state.counters["KB"] = QFileInfo(out).size() / 1000.0;
  state.counters["ssim"] = ssimOf(out);
}

void GifFfmpegBayer(benchmark::State& state) {
  const QString source = gifSource();
  const QString palette = work().filePath("palette.png");
  const QString out = work().filePath("ffmpeg.gif");
  for (auto _ : state) {
    const Run a = run({"ffmpeg", "-hide_banner", "-nostdin", "-y", "-i", source, "-vf",
                       kScale + ",palettegen=stats_mode=diff", palette});
    const Run b = run({"ffmpeg", "-hide_banner", "-nostdin", "-y", "-i", source, "-i", palette,
                       "-lavfi", kScale + "[x];[x][1:v]paletteuse=dither=bayer", out});
    state.SetIterationTime(a.wall + b.wall);
  }
  state.counters["KB"] = QFileInfo(out).size() / 1000.0;
  state.counters["ssim"] = ssimOf(out);
}

BENCHMARK(RecordOurs)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(RecordFfmpeg)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(GifOurs)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(GifFfmpegBayer)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace orvixel

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QSize size = orvixel::displaySize();
  const double s = size.width() / 1920.0;
  const QString peers = qEnvironmentVariable("PEERS_DIR", QStringLiteral(ORVIXEL_PEERS_DIR));
  QProcess animation;
  animation.start("/usr/bin/python3",
                  {QDir(peers).filePath("animate.py"), "--x", QString::number(int(240 * s)), "--y",
                   QString::number(int(620 * s)), "--w", QString::number(int(560 * s)), "--h",
                   QString::number(int(360 * s))});
  QTest::qWait(2000);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  animation.kill();
  animation.waitForFinished(2000);
  return 0;
}
