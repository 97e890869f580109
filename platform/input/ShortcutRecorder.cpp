/*
 * Runs a short recording session and writes its outcome to the shortcut facility. startRecording
 * suspends the global shortcuts and grabs the keyboard, keyPressEvent decides what each key means,
 * and stopRecording gives both back before store writes a result. The recording_ flag guards both
 * ends, so repeated starts and stops do nothing. The button texts are read from the facility each
 * time rather than kept here.
 */
#include "platform/input/ShortcutRecorder.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

namespace orvixel {
namespace {

// The US layout's shifted symbols and the keys they sit on.
int unshiftedKey(int key) {
  // The two strings run in parallel: '$' is at index 3 of the first and '4' at index 3 of the
  // second, so Key_Dollar becomes Key_4. A new symbol must go into both at the same place.
  static const QString shifted = QStringLiteral("!@#$%^&*()_+{}|:\"<>?~");
  static const QString plain = QStringLiteral("1234567890-=[]\\;',./`");
  // The bound keeps Qt's large codes for special keys from being squeezed into a 16-bit QChar;
  // they come back unchanged.
  const int index = key < 0x80 ? shifted.indexOf(QChar(key)) : -1;
  return index >= 0 ? plain.at(index).unicode() : key;
}

bool isModifierKey(int key) {
  switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
      return true;
    default:
      return false;
  }
}

}  // namespace

ShortcutRecorder::ShortcutRecorder(ShortcutName name, GlobalShortcuts& facility, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), facility_(facility) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  button_ = new QPushButton(this);
  button_->setMinimumWidth(150);
  clear_ = new QToolButton(this);
  clear_->setText(QStringLiteral("×"));
  clear_->setToolTip(tr("Clear"));
  layout->addWidget(button_);
  layout->addWidget(clear_);
  setFocusPolicy(Qt::StrongFocus);
  connect(button_, &QPushButton::clicked, this, &ShortcutRecorder::startRecording);
  connect(clear_, &QToolButton::clicked, this, [this] { store(std::nullopt); });
  // The combination can also change elsewhere, so the text follows the facility's signal, but only
  // for this recorder's own name.
  connect(&facility_, &GlobalShortcuts::combinationChanged, this, [this](const QString& changed) {
    if (changed == name_.name()) updateTexts();
  });
  updateTexts();
}

ShortcutRecorder::~ShortcutRecorder() {
  // A recorder destroyed while listening must still lift the suspension, so the facility has to
  // outlive it.
  if (recording_) facility_.setSuspended(false);
}

void ShortcutRecorder::startRecording() {
  if (recording_) return;
  recording_ = true;
  facility_.setSuspended(true);
  setFocus(Qt::OtherFocusReason);
  grabKeyboard();
  updateTexts();
}

void ShortcutRecorder::stopRecording() {
  if (!recording_) return;
  recording_ = false;
  releaseKeyboard();
  facility_.setSuspended(false);
  updateTexts();
}

std::optional<KeyCombination> ShortcutRecorder::combinationFromEvent(const QKeyEvent& event) {
  const int key = event.key();
  if (key == 0 || key == Qt::Key_unknown || isModifierKey(key)) return std::nullopt;
  const auto mods = event.modifiers() & KeyCombination::kModifierMask;
  const bool functionKey = key >= Qt::Key_F1 && key <= Qt::Key_F35;
  // Shift alone with a printable key is typing, not a shortcut.
  if (!functionKey && (mods & ~Qt::KeyboardModifiers(Qt::ShiftModifier)) == Qt::NoModifier)
    return std::nullopt;
  // Qt reports Shift+Tab as Key_Backtab. Ctrl+Shift+Tab is therefore recorded as Key_Tab with both
  // modifiers kept.
  return KeyCombination(unshiftedKey(key == Qt::Key_Backtab ? int(Qt::Key_Tab) : key), mods);
}

void ShortcutRecorder::keyPressEvent(QKeyEvent* event) {
  if (!recording_) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) {
      startRecording();
      return;
    }
    QWidget::keyPressEvent(event);
    return;
  }
  event->accept();
  const int key = event->key();
  // Only the bare keys cancel or clear; Ctrl+Backspace falls through and is recorded like other
  // combinations. A press that makes no shortcut leaves the session running.
  const bool bare = (event->modifiers() & KeyCombination::kModifierMask) == Qt::NoModifier;
  if (bare && key == Qt::Key_Escape) {
    stopRecording();
  } else if (bare && (key == Qt::Key_Backspace || key == Qt::Key_Delete)) {
    stopRecording();
    store(std::nullopt);
  } else if (auto combination = combinationFromEvent(*event)) {
    stopRecording();
    store(combination);
  }
}

void ShortcutRecorder::focusOutEvent(QFocusEvent* event) {
  // Losing the focus ends the session with nothing stored; otherwise the global shortcuts would
  // stay suspended.
  stopRecording();
  QWidget::focusOutEvent(event);
}

void ShortcutRecorder::store(const std::optional<KeyCombination>& combination) {
  facility_.setCombination(combination, name_);
  updateTexts();
  emit changed();
}

void ShortcutRecorder::updateTexts() {
  const auto current = facility_.combination(name_);
  if (recording_)
    button_->setText(tr("Press shortcut…"));
  else
    button_->setText(current ? current->displayText() : tr("Record Shortcut"));
  clear_->setVisible(current.has_value() && !recording_);
}

}  // namespace orvixel
