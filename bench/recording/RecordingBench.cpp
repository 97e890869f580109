// Run inside the test desktop at the size to measure, e.g.
//   TESTENV_SCREEN=3840x2160x24 scripts/test-env build/bench/recording/bench_recording
// It starts the scripted animation (ORVIXEL_PEERS_DIR/animate.py, or $PEERS_DIR) and records the
// whole display, ours and ffmpeg's one after the other, BENCH_SECONDS (20) each; then makes a
// GIF of a 10 s lossless clip both ways. Figures worth comparing are the ratios within one run.
// RecordOursWithRingsAndKeys records the same with the click rings and the keystroke display on
// while xdotool clicks and presses Ctrl+S; RecordOursWithChrome adds a camera bubble fed by the
// camera double at 30 fps, in the format a common webcam gives for the bubble's size. Their
// cpu_per_s against RecordOurs' is what the decorations cost, the encoding of the pictures they add
// included; RingsAndKeysAlone and ChromeAlone measure the decorations' own drawing, with no
// recording.
#include "Orvixel/core/Prefs.h"
#include "Orvixel/recording/CameraBubble.h"
#include "Orvixel/recording/ClickRipples.h"
#include "Orvixel/recording/GifEncoding.h"
#include "Orvixel/recording/KeystrokeHUD.h"
#include "Orvixel/recording/Recorder.h"
#include "platform/camera/CameraFeed.h"
#include "platform/camera/CameraMode.h"
#include "platform/defaults/Defaults.h"
#include "platform/defaults/MemoryDefaults.h"
#include "platform/geometry/ScreenInfo.h"
#include "platform/media/MediaModule.h"
#include "platform/screen/ScreenSource.h"
#include "platform/ui/FloatingPanel.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>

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

// The CPU time (seconds, the scheduler's own count) of one thread of this process; 0 once gone.
double threadCpu(const QString& tid) {
  QFile stat(QStringLiteral("/proc/self/task/%1/schedstat").arg(tid));
  return stat.open(QIODevice::ReadOnly) ? stat.readAll().split(' ').value(0).toLongLong() / 1e9 : 0;
}

// The CPU time of the threads that are not the recorder's: the main thread, where the
// decorations draw, and Qt's own (the window system's event reader, D-Bus). The rest of the
// process is the recorder, with the helper threads its grabs and conversions use.
double otherThreadsCpu() {
  const QString self = QString::number(getpid());
  double seconds = 0;
  for (const QString& tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs)) {
    QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
    if (!comm.open(QIODevice::ReadOnly)) continue;
    const QByteArray name = comm.readAll().trimmed();
    if (tid == self || name.startsWith("QXcb") || name.startsWith("QDBus"))
      seconds += threadCpu(tid);
  }
  return seconds;
}

double mainThreadCpu() {
  return threadCpu(QString::number(getpid()));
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

// The decorations of a recording, and the input that makes them work.
struct Chrome {
  explicit Chrome(bool withCamera) {
    QScreen* screen = screenList().front();
    const QRectF frame = frameOfScreen(screen);
    ripples = std::make_unique<ClickRipples>(frame);
    keys = KeystrokeHUD::make(frame);
    if (withCamera) showCamera(frame);
    const QSize size = displaySize();
    const QString x = QString::number(size.width() * 3 / 4), y = QString::number(size.height() / 4);
    input.start("/bin/sh", {"-c", QStringLiteral("while :; do xdotool mousemove %1 %2 click 1; "
                                                 "sleep 0.4; xdotool key ctrl+s; sleep 0.4; done")
                                      .arg(x, y)});
  }
  ~Chrome() {
    input.kill();
    input.waitForFinished(2000);
  }
  QList<uint32_t> windows() const {
    QList<uint32_t> ids{uint32_t(ripples->panel()->winId())};
    if (bubble) ids << uint32_t(bubble->panel()->winId());
    if (keys) ids << uint32_t(keys->panel()->winId());
    return ids;
  }

  void showCamera(const QRectF& frame) {
    auto feed = std::make_unique<FakeCameraFeed>();
    FakeCameraFeed* camera = feed.get();
    bubble = std::make_unique<CameraBubble>(QString(), frame.topLeft() + QPointF(24, 24),
                                            std::move(feed));
    // A common webcam at 30 fps in the format the desktop's feed would ask it for (the bubble
    // asks for its own size; BENCH_CAMERA=WxH forces one): a still scene with a figure moving in
    // it, two seconds made in advance and played in a loop, so the double itself costs nothing.
    const QList<CameraMode> webcam = {{{160, 120}, 30}, {{320, 240}, 30},  {{352, 288}, 30},
                                      {{640, 480}, 30}, {{1280, 720}, 10}, {{1280, 720}, 30, true}};
    QSize size = webcam[chooseCameraMode(webcam, camera->pictureSize())].resolution;
    if (const QStringList forced = qEnvironmentVariable("BENCH_CAMERA").split('x');
        forced.size() == 2)
      size = QSize(forced[0].toInt(), forced[1].toInt());
    qInfo("camera pictures %dx%d for a bubble of %dx%d", size.width(), size.height(),
          camera->pictureSize().width(), camera->pictureSize().height());
    const double w = size.width(), h = size.height();
    for (int n = 0; n < 60; ++n) {
      QImage picture(size, QImage::Format_RGB32);
      QPainter p(&picture);
      QLinearGradient scene(0, 0, w, h);
      scene.setColorAt(0, QColor(70, 90, 120));
      scene.setColorAt(1, QColor(200, 180, 150));
      p.fillRect(picture.rect(), scene);
      const double t = n * 2 * M_PI / 60;
      p.setBrush(QColor(230, 190, 160));
      p.setPen(Qt::NoPen);
      p.drawEllipse(QPointF(w * (0.5 + 0.09 * std::sin(t)), h * (0.46 + 0.04 * std::cos(2 * t))),
                    w * 0.17, h * 0.29);
      p.end();
      pictures.push_back(picture);
    }
    QObject::connect(&frames, &QTimer::timeout, camera, [this, camera, n = 0]() mutable {
      camera->push(pictures[size_t(n++) % pictures.size()]);
    });
    frames.start(33);
  }

  std::unique_ptr<ClickRipples> ripples;
  std::unique_ptr<KeystrokeHUD> keys;
  std::unique_ptr<CameraBubble> bubble;
  std::vector<QImage> pictures;
  QTimer frames;
  QProcess input;
};

enum class Decorations { none, ringsAndKeys, all };

void recordOurs(benchmark::State& state, Decorations decorations) {
  for (auto _ : state) {
    const QString raw = work().filePath("ours.raw.mov");
    RecordingOptions options;
    options.fps = 30;
    options.maxResolution1080p = false;
    options.systemAudio = false;
    options.showsCursor = true;
    const uint32_t display = screenSource().content().displays.first().id;
    std::unique_ptr<Chrome> chrome;
    if (decorations != Decorations::none) {
      chrome = std::make_unique<Chrome>(decorations == Decorations::all);
      options.visibleWindows = chrome->windows();
    }
    rusage before{}, after{};
    Recorder recorder(raw);
    getrusage(RUSAGE_SELF, &before);
    const double othersBefore = otherThreadsCpu(), mainBefore = mainThreadCpu();
    QElapsedTimer clock;
    clock.start();
    QCoro::waitFor(recorder.startRecording(RecordingTarget::ofDisplay(display), options));
    QTest::qWait(seconds() * 1000);
    const auto result = QCoro::waitFor(recorder.stop());
    getrusage(RUSAGE_SELF, &after);
    const double others = otherThreadsCpu() - othersBefore, main = mainThreadCpu() - mainBefore;
    state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    if (!result) return state.SkipWithError("nothing recorded");
    const QString mp4 = work().filePath("ours.mp4");
    mediaModule().exportMP4(raw, mp4);
    report(state, cpuOf(after) - cpuOf(before), mp4);
    state.counters["dropped"] = double(result->stats.droppedFrames);
    state.counters["recorder_per_s"] = (cpuOf(after) - cpuOf(before) - others) / seconds();
    state.counters["main_per_s"] = main / seconds();
  }
}

void RecordOurs(benchmark::State& state) {
  recordOurs(state, Decorations::none);
}

void RecordOursWithRingsAndKeys(benchmark::State& state) {
  recordOurs(state, Decorations::ringsAndKeys);
}

void RecordOursWithChrome(benchmark::State& state) {
  recordOurs(state, Decorations::all);
}

// The decorations' own drawing, without a recording: what they cost before any encoding.
void decorationsAlone(benchmark::State& state, bool withCamera) {
  for (auto _ : state) {
    Chrome chrome(withCamera);
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    QTest::qWait(seconds() * 1000);
    getrusage(RUSAGE_SELF, &after);
    state.SetIterationTime(seconds());
    state.counters["cpu_per_s"] = (cpuOf(after) - cpuOf(before)) / seconds();
  }
}
void RingsAndKeysAlone(benchmark::State& state) {
  decorationsAlone(state, false);
}

void ChromeAlone(benchmark::State& state) {
  decorationsAlone(state, true);
}

BENCHMARK(RingsAndKeysAlone)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(ChromeAlone)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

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
BENCHMARK(RecordOursWithRingsAndKeys)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(RecordOursWithChrome)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(RecordFfmpeg)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(GifOurs)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(GifFfmpegBayer)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace orvixel

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  orvixel::setDefaults(std::make_unique<orvixel::MemoryDefaults>());
  orvixel::registerDefaults();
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
