#pragma once

#include "Orvixel/editor/Tool.h"

#include <QAbstractButton>

namespace orvixel {

// A button of the tool group: the tool's 18-point icon in a 30 × 26 frame, tinted while the tool
// is current. Its tooltip gives the tool's label and key, "Arrow (A)".
class ToolButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit ToolButton(Tool tool, QWidget* parent = nullptr);

  Tool tool() const { return tool_; }
  bool isCurrent() const { return current_; }
  void setCurrent(bool current);

  QSize sizeHint() const override { return QSize(30, 26); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Tool tool_;
  bool current_ = false;
};

// The ten drawing tools side by side on a faint rounded background (crop has its own switch).
class ToolGroup : public QWidget {
  Q_OBJECT

 public:
  explicit ToolGroup(QWidget* parent = nullptr);

  const std::vector<ToolButton*>& buttons() const { return buttons_; }
  void setCurrent(Tool tool);

 signals:
  void chosen(Tool tool);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<ToolButton*> buttons_;
};

}  // namespace orvixel
