#pragma once

#include <QWidget>

#include <vector>

class QLabel;

namespace orvixel {

class ColorWell;
class Dropdown;
class EditorModel;
class SwatchButton;

// The colour of the current style: a dot (and, with colour names on, its name) that opens the
// eight palette swatches and a custom colour well. Hidden where colour means nothing: blur, crop
// and a selected picture.
class ColorDropdown : public QWidget {
  Q_OBJECT

 public:
  ColorDropdown(EditorModel& model, QWidget* parent = nullptr);

  Dropdown* dropdown() const { return dropdown_; }

 private:
  void refresh();
  void pick(int swatch);

  EditorModel& model_;
  Dropdown* dropdown_;
  SwatchButton* dot_;
  QLabel* name_;
  std::vector<SwatchButton*> swatches_;
  ColorWell* well_;
};

}  // namespace orvixel
