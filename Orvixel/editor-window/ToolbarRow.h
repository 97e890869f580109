#pragma once

#include <QWidget>

class QMenu;

namespace orvixel {

class BoxButton;
class Boxed;
class ColorDropdown;
class CropOptions;
class EditorModel;
class OptionsDropdown;
class SizeStepper;
class ToolGroup;
class ToolbarRowHost;

// The editor's row of tools: the crop switch, the menu that adds a screenshot or an image file,
// the backdrop panel's switch, the ten drawing tools, and then either the style controls of the
// style tool or, while cropping, the crop options. It keeps no state: everything is read from
// the model, and every change goes through the model or the host. Fixed at its ideal width, which
// depends on the current tool.
class ToolbarRow : public QWidget {
  Q_OBJECT

 public:
  ToolbarRow(EditorModel& model, ToolbarRowHost& host, QWidget* parent = nullptr);

  BoxButton* cropSwitch() const { return crop_; }
  BoxButton* addButton() const { return add_; }
  QMenu* addMenu() const { return addMenu_; }
  BoxButton* backdropSwitch() const { return backdrop_; }
  ToolGroup* toolGroup() const { return tools_; }
  ColorDropdown* colorDropdown() const { return color_; }
  // The stepper of the size the style tool has, or none.
  SizeStepper* sizeStepper() const;
  OptionsDropdown* optionsDropdown() const { return options_; }
  CropOptions* cropOptions() const { return cropOptions_; }

 private:
  QWidget* makeStyleControls();
  void takeScreenshot();
  void refresh();

  EditorModel& model_;
  ToolbarRowHost& host_;
  BoxButton* crop_;
  BoxButton* add_;
  QMenu* addMenu_;
  BoxButton* backdrop_;
  ToolGroup* tools_;
  QWidget* styleControls_;
  ColorDropdown* color_;
  SizeStepper* lineWidth_;
  Boxed* lineWidthBox_;
  SizeStepper* textSize_;
  Boxed* textSizeBox_;
  OptionsDropdown* options_;
  CropOptions* cropOptions_;
};

}  // namespace orvixel
