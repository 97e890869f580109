#pragma once

#include "Orvixel/library/CaptureRecord.h"

#include <QStyledItemDelegate>

#include <functional>

namespace orvixel {

class HistoryThumbnails;

// Paints one History cell: the thumbnail area (120 points, rounded, letterboxed on a faint fill,
// or the "image" placeholder), then the capture's date and its upload mark. Asks for thumbnails
// only for the cells it paints.
class HistoryCellDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  static constexpr int kThumbHeight = 120;
  static constexpr int kGap = 4;
  // Room around each cell inside its grid square: half the 12-point spacing on each side.
  static constexpr int kInset = 6;

  using ThumbnailPath = std::function<QString(const CaptureRecord&)>;

  HistoryCellDelegate(HistoryThumbnails& thumbnails, ThumbnailPath path, QObject* parent = nullptr);

  // The grid square the view lays cells out in.
  void setCellSize(QSize size) { cellSize_ = size; }
  static int contentHeight();

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

  // The date line of a cell: abbreviated month, day, hour (with AM/PM where the locale uses it)
  // and minute, in the user's locale.
  static QString dateText(const QDateTime& createdAt, const QLocale& locale);
  // Where the upload mark sits in a cell.
  static QRect markRect(const QRect& cell);
  // Angle of the spinner of uploading rows, advanced by the view while such rows show.
  void setSpinnerPhase(int degrees) { spinnerPhase_ = degrees; }

 private:
  HistoryThumbnails& thumbnails_;
  ThumbnailPath path_;
  QSize cellSize_{192, 150};
  int spinnerPhase_ = 0;
};

}  // namespace orvixel
