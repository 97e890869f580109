#pragma once

#include <QWidget>

#include <functional>

namespace orvixel {

// Hosts one content widget at the content's own size. Whenever the content asks for a new
// layout (its size may have changed), `place` runs once on the next turn of the event loop, so
// the owner can resize and position the host again.
class SelfSizingHost final : public QWidget {
  Q_OBJECT

 public:
  SelfSizingHost(QWidget* content, QWidget* parent);

  QWidget* content() const { return content_; }
  // Resizes the host to the content's size hint.
  void fitToContent();

  std::function<void(SelfSizingHost*)> place;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void schedulePlace();

  QWidget* content_;
  bool scheduled_ = false;
};

}  // namespace orvixel
