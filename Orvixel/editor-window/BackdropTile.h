#pragma once

#include <QAbstractButton>

#include <functional>

namespace orvixel {

// A 44 × 44 tile of the backdrop panel: a picture clipped to a rounded square, outlined in the
// accent colour while it is the current fill. The picture is drawn when the tile is painted, so
// tiles scrolled out of sight make none.
class BackdropTile : public QAbstractButton {
  Q_OBJECT

 public:
  using Picture = std::function<void(QPainter&, const QRectF&)>;

  BackdropTile(Picture picture, QWidget* parent = nullptr);
  // The "add" tile: a dashed outline around a plus.
  static BackdropTile* addTile(QWidget* parent = nullptr);

  bool isMatched() const { return matched_; }
  void setMatched(bool matched);

  QSize sizeHint() const override { return QSize(44, 44); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void paintAddTile(QPainter& painter);

  Picture picture_;
  bool matched_ = false;
  bool add_ = false;
};

}  // namespace orvixel
