#pragma once

#include "Orvixel/overlay/OverlayHost.h"
#include "Orvixel/recording/RecordingDevices.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace orvixel {

class CameraBubble;

// The state of one run of the recording setup: the area to record on one display, its optional
// aspect-ratio lock, the area to come back to from the whole screen, the recording options and
// the camera bubble shown while the camera option is on.
//
// The area is in the display's own coordinates: points, origin at its bottom-left corner, y
// upwards, bounds (0, 0, display width, display height). After a resize or a drag it lies inside
// those bounds with its edges on the device-pixel grid.
//
// The options are the recording defaults themselves: read once when the model is made, and each
// written back the moment it is assigned (also with an unchanged value), so what the user sets is
// what the recorder reads when it starts. Observed fields signal only when their value changes.
// Main thread.
class RecordingSetupModel : public QObject {
  Q_OBJECT

 public:
  struct Hooks {
    // Shows a camera bubble for a camera (empty: the default one) with its bottom-left corner at
    // a point in global points; the desktop's camera when empty.
    std::function<std::shared_ptr<CameraBubble>(const QString& cameraID, QPointF bottomLeft)>
        makeCamera;
    // A short notice (title, detail); the program's toast when empty.
    std::function<void(const QString& title, const QString& detail)> toast;
    // The devices the options panel offers, read each time a picker is built; the sound server's
    // microphones and Qt's cameras when empty.
    std::function<QList<SetupDevice>()> microphones;
    std::function<QList<SetupDevice>()> cameras;
  };

  // `area` in the display's coordinates (already clipped to it); snapped to device pixels here,
  // with no minimum size.
  RecordingSetupModel(OverlayDisplay screen, QRectF area, Hooks hooks = {},
                      QObject* parent = nullptr);
  ~RecordingSetupModel() override;

  const OverlayDisplay& screen() const { return screen_; }
  // (0, 0, display width, display height).
  QRectF wholeScreen() const;
  bool isWholeScreen() const { return rect_ == wholeScreen(); }

  QRectF rect() const { return rect_; }
  // Assigns the area as given (callers snap); runs `onRectChange` after every assignment.
  void setRect(const QRectF& rect);
  std::optional<double> ratio() const { return ratio_; }
  void setRatio(std::optional<double> ratio);
  std::optional<QRectF> beforeFullscreen() const { return beforeFullscreen_; }

  bool mic() const { return mic_; }
  void setMic(bool on);
  bool systemAudio() const { return systemAudio_; }
  void setSystemAudio(bool on);
  bool cameraOn() const { return cameraOn_; }
  void setCameraOn(bool on);
  bool clicks() const { return clicks_; }
  void setClicks(bool on);
  bool keys() const { return keys_; }
  void setKeys(bool on);
  bool cursor() const { return cursor_; }
  void setCursor(bool on);
  int fps() const { return fps_; }
  void setFps(int fps);
  bool max1080p() const { return max1080p_; }
  void setMax1080p(bool on);
  bool countdown() const { return countdown_; }
  void setCountdown(bool on);
  QString micID() const { return micID_; }
  void setMicID(const QString& id);
  QString cameraID() const { return cameraID_; }
  void setCameraID(const QString& id);

  QList<SetupDevice> microphones() const;
  QList<SetupDevice> cameras() const;

  // The bubble shown during the setup, if any; takeCamera hands it on.
  CameraBubble* camera() const { return camera_.get(); }
  std::shared_ptr<CameraBubble> takeCamera() { return std::move(camera_); }

  // The overlay's answer: false records a video, true a GIF, none cancels. Installed by the
  // overlay; the overlay's own closure removes itself on its first call.
  std::function<void(std::optional<bool>)> finish;
  // Gives the answer through `finish` once: the channel is emptied before it is called, so later
  // answers do nothing.
  void answer(std::optional<bool> gif);
  // Installed by the overlay view: after every assignment of the area.
  std::function<void()> onRectChange;
  // Installed by the overlay view: moves the options panel by an offset (points, y up).
  std::function<void(QSizeF)> moveHUD;

  // Resizes the area about its centre to an optional width and height (points), at least 40
  // points a side, within the display, following the ratio lock; clamped and snapped.
  void setSetupSize(std::optional<double> width, std::optional<double> height);
  // Locks the ratio (width ÷ height) and shrinks the area to it about its centre; none only
  // frees the lock.
  void applyRatio(std::optional<double> ratio);
  // Locks the ratio to a pixel size and sizes the area to show that many pixels, or the largest
  // area of that ratio that fits.
  void applyPixelSize(double pixelWidth, double pixelHeight);
  // Switches between the whole display and the area before it (a centred half-size area when
  // there was none).
  void toggleWholeScreen();
  // "W × H px  ·  fps fps  ·  up to n MB/min" for the movie the area gives.
  QString recordingSummary() const;
  // Shows or closes the camera bubble to match the camera option (only while the overlay runs
  // or a bubble is shown).
  void syncCameraBubble();

  // `rect` with its edges on the device-pixel grid of `scale` (halves away from zero).
  static QRectF snapped(const QRectF& rect, double scale);
  // The area a run starts from, in the display's coordinates: `globalRect` moved into the display
  // `frame` and clipped to it; a rectangle that no longer overlaps the display (a remembered
  // area after the displays were rearranged) starts as the centred half of the display instead.
  static QRectF initialArea(const QRectF& frame, const QRectF& globalRect);
  // A typed size: the whole text a finite decimal number in the C locale's syntax, clamped to
  // 1 … 100,000 points; none for anything else ("nan", "inf", blanks, trailing characters).
  static std::optional<double> parseSize(const QString& text);

 signals:
  void rectChanged(QRectF rect);
  void ratioChanged();
  void beforeFullscreenChanged();
  void micChanged(bool on);
  void systemAudioChanged(bool on);
  void cameraOnChanged(bool on);
  void clicksChanged(bool on);
  void keysChanged(bool on);
  void cursorChanged(bool on);
  void fpsChanged(int fps);
  void max1080pChanged(bool on);
  void countdownChanged(bool on);
  void micIDChanged(const QString& id);
  void cameraIDChanged(const QString& id);

 private:
  // Stores an option, writes it to its defaults key (also when unchanged) and signals a change.
  template <typename T, typename Signal>
  void store(T& field, const T& value, const char* key, Signal signal);
  void toast(const QString& title, const QString& detail);
  void requestCamera();
  void requestMicrophone();

  OverlayDisplay screen_;
  Hooks hooks_;
  QRectF rect_;
  std::optional<double> ratio_;
  std::optional<QRectF> beforeFullscreen_;
  bool mic_ = false;
  bool systemAudio_ = true;
  bool cameraOn_ = false;
  bool clicks_ = true;
  bool keys_ = false;
  bool cursor_ = true;
  int fps_ = 30;
  bool max1080p_ = true;
  bool countdown_ = true;
  QString micID_;
  QString cameraID_;
  std::shared_ptr<CameraBubble> camera_;
};

}  // namespace orvixel
