#pragma once

#include "Orvixel/libraryui/OverlayItem.h"

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <vector>

namespace orvixel {

class QuickAccessController;

// One card of the column: the picture, the blurred copy and the hover controls over it, the
// status line at its foot, and its gestures (hover, press, double click, context menu, drag).
// The widget is the card plus a margin for its shadow; everything is painted, so the whole card
// fades and slides as one. It shows only what the card and the model hold.
class ThumbnailCard : public QWidget {
  Q_OBJECT

 public:
  // Room around the card for its shadow (blur 8, 3 down); equals the column's margin.
  static constexpr int kShadowPad = 12;

  enum class ControlKind { Pill, Corner, Retry };
  struct Control {
    ControlKind kind;
    QString name;   // the icon of a corner button, the title of a pill or the retry button
    QString label;  // tooltip and accessible name
    QRectF rect;    // in widget coordinates
    bool enabled;   // a disabled control looks the same but ignores clicks
    bool inHoverLayer;
    std::function<void()> action;
  };

  ThumbnailCard(Card card, QuickAccessController* quick, QWidget* parent = nullptr);
  ~ThumbnailCard() override;

  const Card& card() const { return card_; }

  // The model's settling flag as the column last saw it.
  void setSettling(bool settling);
  // Hover controls show: the pointer is on the card and the column is not settling.
  bool controlsShown() const;

  QSize cardSize() const;
  QRectF cardRect() const;
  QSize sizeHint() const override;

  // The controls in front now, hover layer first; hover controls count only while shown.
  std::vector<Control> controls() const;
  // The control at `pos` that would take a click now, if any.
  const Control* clickableControlAt(const QPointF& pos, std::vector<Control>& storage) const;

  // 1 when fully in the column, 0 when fully slid out and faded.
  double presence() const { return presence_; }
  void setPresence(double presence);
  // Where the column wants the widget while it is fully present; the slide offsets from there.
  void setHome(QPointF home, double slideDistance);
  QPointF home() const { return home_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void setPointerInside(bool inside);
  void animateHoverLayer();
  void applyPosition();
  void paintHoverLayer(QPainter& painter, const std::vector<Control>& controls);
  void paintStatus(QPainter& painter, const std::vector<Control>& controls);
  void paintControl(QPainter& painter, const Control& control);

  Card card_;
  QPointer<QuickAccessController> quick_;
  bool settling_ = false;
  double hoverOpacity_ = 0;
  double presence_ = 1;
  QPointF home_;
  double slideDistance_ = 0;
  QVariantAnimation hoverAnimation_;
  QVariantAnimation pressAnimation_;
  QString pressed_;
  double pressScale_ = 1;
  std::optional<QPointF> dragOrigin_;
};

// Whether the card views animate (off for reduced motion and for tests that render states).
void setQuickAccessAnimations(bool enabled);
bool quickAccessAnimations();

}  // namespace orvixel
