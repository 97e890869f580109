#include "Orvixel/app/MenuBarLabel.h"

#include "Orvixel/core/Icon.h"
#include "Orvixel/core/Prefs.h"
#include "platform/defaults/Defaults.h"
#include "platform/ui/StatusItem.h"
#include "platform/ui/WindowPresenter.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <cmath>

namespace orvixel {
namespace {

using State = shell::RecordingController::State;
constexpr int kIconSize = 18;
constexpr int kImageHeight = 22;

QColor labelColor() {
  return QGuiApplication::palette().color(QPalette::WindowText);
}

// A screen frame with a lens: the mark used when the icon set has no menubar icon.
QPixmap drawnMark(int size, qreal dpr) {
  QPixmap pixmap(QSize(size, size) * dpr);
  pixmap.setDevicePixelRatio(dpr);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(labelColor(), 1.6));
  painter.drawRoundedRect(QRectF(2, 3.5, size - 4, size - 7), 3, 3);
  painter.setBrush(labelColor());
  painter.drawEllipse(QPointF(size / 2.0, size / 2.0), 2.6, 2.6);
  return pixmap;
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
    QIcon out;
    for (qreal dpr : {1.0, 2.0}) {
      QPixmap pixmap = hasIcon(QStringLiteral("menubar"))
                           ? iconPixmap(QStringLiteral("menubar"), kIconSize, labelColor(), dpr)
                           : drawnMark(kIconSize, dpr);
      out.addPixmap(pixmap);
    }
    return out;
  }();
  return icon;
}

QImage renderMenuBarLabel(const MenuBarLabelContent& content, qreal dpr) {
  if (content.showsIcon) return menuBarIcon().pixmap(QSize(kIconSize, kIconSize), dpr).toImage();
  const QFont font = labelFont();
  const int width = QFontMetrics(font).horizontalAdvance(content.text) + 4;
  QImage image(QSize(width, kImageHeight) * dpr, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(font);
  painter.setPen(labelColor());
  painter.drawText(QRectF(0, 0, width, kImageHeight), Qt::AlignCenter, content.text);
  return image;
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
