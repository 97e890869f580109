#pragma once

#include <QAbstractButton>

#include <functional>

namespace orvixel {

// A tool-row button: an 18-point icon in a 38 × 28 box, tinted while active. Its label is its
// tooltip and its accessible name; clicking it runs the action.
class BoxButton : public QAbstractButton {
  Q_OBJECT

 public:
  BoxButton(const QString& icon, const QString& label, bool active,
            std::function<void()> action = {}, QWidget* parent = nullptr);

  const QString& icon() const { return icon_; }
  bool isActive() const { return active_; }
  void setActive(bool active);

  QSize sizeHint() const override { return QSize(38, 28); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString icon_;
  bool active_;
};

}  // namespace orvixel
