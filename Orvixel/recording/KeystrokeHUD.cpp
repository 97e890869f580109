#include "Orvixel/recording/KeystrokeHUD.h"

#include "Orvixel/recording/ClearGround.h"

#include "Orvixel/core/Prefs.h"
#include "platform/defaults/Defaults.h"
#include "platform/geometry/ScreenInfo.h"
#include "platform/permissions/Permissions.h"
#include "platform/session/ScreenLock.h"
#include "platform/ui/FloatingPanel.h"

#include <QKeySequence>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QVariantAnimation>

namespace orvixel {
namespace {

constexpr double kFontPoints = 26;
constexpr double kPadX = 18, kPadY = 8, kRadius = 12;
constexpr int kSettleMs = 700;  // longer than a click's ring lives

QString specialKeyText(Qt::Key key) {
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return QStringLiteral("↩");
    case Qt::Key_Tab:
      return QStringLiteral("⇥");
    case Qt::Key_Backspace:
      return QStringLiteral("⌫");
    case Qt::Key_Delete:
      return QStringLiteral("⌦");
    case Qt::Key_Escape:
      return QStringLiteral("esc");
    case Qt::Key_Space:
      return QStringLiteral("Space");
    case Qt::Key_Left:
      return QStringLiteral("←");
    case Qt::Key_Right:
      return QStringLiteral("→");
    case Qt::Key_Down:
      return QStringLiteral("↓");
    case Qt::Key_Up:
      return QStringLiteral("↑");
    case Qt::Key_Home:
      return QStringLiteral("↖");
    case Qt::Key_End:
      return QStringLiteral("↘");
    case Qt::Key_PageUp:
      return QStringLiteral("⇞");
    case Qt::Key_PageDown:
      return QStringLiteral("⇟");
    default:
      return {};
  }
}

// The modifiers as the desktop writes them before a key ("Ctrl+Shift+").
QString modifierPrefix(Qt::KeyboardModifiers modifiers) {
  modifiers &= Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier;
  if (!modifiers) return {};
  const QString whole =
      QKeySequence(QKeyCombination(modifiers, Qt::Key_A)).toString(QKeySequence::NativeText);
  return whole.left(whole.size() - 1);
}

// The last `count` characters as the user sees them (a symbol made of several code points is one).
QString lastCharacters(const QString& text, int count) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  finder.toEnd();
  for (int i = 0; i < count; ++i)
    if (finder.toPreviousBoundary() <= 0) return text;
  return text.mid(finder.position());
}

QFont labelFont() {
  QFont font;
  font.setPixelSize(int(kFontPoints * 96 / 72 * 0.75 + 0.5));  // 26 points of the panel
  font.setWeight(QFont::DemiBold);
  return font;
}

// The label in the middle of the panel. With a compositing manager it fades in and out; without
// one the panel is cut to the label's outline and shown only while the label is.
//
// A compositing manager may drop a window's updates while it is busy and keep showing the window
// as it last took it until the window changes again: mutter does so while it draws its first
// frames of the screen-sized ring panel, so a key pressed during a click's ring stayed on screen
// (and in the movie) as the first faint step of its fade. The label is therefore drawn once more
// when it has not changed for longer than a ring lives, so the screen ends up with its last state.
class KeysView : public QWidget {
 public:
  KeysView(KeysModel& model, FloatingPanel* panel)
      : QWidget(panel),
        model_(model),
        panel_(panel),
        composited_(FloatingPanel::compositorRunning()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    fade_.setDuration(150);
    fade_.setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      opacity_ = v.toDouble();
      redraw();
    });
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    QObject::connect(&settle_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    // The last text stays drawn while the label fades out.
    QObject::connect(&model, &KeysModel::textChanged, this, [this](const QString& text) {
      if (!text.isEmpty()) shown_ = text;
      refresh();
    });
    QObject::connect(&model, &KeysModel::visibleChanged, this, [this](bool visible) {
      if (!composited_) return refresh();
      fade_.stop();
      fade_.setStartValue(opacity_);
      fade_.setEndValue(visible ? 1.0 : 0.0);
      fade_.start();
    });
  }

  // The label's rounded rectangle in view coordinates.
  QRectF labelRect() const {
    const QFontMetricsF metrics(labelFont());
    const QSizeF size(metrics.horizontalAdvance(shown_) + 2 * kPadX, metrics.height() + 2 * kPadY);
    // The panel's size: the view takes it once laid out, and the outline is needed before.
    const QSizeF panel = panel_->size();
    return QRectF(QPointF(panel.width() - size.width(), panel.height() - size.height()) / 2, size);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    clearGround(p, rect());
    const bool composited = composited_;
    if (shown_.isEmpty() || (!composited && !model_.visible())) return;
    p.setOpacity(composited ? opacity_ : 1);
    const QRectF label = labelRect();
    p.setPen(Qt::NoPen);
    p.setBrush(composited ? QColor(0, 0, 0, int(0.72 * 255)) : QColor(28, 28, 28));
    p.drawRoundedRect(label, kRadius, kRadius);
    p.setFont(labelFont());
    p.setPen(Qt::white);
    p.drawText(label, Qt::AlignCenter, shown_);
  }

 private:
  void refresh() {
    if (!composited_) {
      if (model_.visible() && !shown_.isEmpty()) {
        QPainterPath outline;
        outline.addRoundedRect(labelRect(), kRadius, kRadius);
        // After showing: the panel puts its own outline back when it is shown.
        panel_->orderFront();
        panel_->setMask(QRegion(outline.toFillPolygon().toPolygon()));
      } else {
        panel_->orderOut();
      }
    }
    redraw();
  }

  void redraw() {
    update();
    if (composited_) settle_.start();
  }

  KeysModel& model_;
  FloatingPanel* panel_;
  const bool composited_;  // asked once: the answer is an X round trip
  QVariantAnimation fade_;
  QTimer settle_;  // draws the last state once more
  double opacity_ = 0;
  QString shown_;
};

}  // namespace

void KeysModel::setText(const QString& text) {
  if (text_ == text) return;
  text_ = text;
  emit textChanged(text_);
}

void KeysModel::setVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  emit visibleChanged(visible_);
}

void KeysModel::setLastWasShortcut(bool shortcut) {
  lastWasShortcut_ = shortcut;
}

QRectF KeystrokeHUD::frameFor(const QRectF& recorded) {
  return {recorded.center().x() - 300, recorded.y() + 28, 600, 64};
}

std::unique_ptr<KeystrokeHUD> KeystrokeHUD::make(const QRectF& recorded) {
  return make(recorded, Sources());
}

std::unique_ptr<KeystrokeHUD> KeystrokeHUD::make(const QRectF& recorded, Sources sources) {
  if (!permissions().preflight(Permission::Accessibility)) return nullptr;
  std::unique_ptr<KeystrokeHUD> hud(new KeystrokeHUD(recorded, sources.lock));
  if (!sources.lock) {
    hud->ownLock_ = std::make_unique<SessionScreenLock>();
    hud->lock_ = hud->ownLock_.get();
  }
  if (!sources.monitor)
    sources.monitor = [](KeyMonitor::Handler handler) {
      return makeKeyMonitor(std::move(handler));
    };
  KeystrokeHUD* self = hud.get();
  hud->monitor_ = sources.monitor([self](const KeyPress& press) { self->onKey(press); });
  if (!hud->monitor_) return nullptr;
  return hud;
}

KeystrokeHUD::KeystrokeHUD(const QRectF& recorded, ScreenLock* lock)
    : panel_(std::make_unique<FloatingPanel>(PanelLevel::AboveOverlay)), lock_(lock) {
  shortcutsOnly_ = defaults().boolValue(QString::fromLatin1(key::keysShortcutsOnly));
  panel_->setClickThrough(true);
  panel_->setContent(new KeysView(model_, panel_.get()));
  panel_->setGeometry(toQt(frameFor(recorded)).toAlignedRect());
  // The window exists from the start, so the recorder can keep it in the picture.
  panel_->winId();
  if (FloatingPanel::compositorRunning()) panel_->orderFront();
  hide_.setSingleShot(true);
  hide_.setTimerType(Qt::PreciseTimer);
  hide_.setInterval(kHideMs);
  connect(&hide_, &QTimer::timeout, this, &KeystrokeHUD::hide);
}

KeystrokeHUD::~KeystrokeHUD() {
  monitor_.reset();
  panel_->orderOut();
}

std::optional<KeyLabel> KeystrokeHUD::keyLabel(const KeyPress& press) {
  const QString special = specialKeyText(press.key);
  const QString key = special.isEmpty() ? press.text.toUpper() : special;
  if (key.isEmpty()) return std::nullopt;
  const Qt::KeyboardModifiers m = press.modifiers;
  const bool chord = m & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  return KeyLabel{modifierPrefix(m), key, chord || !special.isEmpty()};
}

void KeystrokeHUD::onKey(const KeyPress& press) {
  std::optional<KeyLabel> label = keyLabel(press);
  if (!label) return;
  if (!label->shortcut && shortcutsOnly_) return;
  // A lock screen still passes raw keys to us: nothing is shown until the session says it is
  // not locked.
  lock_->query(this, [this, label = std::move(label)](bool locked) {
    if (!locked) showKeystroke(label);
  });
}

void KeystrokeHUD::showKeystroke(const std::optional<KeyLabel>& label) {
  if (!label) return;
  if (label->shortcut) {
    model_.setText(label->text());
  } else if (shortcutsOnly_) {
    return;
  } else if (!model_.text().isEmpty() && !model_.lastWasShortcut()) {
    model_.setText(
        lastCharacters(model_.text() + label->prefix + label->key.toLower(), kMaxCharacters));
  } else {
    model_.setText(label->text());
  }
  model_.setLastWasShortcut(label->shortcut);
  model_.setVisible(true);
  hide_.start();
}

void KeystrokeHUD::hide() {
  model_.setVisible(false);
  model_.setText(QString());
}

}  // namespace orvixel
