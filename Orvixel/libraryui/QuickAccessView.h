#pragma once

#include "Orvixel/libraryui/QuickAccessModel.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <vector>

namespace orvixel {

class QuickAccessController;
class ThumbnailCard;

// The column of cards: the five newest cards and, with six or more, a "+N" badge for the rest.
// Cards slide in from the edge of the panel's corner and fade (0.2 s when added, 0.45 s when
// dismissed). Pinned, the column sits in the corner of whatever space it is given (the panel);
// unpinned it only reports its natural size, which the controller measures.
class QuickAccessView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMaxShown = 5;
  static constexpr int kSpacing = 10;
  static constexpr int kMargin = 12;

  QuickAccessView(QuickAccessModel& model, QuickAccessController* quick, bool pinned,
                  QWidget* parent = nullptr);
  ~QuickAccessView() override;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, 0}; }

  // The card widgets in the column, top to bottom, without those animating out.
  std::vector<ThumbnailCard*> shownCards() const;
  // "+N" while cards are hidden beyond the fifth, else empty.
  QString badgeText() const;
  QRect badgeRect() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Slot {
    ThumbnailCard* widget;
    bool leaving = false;
  };
  void sync();
  void layoutColumn(int durationMs, bool easeInOut);
  void animateOut(ThumbnailCard* widget, int durationMs);
  QPoint stackOrigin() const;
  // Without a compositor the panel cannot be translucent, so it is shaped to the cards instead.
  void scheduleShape();
  void applyShape();
  QSize badgeSize() const;
  int hiddenCount() const;

  QuickAccessModel& model_;
  QPointer<QuickAccessController> quick_;
  bool pinned_;
  int lastCount_ = 0;
  bool shapePending_ = false;
  std::vector<Slot> slots_;
};

}  // namespace orvixel
