/*
 * Draws the cells of the History grid and answers their tooltips. For each cell, paint reads the
 * capture record from the model, asks the thumbnail store for its picture, and lays the caption
 * and upload mark underneath. The layout comes from a few shared helpers, so painting, hit testing
 * and the grid's row height agree on the same rectangles. The view supplies the cell size and the
 * spinner angle beforehand. Fonts and backgrounds are kept in function statics, because a grid
 * repaints the same few many times.
 */
#include "Orvixel/libraryui/HistoryCellDelegate.h"

#include "Orvixel/libraryui/CardGlyphs.h"
#include "Orvixel/libraryui/HistoryModel.h"
#include "Orvixel/libraryui/HistoryThumbnails.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHash>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace orvixel {
namespace {

// Built from the application font on the first call and then kept, so later changes of that font
// do not reach the captions or captionHeight.
const QFont& captionFont() {
  static const QFont font = [] {
    QFont f = QApplication::font();
    f.setPixelSize(11);
    return f;
  }();
  return font;
}

int captionHeight() {
  static const int height = QFontMetrics(captionFont()).height();
  return height;
}

// The faint rounded fill behind a thumbnail, drawn once per size: paths are costly to fill on
// every paint of a grid.
QPixmap areaBackground(QSize size, const QColor& fill, qreal dpr) {
  static QHash<QString, QPixmap> drawn;
  // The fill's alpha is part of rgba(), so a palette change yields a new entry instead of an
  // outdated background.
  const QString key =
      QStringLiteral("%1x%2/%3/%4").arg(size.width()).arg(size.height()).arg(fill.rgba()).arg(dpr);
  auto it = drawn.find(key);
  if (it != drawn.end()) return *it;
  QPixmap pixmap(size * dpr);
  pixmap.setDevicePixelRatio(dpr);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 8, 8);
  if (drawn.size() > 16) drawn.clear();
  return *drawn.insert(key, pixmap);
}

QRect contentRect(const QRect& cell) {
  const int inset = HistoryCellDelegate::kInset;
  return cell.adjusted(inset, inset, -inset, -inset);
}

}  // namespace

// The thumbnail store is held by reference and must outlive the delegate.
HistoryCellDelegate::HistoryCellDelegate(HistoryThumbnails& thumbnails, ThumbnailPath path,
                                         QObject* parent)
    : QStyledItemDelegate(parent), thumbnails_(thumbnails), path_(std::move(path)) {}

// Excludes the inset, which the grid adds on both sides: with a 14-point caption this is 120 + 4 +
// 14 = 138, and the grid square is 150 high.
int HistoryCellDelegate::contentHeight() {
  return kThumbHeight + kGap + captionHeight();
}

QString HistoryCellDelegate::dateText(const QDateTime& createdAt, const QLocale& locale) {
  const QString shortTime = locale.timeFormat(QLocale::ShortFormat);
  // Qt time formats mark a 12-hour clock with AP or ap, so the locale's own short format decides:
  // 15:07 is shown as 3:07 PM or as 15:07.
  const bool twelveHour = shortTime.contains(QLatin1String("ap"), Qt::CaseInsensitive);
  const QString time = twelveHour ? QStringLiteral("h:mm AP") : QStringLiteral("HH:mm");
  return locale.toString(createdAt.toLocalTime(), QStringLiteral("MMM d, ") + time);
}

QRect HistoryCellDelegate::markRect(const QRect& cell) {
  const QRect content = contentRect(cell);
  const int lineTop = content.top() + kThumbHeight + kGap;
  const int line = captionHeight();
  // QRect::right() is the last column inside, so starting 13 before it makes a 14-wide mark end
  // flush with the content. For a 192-wide cell at x 0 the content ends at 185 and the mark spans
  // 172 to 185.
  return {content.right() - 13, lineTop + (line - 14) / 2, 14, 14};
}

QSize HistoryCellDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  return cellSize_;
}

void HistoryCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  const auto record = index.data(HistoryModel::RecordRole).value<CaptureRecord>();
  const QRect content = contentRect(option.rect);
  const QPalette& palette = option.palette;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);

  const QRectF thumbArea(content.left(), content.top(), content.width(), kThumbHeight);
  QColor fill = palette.color(QPalette::Text);
  fill.setAlphaF(0.06);
  const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
  painter->drawPixmap(thumbArea.topLeft(), areaBackground(thumbArea.size().toSize(), fill, dpr));
  // A null image means there is no picture to draw yet, and the placeholder is painted instead.
  const QImage image = thumbnails_.request(record.id, path_(record));
  if (!image.isNull()) {
    // The picture comes with rounded corners at the area's height, so it is only placed.
    const QSizeF own = QSizeF(image.size()) / image.devicePixelRatio();
    const QRectF target = fittedRect(own, thumbArea);
    // Drawing at the exact size skips the scaling step, which would cost time and soften the
    // picture.
    if (target.size() == own)
      painter->drawImage(target.topLeft(), image);
    else
      painter->drawImage(target, image);
  } else {
    QColor secondary = palette.color(QPalette::Text);
    secondary.setAlphaF(0.5);
    const QPointF c = thumbArea.center();
    drawGlyph(*painter, "image", QRectF(c.x() - 14, c.y() - 14, 28, 28), secondary);
  }
  // Drawn after the picture so that the outline lies on top of it.
  if (option.state & QStyle::State_Selected) {
    painter->setPen(QPen(palette.color(QPalette::Highlight), 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(thumbArea, 8, 8);
  }

  const QRect line(content.left(), content.top() + kThumbHeight + kGap, content.width(),
                   captionHeight());
  painter->setFont(captionFont());
  painter->setPen(palette.color(QPalette::Text));
  // Keeps 18 points free at the right: 14 for the mark and 4 between it and the date.
  painter->drawText(line.adjusted(0, 0, -18, 0), Qt::AlignLeft | Qt::AlignVCenter,
                    dateText(record.createdAt, option.locale));
  const QRect mark = markRect(option.rect);
  if (record.uploadState == "uploaded") {
    drawGlyph(*painter, "link", mark, QColor(10, 132, 255));
  } else if (record.uploadState == "failed") {
    drawGlyph(*painter, "upload-failed", mark, QColor(255, 59, 48));
  } else if (record.uploadState == "uploading") {
    QPen pen(palette.color(QPalette::Text), 1.6, Qt::SolidLine, Qt::RoundCap);
    painter->setPen(pen);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the negated phase
    // turns the spinner clockwise as it grows. The arc covers three quarters of a circle.
    painter->drawArc(QRectF(mark).adjusted(2, 2, -2, -2), -spinnerPhase_ * 16, 270 * 16);
  }
  painter->restore();
}

bool HistoryCellDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                    const QStyleOptionViewItem& option, const QModelIndex& index) {
  if (event->type() != QEvent::ToolTip) return false;
  const auto record = index.data(HistoryModel::RecordRole).value<CaptureRecord>();
  QString text;
  if (markRect(option.rect).contains(event->pos())) {
    if (record.uploadState == "uploaded") text = QStringLiteral("Uploaded");
    if (record.uploadState == "failed") text = QStringLiteral("Upload failed");
  }
  // Without a text, as over the date or on an uploading row, a tip still showing is hidden. The
  // event counts as handled either way.
  if (text.isEmpty()) {
    QToolTip::hideText();
    return true;
  }
  // Passing the mark's rectangle lets Qt hide the tip once the pointer leaves the mark.
  QToolTip::showText(event->globalPos(), text, view, markRect(option.rect));
  return true;
}

}  // namespace orvixel
