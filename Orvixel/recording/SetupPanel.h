#pragma once

#include <QWidget>

namespace orvixel {

class RecordingSetupModel;
class SetupView;

// The borderless window of the setup over its whole display: always on top, kept out of the
// window manager's hands, and the one panel of ours that takes the keyboard focus (its size
// fields are typed into). Translucent where a compositing manager runs; opaque otherwise, with
// its view painting a picture of the display.
class SetupPanel : public QWidget {
  Q_OBJECT

 public:
  SetupPanel(RecordingSetupModel& model, bool translucent, QImage backdrop);

  SetupView* view() const { return view_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  SetupView* view_ = nullptr;
};

}  // namespace orvixel
