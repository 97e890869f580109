#include "Orvixel/app/MenuBarLabel.h"

#include "Orvixel/core/Icon.h"
#include "Orvixel/core/Prefs.h"
#include "platform/defaults/Defaults.h"
#include "platform/ui/StatusItem.h"
#include "platform/ui/ThemedIcon.h"
#include "platform/ui/WindowPresenter.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

#include <cmath>

namespace orvixel {
namespace {

using State = shell::RecordingController::State;
constexpr int kIconSize = 18;
constexpr int kImageHeight = 22;

// Panels come light or dark and an XEmbed tray cannot recolour what it is given, so the images
// are drawn light with a dark rim: the fill shows on a dark panel, the rim on a light one.
const QColor kFill(255, 255, 255);
const QColor kRim(0, 0, 0, 210);
constexpr qreal kRimWidth = 1.5;

// The name hosts that recolour symbolic icons look the mark up by (installed with the program).
constexpr const char* kSymbolicName = "app.orvixel.Orvixel-symbolic";

// `coverage` (only its alpha counts) as light shapes ringed by the dark rim.
QImage rimmed(const QImage& coverage, qreal dpr) {
  QImage mask = coverage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  mask.setDevicePixelRatio(1);  // the rim is laid out in device pixels
  QImage fill = mask, rim = mask;
  for (auto [image, color] : {std::pair{&fill, kFill}, std::pair{&rim, kRim}}) {
    QPainter tint(image);
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(image->rect(), color);
  }
  QImage out(mask.size(), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter painter(&out);
  // The rim is the shape grown by a disc: copies at every whole-pixel offset inside it.
  const qreal radius = kRimWidth * dpr;
  const int reach = int(radius);
  for (int dx = -reach; dx <= reach; ++dx)
    for (int dy = -reach; dy <= reach; ++dy)
      if ((dx || dy) && dx * dx + dy * dy <= radius * radius) painter.drawImage(dx, dy, rim);
  painter.drawImage(QPointF(0, 0), fill);
  painter.end();
  out.setDevicePixelRatio(dpr);
  return out;
}

// A screen frame with a lens, as coverage: the mark used when the icon set has no menubar icon.
QImage drawnMark(int size, qreal dpr) {
  QImage image(QSize(size, size) * dpr, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.scale(dpr, dpr);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::black, 1.6));
  painter.drawRoundedRect(QRectF(2.5, 4, size - 5, size - 8), 3, 3);
  painter.setBrush(Qt::black);
  painter.drawEllipse(QPointF(size / 2.0, size / 2.0), 2.4, 2.4);
  return image;
}

// The menubar icon's shape, kept clear of the image's edges so the rim fits inside.
QImage markCoverage(qreal dpr) {
  if (!hasIcon(QStringLiteral("menubar"))) return drawnMark(kIconSize, dpr);
  const qreal inset = 1.5;
  QImage image(QSize(kIconSize, kIconSize) * dpr, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.drawPixmap(QPointF(inset, inset),
                     iconPixmap(QStringLiteral("menubar"), kIconSize - 2 * inset, Qt::black, dpr));
  return image;
}

QFont labelFont() {
  // Digits of one width keep the label from jumping while the time runs.
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(14);
  font.setBold(true);
  return font;
}

}  // namespace

QString elapsedText(double seconds) {
  const qint64 whole = seconds > 0 ? static_cast<qint64>(std::floor(seconds)) : 0;
  return QString::asprintf("%02lld:%02lld", whole / 60, whole % 60);
}

MenuBarLabelContent menuBarLabelContent(State state, double elapsed, bool showTime) {
  auto timed = [&](const QString& mark) {
    return showTime ? mark + QLatin1Char(' ') + elapsedText(elapsed) : mark;
  };
  switch (state) {
    case State::recording:
      return {false, timed(QStringLiteral("●")), QStringLiteral("Recording")};
    case State::paused:
      return {false, timed(QStringLiteral("❚❚")), QStringLiteral("Recording paused")};
    case State::saving:
      return {false, QStringLiteral("Saving…"), QStringLiteral("Saving…")};
    case State::idle:
    case State::choosing:
    case State::countdown:
      break;
  }
  return {true, QString(), QStringLiteral("Orvixel")};
}

const QIcon& menuBarIcon() {
  static const QIcon icon = [] {
    QIcon images;
    for (qreal dpr : {1.0, 2.0})
      images.addPixmap(QPixmap::fromImage(rimmed(markCoverage(dpr), dpr)));
    return themedIcon(QString::fromLatin1(kSymbolicName), images);
  }();
  return icon;
}

QImage renderMenuBarLabel(const MenuBarLabelContent& content, qreal dpr) {
  if (content.showsIcon) return menuBarIcon().pixmap(QSize(kIconSize, kIconSize), dpr).toImage();
  const QFont font = labelFont();
  const int width = QFontMetrics(font).horizontalAdvance(content.text) + 4;
  QImage coverage(QSize(width, kImageHeight) * dpr, QImage::Format_ARGB32_Premultiplied);
  coverage.setDevicePixelRatio(dpr);
  coverage.fill(Qt::transparent);
  QPainter painter(&coverage);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(QRectF(0, 0, width, kImageHeight), Qt::AlignCenter, content.text);
  painter.end();
  return rimmed(coverage, dpr);
}

MenuBarLabel::MenuBarLabel(shell::RecordingController& recording, StatusItem& tray,
                           std::function<void(const QString& id)> openWindow, QObject* parent)
    : QObject(parent), recording_(recording), tray_(tray) {
  if (openWindow) setSavedOpenWindowAction(std::move(openWindow));
  connect(&recording_, &shell::RecordingController::stateChanged, this, &MenuBarLabel::refresh);
  connect(&recording_, &shell::RecordingController::elapsedChanged, this, &MenuBarLabel::refresh);
  connect(&defaults(), &Defaults::changed, this, [this](const QString& changed) {
    if (changed == QLatin1String(key::recordMenuBarTime)) refresh();
  });
  refresh();
}

void MenuBarLabel::refresh() {
  const auto next =
      menuBarLabelContent(recording_.state(), recording_.elapsed(),
                          defaults().boolValue(QString::fromLatin1(key::recordMenuBarTime)));
  if (drawn_ && next == content_) return;  // the clock ticks faster than the label changes
  content_ = next;
  drawn_ = true;
  tray_.setIcon(QIcon(QPixmap::fromImage(renderMenuBarLabel(content_))));
  tray_.setToolTip(content_.showsIcon ? content_.accessibleLabel : content_.text);
}

}  // namespace orvixel
