#pragma once

#include <QWidget>

#include <array>

class QPushButton;

namespace orvixel {

class EditorModel;
class Segmented;

// The aspect ratios the crop can be held to, width ÷ height; 0 is a free rectangle.
inline constexpr std::array<double, 4> kCropAspects = {0.0, 1.0, 16.0 / 9.0, 4.0 / 3.0};

// While cropping, in place of the style controls: the aspect the crop is held to, "Cancel"
// (restores the crop from before cropping) and "Apply" (keeps it); both leave the crop tool.
class CropOptions : public QWidget {
  Q_OBJECT

 public:
  CropOptions(EditorModel& model, QWidget* parent = nullptr);

  Segmented* aspect() const { return aspect_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* applyButton() const { return apply_; }

 private:
  void refresh();

  EditorModel& model_;
  Segmented* aspect_;
  QPushButton* cancel_;
  QPushButton* apply_;
};

}  // namespace orvixel
