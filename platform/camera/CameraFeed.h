#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <memory>

namespace orvixel {

// A live picture from one camera. Starting and stopping never block the caller: the camera
// comes up (or goes) in the background. Without a camera, or when the chosen one cannot be
// opened, the feed runs without pictures and reports nothing. Main thread.
class CameraFeed : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~CameraFeed() override = default;

  // Feeds from the camera with this identifier; an empty or unknown one means the default camera.
  virtual void setDevice(const QString& id) = 0;
  // The pictures are shown `pixels` large, cropped to fill it: the feed asks its camera for the
  // smallest format that covers it (chooseCameraMode), so no picture is bigger than it must be.
  virtual void setPictureSize(QSize pixels) = 0;
  virtual void start() = 0;
  virtual void stop() = 0;

 signals:
  // Each new picture, as the camera sees it (not mirrored).
  void frame(const QImage& image);
};

// The desktop's cameras through Qt Multimedia (V4L2 by way of GStreamer on Debian).
std::unique_ptr<CameraFeed> makeCameraFeed();

// The test double: remembers what it was told and sends the pictures it is given.
class FakeCameraFeed : public CameraFeed {
  Q_OBJECT

 public:
  using CameraFeed::CameraFeed;
  void setDevice(const QString& id) override { device_ = id; }
  void setPictureSize(QSize pixels) override { pictureSize_ = pixels; }
  void start() override { running_ = true; }
  void stop() override { running_ = false; }

  const QString& device() const { return device_; }
  QSize pictureSize() const { return pictureSize_; }
  bool running() const { return running_; }
  // Sends `image` while running.
  void push(const QImage& image) {
    if (running_) emit frame(image);
  }

 private:
  QString device_;
  QSize pictureSize_;
  bool running_ = false;
};

}  // namespace orvixel
