#pragma once

#include "Orvixel/editor/EditorDocument.h"

#include <QWidget>

#include <array>
#include <optional>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;

namespace orvixel {

class EditorModel;

// The canvas ratios a backdrop can be widened to, width ÷ height, with their labels; 0 is none.
struct BackdropRatio {
  const char* label;
  double value;
};
const std::array<BackdropRatio, 7>& backdropRatios();

// The titles of the backdrop panel's sections and rows, in the subheadline font.
QLabel* subheadline(const QString& text, QWidget* parent = nullptr);

// The backdrop panel's geometry rows: padding, inset (with auto-balance), shadow and corner
// sliders, the 3 × 3 alignment grid and the ratio picker. A slider drag writes the document live
// and leaves one undo step; a slider moved by keyboard or wheel, and every other control, makes
// one undo step per change.
class BackdropGeometry : public QWidget {
  Q_OBJECT

 public:
  enum Field { padding, inset, shadow, corners };

  explicit BackdropGeometry(EditorModel& model, QWidget* parent = nullptr);

  QSlider* slider(Field field) const { return rows_[field].slider; }
  QLabel* sliderText(Field field) const { return rows_[field].text; }
  QCheckBox* autoBalance() const { return autoBalance_; }
  QWidget* alignmentGrid() const { return grid_; }
  const std::vector<QAbstractButton*>& alignmentCells() const { return cells_; }
  QComboBox* ratio() const { return ratio_; }

  // A slider's positions per point: fine enough that a drag's values are rounded, as a
  // continuous slider's are.
  static constexpr int kStepsPerPoint = 100;

 private:
  struct SliderRow {
    QLabel* text = nullptr;
    QSlider* slider = nullptr;
  };
  QWidget* makeSliderRow(Field field);
  QWidget* makeAlignment();
  QWidget* makeRatio();
  void sliderMoved(Field field, int position);
  void refresh();

  EditorModel& model_;
  std::array<SliderRow, 4> rows_;
  QCheckBox* autoBalance_;
  QWidget* grid_;
  std::vector<QAbstractButton*> cells_;
  QComboBox* ratio_;
  // The document at the start of the slider drag under way.
  std::optional<EditorDocument> dragStart_;
};

}  // namespace orvixel
