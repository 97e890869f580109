#pragma once

#include "platform/ui/FloatingPanel.h"

#include <QColor>
#include <QImage>

namespace orvixel {

// One window of the desktop cover: click-through, shadowless and borderless, just above the
// desktop on every workspace and below ordinary windows, showing a picture over a colour. Its
// class is how the capture engine recognises cover windows, which stay in captures.
class DesktopCoverWindow : public FloatingPanel {
  Q_OBJECT

 public:
  explicit DesktopCoverWindow(QWidget* parent = nullptr);

  // The picture (none clears it), the colour around and behind it, and whether the picture is
  // scaled to fill the window (cropping the overflow) or to fit inside it.
  void setCoverContent(const QImage& picture, const QColor& background, bool fill);

  const QImage& picture() const { return picture_; }
  const QColor& background() const { return background_; }
  bool fills() const { return fill_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
  QColor background_ = Qt::black;
  bool fill_ = true;
};

}  // namespace orvixel
