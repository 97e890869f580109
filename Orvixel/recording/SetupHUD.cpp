/*
 * Builds the panel from two hand-painted cards and keeps its controls in step with one
 * RecordingSetupModel. Clicks, typed sizes and menu choices call the model, and the model's change
 * signals lead back to refresh, which rereads the state into the widgets. Click handlers therefore
 * leave the drawn state alone. The menus are filled just before they open, so their check marks
 * show the model at that moment. Both cards must exist before the first refresh, because it uses
 * the controls without checking for null.
 */
#include "Orvixel/recording/SetupHUD.h"

#include "Orvixel/core/Icon.h"
#include "Orvixel/recording/RecordingSetupModel.h"
#include "platform/geometry/ScreenInfo.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace orvixel {
namespace {

// The dark scheme's colours, whatever the desktop's appearance.
const QColor kPrimary = QColor::fromRgbF(1, 1, 1, 0.92);
const QColor kSecondary = QColor::fromRgbF(1, 1, 1, 0.55);
const QColor kAccent = QColor(10, 132, 255);
const QColor kRed = QColor(255, 69, 58);

constexpr int kWidth = 330;

QFont fontOf(int pixelSize, QFont::Weight weight = QFont::Normal) {
  QFont font;
  font.setPixelSize(pixelSize);
  font.setWeight(weight);
  return font;
}

// The line is a bare child widget that Qt fills with the palette's Window colour. A vertical line
// spans the 44 of the top row; a horizontal one fixes its height alone, so the layout sets its
// length.
QWidget* divider(bool vertical, QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setAutoFillBackground(true);
  QPalette palette = line->palette();
  palette.setColor(QPalette::Window, QColor::fromRgbF(1, 1, 1, 0.08));
  line->setPalette(palette);
  if (vertical)
    line->setFixedSize(1, 44);
  else
    line->setFixedHeight(1);
  return line;
}

// A flat button that opens its menu at once, without the menu arrow.
const QString kFlatButton = QStringLiteral(
    "QToolButton { border: none; background: transparent; }"
    "QToolButton::menu-indicator { image: none; width: 0; }");

// The colour is part of the rendered pixmap, so a change of state needs a new icon. The button's
// pixel ratio is read again on each call.
void setIconOf(QToolButton* button, const QString& name, qreal size, const QColor& color) {
  button->setIcon(QIcon(iconPixmap(name, size, color, button->devicePixelRatioF())));
  button->setIconSize(QSize(int(size), int(size)));
}

QToolButton* squareButton(const QString& icon, qreal size, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setAutoRaise(true);
  button->setFixedSize(44, 44);
  // Without a focus policy a click does not take the keyboard focus from a size field.
  button->setFocusPolicy(Qt::NoFocus);
  button->setStyleSheet(
      QStringLiteral("QToolButton { border: none; background: transparent; }"
                     "QToolButton::menu-indicator { image: none; width: 0; }"));
  setIconOf(button, icon, size, kPrimary);
  return button;
}

// A card of the panel: a dark rounded background with a faint edge. Presses that no control
// takes move the whole panel by the pointer's travel in global points.
class HUDCard : public QWidget {
 public:
  HUDCard(RecordingSetupModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setCursor(Qt::OpenHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.10), 1));
    p.setBrush(QColor::fromRgbF(0.11, 0.11, 0.11, 0.94));
    // Half a point of inset puts the 1-point pen wholly inside the widget: the left edge covers 0
    // to 1 instead of -0.5 to 0.5, where half would be clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    // The position is global because the card moves with the panel; a position relative to the
    // card would shift under a still pointer. A set last_ also marks that a drag is under way.
    last_ = mouseLocation();
    setCursor(Qt::ClosedHandCursor);
  }
  void mouseMoveEvent(QMouseEvent*) override {
    if (!last_) return;
    const QPointF now = mouseLocation();
    // Each event hands over the travel since the previous one: from (100, 100) to (104, 98) gives
    // (4, -2). Storing the new position afterwards keeps the steps adding up to the whole travel.
    // With no moveHUD set, the drag has no effect.
    if (model_.moveHUD) model_.moveHUD(QSizeF(now.x() - last_->x(), now.y() - last_->y()));
    last_ = now;
  }
  void mouseReleaseEvent(QMouseEvent*) override {
    last_.reset();
    setCursor(Qt::OpenHandCursor);
  }

 private:
  RecordingSetupModel& model_;
  std::optional<QPointF> last_;
};

}  // namespace

// ---- SizeField ----------------------------------------------------------------------------------

SizeField::SizeField(std::function<void(double)> set, QWidget* parent)
    : QLineEdit(parent), set_(std::move(set)) {
  setFixedSize(48, 24);
  setAlignment(Qt::AlignCenter);
  setFrame(false);
  setFont(fontOf(13, QFont::Medium));
  setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: white; }"));
  showValue();
}

void SizeField::setValue(double value) {
  // The value is stored even while the typed text stays, so that showValue has the latest size
  // once the focus goes.
  value_ = value;
  if (!hasFocus()) showValue();
}

void SizeField::showValue() {
  // Fractions are cut, not rounded: 719.9 shows as 719. The integer also keeps QString from
  // choosing an exponent form for a large number.
  setText(QString::number(int64_t(std::trunc(value_))));
}

void SizeField::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  // The field's own Return: it submits the entry and never reaches the setup's Return.
  event->accept();
  // The size is submitted while the field still has the focus, so a setValue that arrives during
  // the call changes value_ but not the text. The later showValue then replaces the entry with the
  // stored size. An entry that parseSize rejects skips set_ and ends with the old size.
  if (const std::optional<double> size = RecordingSetupModel::parseSize(text())) set_(*size);
  clearFocus();
  showValue();
}

void SizeField::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  showValue();
}

// The rounded background is drawn first and shows through because the style sheet makes the line
// edit's own background transparent. The inner block ends this painter before the base class opens
// its own, as a widget takes one active painter at a time.
void SizeField::paintEvent(QPaintEvent* event) {
  {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(1, 1, 1, hasFocus() ? 0.14 : 0.06));
    p.drawRoundedRect(QRectF(rect()), 6, 6);
  }
  QLineEdit::paintEvent(event);
}

// ---- HUDToggle ----------------------------------------------------------------------------------

HUDToggle::HUDToggle(const QString& icon, const QString& help, QWidget* parent)
    : QAbstractButton(parent), icon_(icon), help_(help) {
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setAccessibleName(help_);
  // on_ is false already; this call is for the tooltip and the accessible description that setOn
  // writes.
  setOn(false);
}

// The button is not checkable, so a click leaves on_ as it is until refresh passes in the model's
// value. The tooltip joins help and state, as in "Show clicks: on".
void HUDToggle::setOn(bool on) {
  on_ = on;
  setToolTip(help_ + QStringLiteral(": ") + (on_ ? QStringLiteral("on") : QStringLiteral("off")));
  setAccessibleDescription(on_ ? QStringLiteral("On") : QStringLiteral("Off"));
  update();
}

void HUDToggle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF cell(rect());
  if (on_) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(1, 1, 1, 0.10));
    p.drawRoundedRect(cell.adjusted(3, 3, -3, -3), 8, 8);
  }
  // Icon of 18 over a 3-point bar, 4 points apart, centred in the cell.
  const double top = cell.center().y() - (18 + 4 + 3) / 2.0;
  // In a cell 52 high the centre is 26 and top is 13.5. The bar then runs from 35.5 to 38.5,
  // leaving 13.5 below it. Its space is counted even when off, so the icon does not jump when the
  // option changes.
  const QPixmap pixmap = iconPixmap(icon_, 18, on_ ? kPrimary : kSecondary, devicePixelRatioF());
  p.drawPixmap(QPointF(cell.center().x() - 9, top), pixmap);
  if (on_) {
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawRoundedRect(QRectF(cell.center().x() - 6, top + 22, 12, 3), 1.5, 1.5);
  }
}

void HUDToggle::contextMenuEvent(QContextMenuEvent* event) {
  if (!contextMenu) return;
  // The menu can live on the stack because exec returns only after it has closed.
  QMenu menu(this);
  contextMenu(menu);
  menu.exec(event->globalPos());
}

// ---- ActionRow ----------------------------------------------------------------------------------

ActionRow::ActionRow(const QString& icon, const QString& title, const QString& keys, bool primary,
                     QWidget* parent)
    : QAbstractButton(parent), icon_(icon), keys_(keys), primary_(primary) {
  // The title is kept as the button's own text, which paintEvent draws and accessibility tools can
  // read as its name.
  setText(title);
  setFocusPolicy(Qt::NoFocus);
  setFixedHeight(40);
  setAttribute(Qt::WA_Hover);
}

void ActionRow::enterEvent(QEnterEvent* event) {
  hover_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void ActionRow::leaveEvent(QEvent* event) {
  hover_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void ActionRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF row(rect());
  if (hover_) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(1, 1, 1, 0.10));
    p.drawRoundedRect(row.adjusted(3, 3, -3, -3), 9, 9);
  }
  const double middle = row.center().y();
  p.drawPixmap(QPointF(14, middle - 9),
               iconPixmap(icon_, 18, primary_ ? kRed : kPrimary, devicePixelRatioF()));
  p.setPen(kPrimary);
  p.setFont(fontOf(14, QFont::DemiBold));
  // The title starts at 42: a margin of 14, the icon's 18 and a gap of 10. Its rectangle overlaps
  // the one for the keys; the opposite alignments keep the two texts apart, with the keys ending
  // 14 before the right edge.
  p.drawText(QRectF(14 + 18 + 10, 0, row.width() - 42, row.height()),
             Qt::AlignVCenter | Qt::AlignLeft, text());
  p.setPen(kSecondary);
  p.setFont(fontOf(12));
  p.drawText(QRectF(0, 0, row.width() - 14, row.height()), Qt::AlignVCenter | Qt::AlignRight,
             keys_);
}

// ---- SetupHUD -----------------------------------------------------------------------------------

SetupHUD::SetupHUD(RecordingSetupModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  // Child widgets inherit these light text colours, which keeps them readable on the dark cards
  // under a light desktop theme.
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, kPrimary);
  palette.setColor(QPalette::Text, kPrimary);
  palette.setColor(QPalette::ButtonText, kPrimary);
  setPalette(palette);
  setFixedWidth(kWidth);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addWidget(makeUpperCard());
  layout->addWidget(makeLowerCard());
  // The braced list deduces a single element type, so a signal belongs in it only if its parameter
  // list matches the others. Signals of another type need a connect of their own; refresh takes no
  // arguments and so fits them too.
  for (auto signal : {&RecordingSetupModel::micChanged, &RecordingSetupModel::systemAudioChanged,
                      &RecordingSetupModel::cameraOnChanged, &RecordingSetupModel::clicksChanged,
                      &RecordingSetupModel::keysChanged, &RecordingSetupModel::cursorChanged,
                      &RecordingSetupModel::max1080pChanged})
    connect(&model_, signal, this, &SetupHUD::refresh);
  connect(&model_, &RecordingSetupModel::rectChanged, this, &SetupHUD::refresh);
  connect(&model_, &RecordingSetupModel::ratioChanged, this, &SetupHUD::refresh);
  connect(&model_, &RecordingSetupModel::fpsChanged, this, &SetupHUD::refresh);
  // The controls are filled in first so that adjustSize measures them with their real contents.
  refresh();
  adjustSize();
}

QList<QRect> SetupHUD::cardRects() const {
  QList<QRect> rects;
  // The cards are direct children of the panel, so their geometry is already in its coordinates.
  // The upper card comes first, as it is built first.
  for (const QWidget* card : cards_) rects << card->geometry();
  return rects;
}

// The card is recorded for cardRects but not yet placed: the constructor adds it to the panel's
// layout. Callers get the card back as the parentWidget of the returned layout.
QVBoxLayout* SetupHUD::addCard() {
  auto* card = new HUDCard(model_, this);
  cards_ << card;
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
}

QWidget* SetupHUD::makeUpperCard() {
  QVBoxLayout* layout = addCard();
  QWidget* card = layout->parentWidget();
  // The row is created as a child of the panel, and adding it to this layout moves it under the
  // card. Presses that the row ignores can then travel up to HUDCard and start a drag.
  layout->addWidget(makeTopRow());
  layout->addWidget(divider(false, card));
  layout->addWidget(makeToggleRow());
  summary_ = new QLabel(card);
  summary_->setFont(fontOf(11));
  summary_->setAlignment(Qt::AlignCenter);
  // Presses on the summary pass through to the card, so the panel can be dragged by this text as
  // well.
  summary_->setAttribute(Qt::WA_TransparentForMouseEvents);
  QPalette secondary = summary_->palette();
  secondary.setColor(QPalette::WindowText, kSecondary);
  summary_->setPalette(secondary);
  layout->addWidget(summary_);
  layout->addSpacing(8);
  return card;
}

QWidget* SetupHUD::makeTopRow() {
  auto* row = new QWidget(this);
  row->setFixedHeight(44);
  row->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  options_ = squareButton(QStringLiteral("sliders"), 17, row);
  options_->setToolTip(QStringLiteral("Options"));
  options_->setPopupMode(QToolButton::InstantPopup);
  auto* optionsMenu = new QMenu(options_);
  // Filling at this point brings in the current settings and device lists. Without the clear, a
  // second opening would add the entries again.
  connect(optionsMenu, &QMenu::aboutToShow, this, [this, optionsMenu] {
    optionsMenu->clear();
    fillOptionsMenu(*optionsMenu);
  });
  options_->setMenu(optionsMenu);
  layout->addWidget(options_);
  layout->addWidget(divider(true, row));

  auto* sizes = new QWidget(row);
  auto* sizesLayout = new QHBoxLayout(sizes);
  sizesLayout->setContentsMargins(0, 0, 0, 0);
  sizesLayout->setSpacing(6);
  sizesLayout->addStretch();
  // Each field submits its own side and passes nullopt for the other: 640 typed as the width
  // becomes (640, nullopt).
  width_ = new SizeField([this](double w) { model_.setSetupSize(w, std::nullopt); }, sizes);
  height_ = new SizeField([this](double h) { model_.setSetupSize(std::nullopt, h); }, sizes);
  auto* times = new QLabel(QStringLiteral("×"), sizes);
  QPalette secondary = times->palette();
  secondary.setColor(QPalette::WindowText, kSecondary);
  times->setPalette(secondary);
  aspect_ = new QToolButton(sizes);
  aspect_->setAutoRaise(true);
  aspect_->setFocusPolicy(Qt::NoFocus);
  aspect_->setPopupMode(QToolButton::InstantPopup);
  aspect_->setStyleSheet(
      QStringLiteral("QToolButton { border: none; background: transparent; }"
                     "QToolButton::menu-indicator { image: none; width: 0; }"));
  auto* aspectMenu = new QMenu(aspect_);
  connect(aspectMenu, &QMenu::aboutToShow, this, [this, aspectMenu] {
    aspectMenu->clear();
    fillAspectMenu(*aspectMenu);
  });
  aspect_->setMenu(aspectMenu);
  // The element type is spelled out because these pointers have different classes and no common
  // type would be deduced. The list order is the order from left to right.
  for (QWidget* w : std::initializer_list<QWidget*>{width_, times, height_, aspect_})
    sizesLayout->addWidget(w);
  sizesLayout->addStretch();
  // Stretch 1 gives this group the width left by the two 44-point buttons and two 1-point
  // dividers, 240 of 330. The stretches at both ends centre the fields in it.
  layout->addWidget(sizes, 1);
  layout->addWidget(divider(true, row));

  whole_ = squareButton(QStringLiteral("fullscreen"), 17, row);
  connect(whole_, &QToolButton::clicked, this, [this] { model_.toggleWholeScreen(); });
  layout->addWidget(whole_);
  return row;
}

QWidget* SetupHUD::makeToggleRow() {
  auto* row = new QWidget(this);
  row->setFixedHeight(52);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(6, 0, 6, 0);
  layout->setSpacing(2);
  using Model = RecordingSetupModel;
  struct Entry {
    const char* icon;
    const char* help;
    void (*flip)(Model&);
  };
  // The order matters outside this table: refresh matches its states to the toggles by index, and
  // indexes 0 and 2 receive the device pickers below. An entry that is added or moved needs the
  // same change there. The lambdas capture nothing, so they convert to plain function pointers.
  static constexpr Entry entries[] = {
      {"mic", "Microphone", [](Model& m) { m.setMic(!m.mic()); }},
      {"speaker", "Computer audio", [](Model& m) { m.setSystemAudio(!m.systemAudio()); }},
      {"webcam", "Camera bubble: drag it anywhere, right-click for size and shape",
       [](Model& m) { m.setCameraOn(!m.cameraOn()); }},
      {"clicks", "Show clicks", [](Model& m) { m.setClicks(!m.clicks()); }},
      {"keys", "Show keystrokes", [](Model& m) { m.setKeys(!m.keys()); }},
      {"cursor", "Show the pointer", [](Model& m) { m.setCursor(!m.cursor()); }},
  };
  for (const Entry& e : entries) {
    auto* toggle = new HUDToggle(QString::fromLatin1(e.icon), QString::fromUtf8(e.help), row);
    // The new state is the opposite of the model's current value, not of what the toggle shows.
    connect(toggle, &HUDToggle::clicked, this, [this, flip = e.flip] { flip(model_); });
    toggles_ << toggle;
    layout->addWidget(toggle, 1);
  }
  toggles_[0]->contextMenu = [this](QMenu& menu) { fillMicrophonePicker(menu); };
  toggles_[2]->contextMenu = [this](QMenu& menu) { fillCameraPicker(menu); };
  return row;
}

QWidget* SetupHUD::makeLowerCard() {
  QVBoxLayout* layout = addCard();
  QWidget* card = layout->parentWidget();
  gif_ = new ActionRow(QStringLiteral("gif"), QStringLiteral("Record GIF"), QStringLiteral("Alt ↩"),
                       false, card);
  // The argument of answer tells the two rows apart: true for the GIF, false for the video.
  connect(gif_, &ActionRow::clicked, this, [this] { model_.answer(true); });
  video_ = new ActionRow(QStringLiteral("record"), QStringLiteral("Record Video"),
                         QStringLiteral("↩"), true, card);
  connect(video_, &ActionRow::clicked, this, [this] { model_.answer(false); });
  auto* inset = new QHBoxLayout;
  // The margins shorten the divider to 310 of the card's 330 points, while the rows keep the full
  // width.
  inset->setContentsMargins(10, 0, 10, 0);
  inset->addWidget(divider(false, card));
  layout->addWidget(gif_);
  layout->addLayout(inset);
  layout->addWidget(video_);
  return card;
}

// One slot serves all the connected signals and rereads everything, so it need not know what
// changed. It calls no setter of the model, which keeps an update from starting another.
void SetupHUD::refresh() {
  const QRectF r = model_.rect();
  width_->setValue(r.width());
  height_->setValue(r.height());
  const bool whole = model_.isWholeScreen();
  setIconOf(whole_, QStringLiteral("fullscreen"), 17, whole ? kAccent : kPrimary);
  whole_->setToolTip(whole ? QStringLiteral("Back to the area (Ctrl+F)")
                           : QStringLiteral("Whole screen (Ctrl+F)"));
  const bool locked = model_.ratio().has_value();
  setIconOf(aspect_, QStringLiteral("ratio"), 15, locked ? kAccent : kSecondary);
  aspect_->setToolTip(locked ? QStringLiteral("Aspect ratio locked")
                             : QStringLiteral("Aspect ratio and sizes"));
  // The order must be that of the entries in makeToggleRow. The loop runs to the number of
  // toggles, so this array must have at least as many values.
  const bool states[] = {model_.mic(),    model_.systemAudio(), model_.cameraOn(),
                         model_.clicks(), model_.keys(),        model_.cursor()};
  for (int i = 0; i < toggles_.size(); ++i) toggles_[i]->setOn(states[i]);
  summary_->setText(model_.recordingSummary());
}

// ---- Menus --------------------------------------------------------------------------------------

void SetupHUD::fillOptionsMenu(QMenu& menu) {
  QMenu* rate = menu.addMenu(QStringLiteral("Frame rate"));
  // An action group is exclusive by default, so one rate is checked at a time. If the model's rate
  // is neither 30 nor 60, both start unchecked.
  auto* rates = new QActionGroup(rate);
  for (const auto& [value, label] :
       {std::pair{30, "30 fps"}, std::pair{60, "60 fps (smoother, bigger)"}}) {
    QAction* item = rate->addAction(QString::fromLatin1(label));
    item->setCheckable(true);
    item->setChecked(model_.fps() == value);
    item->setActionGroup(rates);
    // The init-capture copies the value, as a plain capture of a structured binding is not allowed
    // in C++17.
    connect(item, &QAction::triggered, this, [this, value = value] { model_.setFps(value); });
  }
  QMenu* resolution = menu.addMenu(QStringLiteral("Resolution"));
  auto* resolutions = new QActionGroup(resolution);
  for (const auto& [value, label] :
       {std::pair{true, "Up to 1080p"}, std::pair{false, "Native (every pixel)"}}) {
    QAction* item = resolution->addAction(QString::fromLatin1(label));
    item->setCheckable(true);
    item->setChecked(model_.max1080p() == value);
    item->setActionGroup(resolutions);
    connect(item, &QAction::triggered, this, [this, value = value] { model_.setMax1080p(value); });
  }
  QAction* countdown = menu.addAction(QStringLiteral("3-2-1 countdown"));
  countdown->setCheckable(true);
  countdown->setChecked(model_.countdown());
  // A checkable action flips before it emits triggered, so the argument is the new state.
  connect(countdown, &QAction::triggered, this, [this](bool on) { model_.setCountdown(on); });
  menu.addSeparator();
  fillMicrophonePicker(*menu.addMenu(QStringLiteral("Microphone")));
  fillCameraPicker(*menu.addMenu(QStringLiteral("Camera")));
}

// Ratios are width over height, so 9 : 16 is 0.5625. The floating-point literals matter: 16 / 9 in
// integers would give 1. The presets below are in pixels, while the size fields work in points, so
// they go through applyPixelSize.
void SetupHUD::fillAspectMenu(QMenu& menu) {
  connect(menu.addAction(QStringLiteral("Free")), &QAction::triggered, this,
          [this] { model_.setRatio(std::nullopt); });
  menu.addSeparator();
  for (const auto& [label, ratio] :
       {std::pair{"16 : 9", 16.0 / 9}, std::pair{"4 : 3", 4.0 / 3}, std::pair{"1 : 1", 1.0},
        std::pair{"9 : 16 (vertical)", 0.5625}})
    connect(menu.addAction(QString::fromLatin1(label)), &QAction::triggered, this,
            [this, ratio = ratio] { model_.applyRatio(ratio); });
  menu.addSeparator();
  struct Preset {
    const char* label;
    double w, h;
  };
  // The lambda copies the preset because the list it comes from is gone when the loop ends, long
  // before a click.
  for (const Preset& preset :
       {Preset{"720p (1280 × 720 px)", 1280, 720}, Preset{"1080p (1920 × 1080 px)", 1920, 1080},
        Preset{"Square (1080 × 1080 px)", 1080, 1080},
        Preset{"Vertical (1080 × 1920 px)", 1080, 1920}})
    connect(menu.addAction(QString::fromUtf8(preset.label)), &QAction::triggered, this,
            [this, preset] { model_.applyPixelSize(preset.w, preset.h); });
}

void SetupHUD::fillPicker(QMenu& menu, const QList<SetupDevice>& devices, const QString& current,
                          std::function<void(const QString&)> choose) {
  menu.addSection(QStringLiteral("Device"));
  auto* group = new QActionGroup(&menu);
  // The system default is an ordinary first item, checked and chosen by the same code as a device.
  // If the current id matches no item, none is checked.
  QList<SetupDevice> items{{QString(), QStringLiteral("System default")}};
  items << devices;
  for (const SetupDevice& device : items) {
    QAction* item = menu.addAction(device.name);
    item->setCheckable(true);
    item->setChecked(device.id == current);
    item->setActionGroup(group);
    // Both captures are copies, since the item list and the parameter are gone by the time an item
    // is triggered.
    connect(item, &QAction::triggered, this, [choose, id = device.id] { choose(id); });
  }
}

// Serves the options menu's submenu and the right click on the first toggle, so both offer the
// same devices.
void SetupHUD::fillMicrophonePicker(QMenu& menu) {
  fillPicker(menu, model_.microphones(), model_.micID(),
             [this](const QString& id) { model_.setMicID(id); });
}

// The camera's counterpart, shared in the same way by the options menu and the third toggle.
void SetupHUD::fillCameraPicker(QMenu& menu) {
  fillPicker(menu, model_.cameras(), model_.cameraID(),
             [this](const QString& id) { model_.setCameraID(id); });
}

}  // namespace orvixel
