#include "platform/camera/CameraFeed.h"

#include "platform/camera/CameraMode.h"

#include <QCamera>
#include <QCameraDevice>
#include <QCameraFormat>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

namespace orvixel {
namespace {

// QCamera starts and stops its pipeline asynchronously, so the interface never waits for the
// device.
class QtCameraFeed : public CameraFeed {
 public:
  QtCameraFeed() {
    session_.setVideoSink(&sink_);
    connect(&sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
      if (!running_ || !frame.isValid()) return;
      const QImage image = frame.toImage();
      if (!image.isNull()) emit this->frame(image);
    });
  }

  void setDevice(const QString& id) override {
    QCameraDevice device;
    if (!id.isEmpty()) {
      for (const QCameraDevice& candidate : QMediaDevices::videoInputs())
        if (QString::fromUtf8(candidate.id()) == id) device = candidate;
    }
    if (device.isNull()) device = QMediaDevices::defaultVideoInput();
    camera_.reset();
    session_.setCamera(nullptr);
    if (device.isNull()) return;  // no camera: the feed stays dark
    camera_ = std::make_unique<QCamera>(device);
    applyFormat();
    // A camera that fails to open leaves the feed dark; the bubble shows its background.
    session_.setCamera(camera_.get());
    if (running_) camera_->start();
  }

  void setPictureSize(QSize pixels) override {
    if (pixels == pictureSize_) return;
    pictureSize_ = pixels;
    applyFormat();
  }

  void start() override {
    running_ = true;
    if (camera_) camera_->start();
  }

  void stop() override {
    running_ = false;
    if (camera_) camera_->stop();
  }

 private:
  // Left to the camera's own choice (often its largest) every picture would be converted and
  // scaled down from far more pixels than the bubble shows.
  void applyFormat() {
    if (!camera_ || pictureSize_.isEmpty()) return;
    const QList<QCameraFormat> formats = camera_->cameraDevice().videoFormats();
    QList<CameraMode> modes;
    for (const QCameraFormat& f : formats)
      modes.push_back(
          {f.resolution(), f.maxFrameRate(), f.pixelFormat() == QVideoFrameFormat::Format_Jpeg});
    const int chosen = chooseCameraMode(modes, pictureSize_);
    if (chosen >= 0 && formats[chosen] != camera_->cameraFormat())
      camera_->setCameraFormat(formats[chosen]);
  }

  QMediaCaptureSession session_;
  QVideoSink sink_;
  std::unique_ptr<QCamera> camera_;
  QSize pictureSize_;
  bool running_ = false;
};

}  // namespace

std::unique_ptr<CameraFeed> makeCameraFeed() {
  return std::make_unique<QtCameraFeed>();
}

}  // namespace orvixel
