#include "platform/camera/CameraFeed.h"

#include <QCamera>
#include <QCameraDevice>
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
    // A camera that fails to open leaves the feed dark; the bubble shows its background.
    session_.setCamera(camera_.get());
    if (running_) camera_->start();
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
  QMediaCaptureSession session_;
  QVideoSink sink_;
  std::unique_ptr<QCamera> camera_;
  bool running_ = false;
};

}  // namespace

std::unique_ptr<CameraFeed> makeCameraFeed() {
  return std::make_unique<QtCameraFeed>();
}

}  // namespace orvixel
