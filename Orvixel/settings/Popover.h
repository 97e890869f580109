#pragma once

#include <QWidget>

namespace orvixel::settings {

// A small window attached below a button that holds a few more controls; a click outside
// closes it.
class Popover : public QWidget {
  Q_OBJECT

 public:
  // `content` becomes the popover's child.
  explicit Popover(QWidget* content, QWidget* parent);

  void showBelow(QWidget* anchor);
  QWidget* content() const { return content_; }

 signals:
  void closed();

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  QWidget* content_;
};

}  // namespace orvixel::settings
