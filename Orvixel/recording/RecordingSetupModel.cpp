/*
 * Keeps the area and options of a setup run consistent while the user edits them. The option
 * setters go through store, which updates the field, the saved default and the observers in that
 * order. Resizing commands compute a rectangle, snap it to device pixels and pass it to setRect,
 * which tells the view. Microphone and camera access is requested from a queued call, so the state
 * may have changed by then and is checked again before a bubble is made. The finish callback
 * doubles as the sign that the overlay is still waiting for an answer.
 */
#include "Orvixel/recording/RecordingSetupModel.h"

#include "Orvixel/core/Prefs.h"
#include "Orvixel/core/Toast.h"
#include "Orvixel/recording/CameraBubble.h"
#include "Orvixel/recording/RecordingOptions.h"
#include "platform/audio/AudioCapture.h"
#include "platform/camera/CameraFeed.h"
#include "platform/defaults/Defaults.h"
#include "platform/permissions/Permissions.h"

#include <QPointer>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

namespace orvixel {
namespace {

// All in points. parseSize lets a typed 1 through, while setSetupSize raises a requested side to
// 40.
constexpr double kMinSide = 40;
constexpr double kMinTypedSize = 1;
constexpr double kMaxTypedSize = 100'000;
constexpr double kCameraInset = 24;

// Work that answers later, as the system's access prompts do: after the current event, and only
// while the model still exists.
template <typename F>
void later(RecordingSetupModel* model, F work) {
  // The model is the context object, so the call runs in its thread and Qt discards it if the
  // model is destroyed first. Work that captures the bare model pointer relies on this.
  QMetaObject::invokeMethod(
      model,
      [guard = QPointer<RecordingSetupModel>(model), work = std::move(work)] {
        if (guard) work();
      },
      Qt::QueuedConnection);
}

}  // namespace

RecordingSetupModel::RecordingSetupModel(OverlayDisplay screen, QRectF area, Hooks hooks,
                                         QObject* parent)
    : QObject(parent), screen_(std::move(screen)), hooks_(std::move(hooks)) {
  // The fields are filled directly rather than through the setters, so opening a setup writes
  // nothing back, emits nothing and asks for no permission.
  const Defaults& d = defaults();
  mic_ = d.boolValue(key::recordMic);
  systemAudio_ = d.boolValue(key::recordSystemAudio);
  cameraOn_ = d.boolValue(key::recordCamera);
  clicks_ = d.boolValue(key::recordClicks);
  keys_ = d.boolValue(key::recordKeys);
  cursor_ = d.boolValue(key::recordCursor);
  fps_ = d.intValue(key::recordFPS);
  max1080p_ = d.boolValue(key::record1080p);
  countdown_ = d.boolValue(key::recordCountdown);
  micID_ = d.stringValue(key::micDeviceID);
  cameraID_ = d.stringValue(key::cameraDeviceID);
  rect_ = snapped(area, screen_.scale);
}

RecordingSetupModel::~RecordingSetupModel() = default;

QRectF RecordingSetupModel::wholeScreen() const {
  return QRectF(0, 0, screen_.frame.width(), screen_.frame.height());
}

void RecordingSetupModel::setRect(const QRectF& rect) {
  if (rect_ != rect) {
    rect_ = rect;
    emit rectChanged(rect_);
  }
  if (onRectChange) onRectChange();
}

void RecordingSetupModel::setRatio(std::optional<double> ratio) {
  if (ratio_ == ratio) return;
  ratio_ = ratio;
  emit ratioChanged();
}

void RecordingSetupModel::answer(std::optional<bool> gif) {
  // An empty finish also tells requestCamera that the overlay is done, so a camera grant arriving
  // after the answer makes no bubble.
  const std::function<void(std::optional<bool>)> channel = std::exchange(finish, nullptr);
  if (channel) channel(gif);
}

// ---- Options ------------------------------------------------------------------------------------

template <typename T, typename Signal>
void RecordingSetupModel::store(T& field, const T& value, const char* key, Signal signal) {
  // Compared before the assignment, after which the difference would be lost.
  const bool changed = field != value;
  field = value;
  defaults().setValue(QString::fromLatin1(key), value);
  // Signalled last, so that a slot reads the new value from both the field and the defaults.
  if (changed) emit(this->*signal)(value);
}

void RecordingSetupModel::setMic(bool on) {
  store(mic_, on, key::recordMic, &RecordingSetupModel::micChanged);
  // The option is already on and saved while the request is pending; a refusal comes back through
  // setMic(false), which skips this branch and so cannot ask again.
  if (mic_ && !permissions().preflight(Permission::Microphone)) requestMicrophone();
}

void RecordingSetupModel::setSystemAudio(bool on) {
  store(systemAudio_, on, key::recordSystemAudio, &RecordingSetupModel::systemAudioChanged);
}

void RecordingSetupModel::setCameraOn(bool on) {
  store(cameraOn_, on, key::recordCamera, &RecordingSetupModel::cameraOnChanged);
  // Runs even when the value is unchanged, so setting the option again can bring back a missing
  // bubble while the overlay is open.
  syncCameraBubble();
}

void RecordingSetupModel::setClicks(bool on) {
  store(clicks_, on, key::recordClicks, &RecordingSetupModel::clicksChanged);
}

void RecordingSetupModel::setKeys(bool on) {
  store(keys_, on, key::recordKeys, &RecordingSetupModel::keysChanged);
  // Whatever the answer, the option stays on; the recording tells when keys cannot be shown.
  if (keys_ && !permissions().preflight(Permission::Accessibility))
    permissions().request(Permission::Accessibility);
}

void RecordingSetupModel::setCursor(bool on) {
  store(cursor_, on, key::recordCursor, &RecordingSetupModel::cursorChanged);
}

void RecordingSetupModel::setFps(int fps) {
  store(fps_, fps, key::recordFPS, &RecordingSetupModel::fpsChanged);
}

void RecordingSetupModel::setMax1080p(bool on) {
  store(max1080p_, on, key::record1080p, &RecordingSetupModel::max1080pChanged);
}

void RecordingSetupModel::setCountdown(bool on) {
  store(countdown_, on, key::recordCountdown, &RecordingSetupModel::countdownChanged);
}

void RecordingSetupModel::setMicID(const QString& id) {
  store(micID_, id, key::micDeviceID, &RecordingSetupModel::micIDChanged);
}

void RecordingSetupModel::setCameraID(const QString& id) {
  store(cameraID_, id, key::cameraDeviceID, &RecordingSetupModel::cameraIDChanged);
  // An open bubble changes device in place; without one, the new ID is used when requestCamera
  // next makes a bubble.
  if (camera_) camera_->setDevice(cameraID_);
}

QList<SetupDevice> RecordingSetupModel::microphones() const {
  return hooks_.microphones ? hooks_.microphones() : systemMicrophones();
}

QList<SetupDevice> RecordingSetupModel::cameras() const {
  return hooks_.cameras ? hooks_.cameras() : systemCameras();
}

void RecordingSetupModel::toast(const QString& title, const QString& detail) {
  if (hooks_.toast)
    hooks_.toast(title, detail);
  else
    Toast::show(title, detail, std::nullopt, 2.5);
}

void RecordingSetupModel::requestMicrophone() {
  later(this, [this] {
    if (permissions().request(Permission::Microphone)) return;
    toast(QStringLiteral("Recording without the microphone"),
          QStringLiteral("Allow it in your desktop's settings → Privacy & Security → Microphone"));
    setMic(false);
  });
}

// ---- Camera bubble ------------------------------------------------------------------------------

void RecordingSetupModel::syncCameraBubble() {
  // Without this, switching the option on a model that has no overlay would ask for camera access.
  // A bubble that is still held can be closed even after the answer.
  if (!finish && !camera_) return;
  if (cameraOn_) {
    requestCamera();
  } else if (camera_) {
    camera_->close();
    camera_.reset();
  }
}

void RecordingSetupModel::requestCamera() {
  later(this, [this] {
    if (!permissions().request(Permission::Camera)) {
      toast(QStringLiteral("Orvixel can't use the camera"),
            QStringLiteral("Allow it in your desktop's settings → Privacy & Security → Camera"));
      // This leads back into syncCameraBubble, but with the option off it can only close a bubble,
      // not make another request.
      setCameraOn(false);
      return;
    }
    // A grant that finds a bubble, the option switched off or the overlay closed makes nothing.
    if (camera_ || !cameraOn_ || !finish) return;
    // With y up, QRectF's topLeft is the bottom-left corner on screen. An area at (100, 50) on a
    // frame starting at (1440, 0) puts the bubble at (1564, 74).
    const QPointF corner =
        rect_.topLeft() + screen_.frame.topLeft() + QPointF(kCameraInset, kCameraInset);
    camera_ = hooks_.makeCamera ? hooks_.makeCamera(cameraID_, corner)
                                : std::make_shared<CameraBubble>(cameraID_, corner);
  });
}

// ---- Geometry -----------------------------------------------------------------------------------

QRectF RecordingSetupModel::snapped(const QRectF& rect, double scale) {
  auto snap = [scale](double edge) { return std::round(edge * scale) / scale; };
  const double x0 = snap(rect.left()), y0 = snap(rect.top());
  const double x1 = snap(rect.left() + rect.width()), y1 = snap(rect.top() + rect.height());
  return QRectF(x0, y0, x1 - x0, y1 - y0);
}

// A missing side starts from the current one. Under a ratio lock a given width decides the height,
// even when a height is passed too; only without a width does the height decide. At 16:9, a width
// of 1600 on a 1440 × 900 display becomes 1440 × 810.
void RecordingSetupModel::setSetupSize(std::optional<double> width, std::optional<double> height) {
  const double screenW = screen_.frame.width(), screenH = screen_.frame.height();
  double w = std::min(width.value_or(rect_.width()), screenW);
  double h = height.value_or(rect_.height());
  w = std::max(w, kMinSide);
  h = std::max(std::min(h, screenH), kMinSide);
  if (ratio_) {
    // The derived side keeps the ratio and may fall under the minimum.
    if (!width)
      w = std::min(*ratio_ * h, screenW);
    else
      h = std::min(w / *ratio_, screenH);
  }
  const QPointF centre = rect_.center();
  double x = centre.x() - w / 2, y = centre.y() - h / 2;
  // The centre is kept until the area would cross a display edge, then the area slides inwards:
  // 400 wide around x = 100 would start at -100 and starts at 0 instead.
  x = std::min(std::max(x, 0.0), screenW - w);
  y = std::min(std::max(y, 0.0), screenH - h);
  setRect(snapped(QRectF(x, y, w, h), screen_.scale));
}

// The lock is set first because setSetupSize reads it. The side that is too long for the ratio
// gives way: 800 × 600 becomes 600 × 600 for 1:1 and 800 × 450 for 16:9.
void RecordingSetupModel::applyRatio(std::optional<double> ratio) {
  setRatio(ratio);
  if (!ratio) return;
  const double w = rect_.width(), h = rect_.height();
  if (w / h > *ratio)
    setSetupSize(h * *ratio, h);
  else
    setSetupSize(w, w / *ratio);
}

void RecordingSetupModel::applyPixelSize(double pixelWidth, double pixelHeight) {
  setRatio(pixelWidth / pixelHeight);
  const double s = screen_.scale;
  // k shrinks both sides alike and never enlarges. At scale 2 on a 1440 × 900 display, 3840 × 2160
  // pixels are 1920 × 1080 points; the limits are 0.75 and 0.83, so the width becomes 1440 and the
  // ratio lock gives a height of 810.
  const double k = std::min(
      {1.0, screen_.frame.width() / (pixelWidth / s), screen_.frame.height() / (pixelHeight / s)});
  setSetupSize((pixelWidth / s) * k, std::nullopt);
}

void RecordingSetupModel::toggleWholeScreen() {
  const QRectF whole = wholeScreen();
  if (rect_ == whole) {
    // The remembered area stays stored after the return. The fallback cuts a quarter off each
    // side, so 1440 × 900 gives (360, 225, 720, 450).
    setRect(beforeFullscreen_.value_or(whole.adjusted(whole.width() / 4, whole.height() / 4,
                                                      -whole.width() / 4, -whole.height() / 4)));
    return;
  }
  if (beforeFullscreen_ != rect_) {
    beforeFullscreen_ = rect_;
    emit beforeFullscreenChanged();
  }
  setRect(whole);
}

QString RecordingSetupModel::recordingSummary() const {
  QSize size;
  try {
    size = recordingVideoSize(rect_.size(), screen_.scale, max1080p_);
  } catch (...) {
    // Too small to record; the recorder says so when it starts.
  }
  // The 64-bit cast keeps the pixel rate from overflowing int, and 0.125 turns bits into bytes.
  // 1920 × 1080 at 30 fps gives 18,662,400 bytes a minute, shown as 19 MB.
  const double bytesPerMinute =
      double(int64_t(size.width()) * size.height() * fps_) * 0.04 * 60 * 0.125;
  const auto megabytes = int64_t(std::round(bytesPerMinute / 1'000'000));
  return QStringLiteral("%1 × %2 px  ·  %3 fps  ·  up to %4 MB/min")
      .arg(size.width())
      .arg(size.height())
      .arg(fps_)
      .arg(megabytes);
}

QRectF RecordingSetupModel::initialArea(const QRectF& frame, const QRectF& globalRect) {
  const QRectF whole(0, 0, frame.width(), frame.height());
  // On a frame (1440, 0, 1440, 900) the global rectangle (1300, 100, 400, 300) moves to x = -140
  // and is clipped to (0, 100, 260, 300).
  const QRectF local = globalRect.translated(-frame.topLeft()).intersected(whole);
  if (local.width() > 0 && local.height() > 0) return local;
  return whole.adjusted(whole.width() / 4, whole.height() / 4, -whole.width() / 4,
                        -whole.height() / 4);
}

std::optional<double> RecordingSetupModel::parseSize(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  const char* begin = bytes.constData();
  const char* end = begin + bytes.size();
  double value = 0;
  // from_chars ignores the locale and skips neither blanks nor a leading "+", so " 12" and "+12"
  // fail. It does read "inf" and "nan", hence the finite check below.
  const auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::general);
  if (bytes.isEmpty() || error != std::errc() || stop != end || !std::isfinite(value))
    return std::nullopt;
  // Only readable numbers are clamped: "-5" gives 1, while "1e999" overflows the parser and gives
  // none.
  return std::clamp(value, kMinTypedSize, kMaxTypedSize);
}

}  // namespace orvixel
