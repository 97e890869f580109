#pragma once

#include "platform/ui/PanelSystem.h"

#include <QHash>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace orvixel::test {

// A window system for panels that only remembers: the panels prepared with their levels and the
// last stacking order asked for, and the input regions set. Translucency works while `compositor`
// is on.
class FakePanelSystem : public PanelSystem {
 public:
  bool compositorRunning() const override { return compositor; }
  Qt::WindowFlags windowFlags(PanelLevel, bool clickThrough) const override {
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;
    if (clickThrough) flags |= Qt::WindowTransparentForInput;
    return flags;
  }
  void preparePanel(QWindow& window, PanelLevel level) override {
    prepared.push_back({&window, level});
  }
  void restack(const QList<QWidget*>& bottomToTop) override {
    stacked.clear();
    for (QWidget* window : bottomToTop) stacked.push_back(window);
  }
  void setInputRegion(QWindow& window, const QRegion& region) override {
    inputRegions[&window] = region;
  }

  bool compositor = true;
  QList<std::pair<QPointer<QWindow>, PanelLevel>> prepared;
  QList<QPointer<QWidget>> stacked;
  QHash<QWindow*, QRegion> inputRegions;  // the last input region set, by window
};

}  // namespace orvixel::test
