#pragma once

#include <QAbstractButton>
#include <QPointer>

class QFrame;

namespace orvixel {

// A boxed button showing a label and a chevron that opens a popover below itself. The box is
// tinted while the popover is open; a click outside it or Escape closes it. The content is made
// once and kept, so it may stay bound to its model while closed.
class Dropdown : public QAbstractButton {
  Q_OBJECT

 public:
  // Takes `label` and `content` over; the label passes clicks through to the button.
  Dropdown(const QString& help, QWidget* label, QWidget* content, QWidget* parent = nullptr);
  ~Dropdown() override;

  bool isOpen() const { return open_; }
  void setOpen(bool open);
  QWidget* content() const { return content_; }
  // The window the popover shows in.
  QWidget* popover() const;

  QSize sizeHint() const override;

 signals:
  void openChanged(bool open);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void place();

  QWidget* label_;
  QWidget* content_;
  QFrame* popover_;
  bool open_ = false;
};

}  // namespace orvixel
