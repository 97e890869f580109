#pragma once

#include "Orvixel/editor/InlineAction.h"
#include "Orvixel/editor/Style.h"
#include "Orvixel/editor/Tool.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <span>
#include <vector>

class QButtonGroup;

namespace orvixel {

class EditorModel;
class SizeStepper;

// A flat button of the inline bar: an icon centred in a 26 × 24 frame, with the accent colour
// behind it while it is marked selected.
class BarIconButton final : public QAbstractButton {
  Q_OBJECT

 public:
  BarIconButton(const QString& icon, const QString& label, QWidget* parent);
  QSize sizeHint() const override { return {26, 24}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString icon_;
};

// One palette colour of the inline bar: a 14-point circle with 3 points around it.
class BarSwatch final : public QAbstractButton {
  Q_OBJECT

 public:
  BarSwatch(const Rgba& color, const QString& name, QWidget* parent);
  QSize sizeHint() const override { return {20, 20}; }
  const Rgba& color() const { return color_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Rgba color_;
};

// The compact tool bar of inline annotation: tools, colours, the size of the style tool, the
// text options, undo, and the buttons that end the run. It edits the run's model and reports
// the end through `act` (absent: cancelled); it does nothing else.
class InlineBar final : public QWidget {
  Q_OBJECT

 public:
  using Act = std::function<void(InlineAnswer)>;

  // The tools the bar offers, in its order.
  static std::span<const Tool> tools();

  InlineBar(EditorModel& model, Act act, QWidget* parent = nullptr);

  int styleTick() const { return styleTick_; }
  bool coloringText() const { return coloringText_; }
  void setColoringText(bool on);
  // Whether the swatches edit the text colour of a text annotation rather than its fill.
  bool editsTextColor() const;
  // Changes one field of the current style through the model's style setter.
  void setStyleField(const std::function<void(Style&)>& change);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* separator();
  void addTools();
  void addSwatches();
  void addSizeGroup();
  void addTextGroup();
  void addActions();
  QAbstractButton* segment(QButtonGroup* group, const QString& title, int id, QWidget* parent);
  void refresh();

  EditorModel& model_;
  Act act_;
  int styleTick_ = 0;
  bool coloringText_ = false;
  std::vector<std::pair<Tool, BarIconButton*>> toolButtons_;
  std::vector<BarSwatch*> swatches_;
  QWidget* sizeGroup_ = nullptr;
  SizeStepper* lineWidth_ = nullptr;
  SizeStepper* textSize_ = nullptr;
  QWidget* textGroup_ = nullptr;
  QButtonGroup* background_ = nullptr;
  QWidget* colorPicker_ = nullptr;
  QButtonGroup* colorTarget_ = nullptr;
};

}  // namespace orvixel
