#pragma once

#include <QWidget>

namespace orvixel::settings {

// A fixed key shown for reference: the text centred in a rounded, outlined box 150 × 22 points.
// It takes no input.
class KeyBox : public QWidget {
  Q_OBJECT

 public:
  explicit KeyBox(QString text, bool dimmed = false, QWidget* parent = nullptr);

  const QString& text() const { return text_; }
  QSize sizeHint() const override { return {150, 22}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  bool dimmed_;
};

}  // namespace orvixel::settings
