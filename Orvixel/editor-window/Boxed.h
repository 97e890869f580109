#pragma once

#include <QWidget>

namespace orvixel {

// A control of the tool row set in its box (see drawBox): the content fills the box, which is
// drawn behind it, tinted while active.
class Boxed : public QWidget {
  Q_OBJECT

 public:
  // Takes the content over as its child; `margins` are the content's left and right padding.
  Boxed(QWidget* content, bool active, int margins = 0, QWidget* parent = nullptr);

  QWidget* content() const { return content_; }
  bool isActive() const { return active_; }
  void setActive(bool active);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* content_;
  bool active_;
};

}  // namespace orvixel
