#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;

namespace orvixel {

class Dropdown;
class EditorModel;
class Icon;
class Segmented;

// The remaining style options of the style tool: fill for rectangles and ellipses; background
// and text colour for text; the blur mode with what it means. Hidden for tools without options.
class OptionsDropdown : public QWidget {
  Q_OBJECT

 public:
  OptionsDropdown(EditorModel& model, QWidget* parent = nullptr);

  Dropdown* dropdown() const { return dropdown_; }

 private:
  QWidget* makeForm();
  void refresh();

  EditorModel& model_;
  Dropdown* dropdown_;
  Icon* icon_;
  QFormLayout* form_;
  QCheckBox* fill_;
  QComboBox* background_;
  QComboBox* textColor_;
  Segmented* blur_;
  QLabel* blurNote_;
};

}  // namespace orvixel
