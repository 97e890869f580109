#pragma once

#include <QRectF>
#include <QWidget>

class QLabel;
class QPushButton;

#include <functional>
#include <memory>

namespace orvixel {

class FloatingPanel;
class HUDModel;
class KeyPanel;

// The scrolling capture's control panel: what to do next, how tall the result is, and the
// buttons (Cancel, Start Capture; then Auto-Scroll, Cancel, Done). Return starts, then finishes;
// Escape cancels.
class HUDView : public QWidget {
  Q_OBJECT

 public:
  HUDView(HUDModel& model, std::function<void()> autoScroll, QWidget* parent = nullptr);

  static QString title(const HUDModel& model);
  static QString subtitle(const HUDModel& model);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  HUDModel& model_;
  QLabel* title_;
  QLabel* subtitle_;
  QPushButton* cancel_;
  QPushButton* start_;
  QPushButton* auto_;
  QPushButton* done_;
};

// Builds, places and shows the HUD panel for `area` (global points) on a screen whose visible
// frame is `visible`, taking the keyboard.
std::unique_ptr<KeyPanel> makeHUDPanel(HUDModel& model, const QRectF& area, const QRectF& visible,
                                       std::function<void()> autoScroll);

// The live preview beside the area: the newest stitched rows at the bottom, the oldest cut off
// at the top.
class PreviewView : public QWidget {
 public:
  explicit PreviewView(HUDModel& model, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  HUDModel& model_;
};

std::unique_ptr<FloatingPanel> makePreviewPanel(HUDModel& model, const QRectF& area,
                                                const QRectF& visible);

}  // namespace orvixel
