#pragma once

#include <QLabel>
#include <QString>

namespace orvixel::settings {

// One line of secondary text shortened in the middle with an ellipsis when its row is too narrow;
// the whole text stays available as fullText() and as the tooltip.
class ElidedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ElidedLabel(int maxWidth, QWidget* parent = nullptr);

  void setFullText(const QString& text);
  const QString& fullText() const { return full_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void elide();

  QString full_;
  int maxWidth_;
};

}  // namespace orvixel::settings
