/*
 * Builds the floating tool bar of an inline run and keeps its controls in step with the model. The
 * constructor adds the groups from left to right, then subscribes to style changes and refreshes
 * once. Clicks change the tool or style in the model, or pass an answer to the act_ callback; undo
 * goes straight to the model's stack. After tool and style clicks, refresh reads everything back
 * from the model, so the buttons hold no state of their own. The exception is coloringText_, which
 * decides whether swatches edit the fill or the text colour.
 */
#include "Orvixel/editor/InlineBar.h"

#include "Orvixel/core/Icon.h"
#include "Orvixel/editor/EditorModel.h"
#include "Orvixel/editor/SizeStepper.h"
#include "Orvixel/editor/StyleEditing.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>

#include <array>

namespace orvixel {
namespace {

// The order here is the order of the buttons, and tools() exposes the same list.
constexpr std::array<Tool, 10> kBarTools = {
    Tool::select, Tool::arrow, Tool::line,      Tool::rect, Tool::ellipse,
    Tool::pencil, Tool::text,  Tool::highlight, Tool::blur, Tool::counter};

QColor accent(const QWidget* widget) {
  return widget->palette().color(QPalette::Highlight);
}

// The fixed size constraint makes the owner follow its layout, so a row shrinks when some of its
// controls are hidden.
QHBoxLayout* row(QWidget* owner, int spacing) {
  auto* layout = new QHBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  return layout;
}

}  // namespace

// ---- buttons ----

BarIconButton::BarIconButton(const QString& icon, const QString& label, QWidget* parent)
    : QAbstractButton(parent), icon_(icon) {
  setAccessibleName(label);
  // Taking no focus leaves the keyboard with the canvas or its text field while the bar is
  // clicked.
  setFocusPolicy(Qt::NoFocus);
  setFixedSize(sizeHint());
  setCursor(Qt::ArrowCursor);
}

void BarIconButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (isChecked()) {
    QColor fill = accent(this);
    fill.setAlphaF(0.25f);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(path, fill);
  }
  // A pressed button uses the Mid colour; otherwise the palette group shows whether it is enabled.
  const QColor ink = isDown() ? palette().color(QPalette::Mid)
                              : palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                                QPalette::WindowText);
  // The pixmap is requested for the screen's pixel ratio, so centring below uses its
  // device-independent size.
  const QPixmap pixmap = iconPixmap(icon_, 16, ink, devicePixelRatioF());
  if (pixmap.isNull()) return;
  const QSizeF size = pixmap.deviceIndependentSize();
  painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), pixmap);
}

BarSwatch::BarSwatch(const Rgba& color, const QString& name, QWidget* parent)
    : QAbstractButton(parent), color_(color) {
  setAccessibleName(name);
  setCheckable(true);
  setFocusPolicy(Qt::NoFocus);
  setFixedSize(sizeHint());
  setCursor(Qt::ArrowCursor);
}

void BarSwatch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF circle(3, 3, 14, 14);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color_.toColor());
  painter.drawEllipse(circle);
  // The border lies inside the circle.
  const double width = isChecked() ? 2 : 1;
  painter.setPen(QPen(isChecked() ? accent(this) : QColor(0, 0, 0, 64), width));
  painter.setBrush(Qt::NoBrush);
  // A pen straddles its path, so the path moves in by half the pen's width: a width of 2 draws on
  // a 12-point circle and stays within the 14-point one.
  painter.drawEllipse(circle.adjusted(width / 2, width / 2, -width / 2, -width / 2));
}

// ---- the bar ----

std::span<const Tool> InlineBar::tools() {
  return kBarTools;
}

InlineBar::InlineBar(EditorModel& model, Act act, QWidget* parent)
    : QWidget(parent), model_(model), act_(std::move(act)) {
  setAttribute(Qt::WA_TranslucentBackground);
  setCursor(Qt::ArrowCursor);
  setAccessibleName(QStringLiteral("Annotation tools"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(2);
  // The bar resizes itself as refresh shows and hides groups.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  addTools();
  layout->addWidget(separator());
  addSwatches();
  addSizeGroup();
  addTextGroup();
  layout->addWidget(separator());
  addActions();

  followStyle(model_, this, [this] { refresh(); });
  // refresh uses the widgets of all groups, so it can run only once they have been added.
  refresh();
}

// Starts as a child of the bar; adding it to a group's layout moves it to that group's widget, so
// it is hidden along with the group.
QWidget* InlineBar::separator() {
  // A divider 18 points high with 4 points on either side.
  auto* line = new QWidget(this);
  line->setFixedSize(9, 18);
  line->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* bar = new QWidget(line);
  bar->setGeometry(4, 0, 1, 18);
  bar->setAutoFillBackground(true);
  QPalette colors = bar->palette();
  colors.setColor(QPalette::Window, QColor(0, 0, 0, 56));
  bar->setPalette(colors);
  return line;
}

void InlineBar::addTools() {
  for (Tool tool : kBarTools) {
    const QString label =
        QStringLiteral("%1 (%2)").arg(toolLabel(tool), toolShortcut(tool).toUpper());
    auto* button = new BarIconButton(toolIconName(tool), label, this);
    button->setCheckable(true);
    connect(button, &QAbstractButton::clicked, this, [this, tool] {
      model_.setTool(tool);
      // Clicking the current tool unchecks its button, yet the model emits no toolChanged for it.
      // This refresh checks the button again.
      refresh();
    });
    layout()->addWidget(button);
    toolButtons_.emplace_back(tool, button);
  }
}

void InlineBar::addSwatches() {
  // The qualified name is needed because QWidget::palette would otherwise be found first.
  for (const Swatch& swatch : orvixel::palette()) {
    auto* button = new BarSwatch(swatch.color, QString::fromLatin1(swatch.name), this);
    const Rgba color = swatch.color;
    connect(button, &QAbstractButton::clicked, this, [this, color] {
      // Chosen at the click, since the selection and the text background may have changed since
      // the bar was built.
      if (editsTextColor())
        setStyleField([color](Style& s) { s.textColor = color; });
      else
        setStyleField([color](Style& s) { s.color = color; });
    });
    layout()->addWidget(button);
    swatches_.push_back(button);
  }
}

// Both steppers exist from the start, and refresh shows the one that suits the current tool, or
// hides the whole group.
void InlineBar::addSizeGroup() {
  sizeGroup_ = new QWidget(this);
  QHBoxLayout* group = row(sizeGroup_, 2);
  group->addWidget(separator());
  lineWidth_ = new SizeStepper(false, sizeGroup_);
  textSize_ = new SizeStepper(true, sizeGroup_);
  group->addWidget(lineWidth_);
  group->addWidget(textSize_);
  connect(lineWidth_, &SizeStepper::sizeChanged, this,
          [this](double size) { setStyleField([size](Style& s) { s.strokeWidth = size; }); });
  connect(textSize_, &SizeStepper::sizeChanged, this,
          [this](double size) { setStyleField([size](Style& s) { s.fontSize = size; }); });
  layout()->addWidget(sizeGroup_);
}

QAbstractButton* InlineBar::segment(QButtonGroup* group, const QString& title, int id,
                                    QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(title);
  button->setAccessibleName(title);
  button->setCheckable(true);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  button->setCursor(Qt::ArrowCursor);
  QFont small = button->font();
  small.setPixelSize(11);
  button->setFont(small);
  // The id is what idClicked reports and what refresh uses to find the button again.
  group->addButton(button, id);
  return button;
}

void InlineBar::addTextGroup() {
  textGroup_ = new QWidget(this);
  QHBoxLayout* group = row(textGroup_, 0);
  group->addWidget(separator());

  auto* background = new QWidget(textGroup_);
  background->setAccessibleName(QStringLiteral("Background"));
  QHBoxLayout* backgroundRow = row(background, 0);
  background_ = new QButtonGroup(background);
  background_->setExclusive(true);
  // The ids 0, 1 and 2 must equal the numeric values of TextBackground, because the click handler
  // casts the id to it and refresh casts back.
  backgroundRow->addWidget(segment(background_, QStringLiteral("None"), 0, background));
  backgroundRow->addWidget(segment(background_, QStringLiteral("Solid"), 1, background));
  backgroundRow->addWidget(segment(background_, QStringLiteral("Label"), 2, background));
  group->addWidget(background);
  // idClicked comes only from clicks, not from setChecked, so refresh can check a button without
  // writing the style again.
  connect(background_, &QButtonGroup::idClicked, this, [this](int id) {
    const auto value = static_cast<TextBackground>(id);
    setStyleField([value](Style& s) { s.textBackground = value; });
  });

  colorPicker_ = new QWidget(textGroup_);
  colorPicker_->setAccessibleName(QStringLiteral("Color"));
  QHBoxLayout* colorRow = row(colorPicker_, 0);
  colorRow->addSpacing(4);
  colorTarget_ = new QButtonGroup(colorPicker_);
  colorTarget_->setExclusive(true);
  colorRow->addWidget(segment(colorTarget_, QStringLiteral("Fill"), 0, colorPicker_));
  colorRow->addWidget(segment(colorTarget_, QStringLiteral("Text"), 1, colorPicker_));
  group->addWidget(colorPicker_);
  // Id 1 is the Text segment; Fill, with id 0, turns text colouring off.
  connect(colorTarget_, &QButtonGroup::idClicked, this,
          [this](int id) { setColoringText(id == 1); });
  layout()->addWidget(textGroup_);
}

void InlineBar::addActions() {
  struct Entry {
    const char* icon;
    const char* label;
    // Two levels of optional keep two cases apart: an empty outer value means undo, while a
    // present but empty InlineAnswer is a cancel passed to act_.
    std::optional<InlineAnswer> answer;  // none: undo
  };
  const Entry entries[] = {
      {"undo", "Undo (Ctrl+Z)", std::nullopt},
      {"annotate", "Open in editor (Ctrl+E)", InlineAnswer(InlineAction::editor)},
      {"upload", "Upload (Ctrl+U)", InlineAnswer(InlineAction::upload)},
      {"save", "Save (Ctrl+S)", InlineAnswer(InlineAction::save)},
      {"copy", "Copy (Ctrl+C)", InlineAnswer(InlineAction::copy)},
      {"close", "Cancel (Esc)", InlineAnswer(std::nullopt)},
  };
  for (const Entry& entry : entries) {
    auto* button =
        new BarIconButton(QString::fromLatin1(entry.icon), QString::fromUtf8(entry.label), this);
    const std::optional<InlineAnswer> answer = entry.answer;
    connect(button, &QAbstractButton::clicked, this, [this, answer] {
      if (!answer) {
        // Undo does not end the run, so act_ is not called.
        model_.undo().undo();
        return;
      }
      // The answer is captured by value, as the entries array is gone once this method returns.
      if (act_) act_(*answer);
    });
    layout()->addWidget(button);
  }
  auto* done = new QPushButton(QStringLiteral("Done"), this);
  done->setAccessibleName(QStringLiteral("Done (Return)"));
  done->setFocusPolicy(Qt::NoFocus);
  done->setCursor(Qt::ArrowCursor);
  // The prominent style: filled with the accent colour, at the small control size.
  const QColor fill = accent(this);
  done->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                     " border-radius: 5px; padding: 3px 9px; font-size: 11px; }"
                                     "QPushButton:pressed { background: %2; }")
                          .arg(fill.name(), fill.darker(120).name()));
  connect(done, &QPushButton::clicked, this, [this] {
    if (act_) act_(InlineAction::done);
  });
  // addSpacing belongs to the box layout and not to QLayout; the cast holds because the
  // constructor installed a QHBoxLayout.
  static_cast<QHBoxLayout*>(layout())->addSpacing(4);
  layout()->addWidget(done);
}

// coloringText_ keeps its value when another tool is chosen or the background is removed, but has
// no effect then. With a background of none, for example, the swatches edit the main colour even
// if Text was picked last.
bool InlineBar::editsTextColor() const {
  return coloringText_ && model_.styleTool() == Tool::text &&
         model_.currentStyle().textBackground != TextBackground::none;
}

void InlineBar::setColoringText(bool on) {
  if (coloringText_ == on) return;
  coloringText_ = on;
  // The swatch marks must move, since they now compare with the other colour of the style.
  refresh();
}

// Each control passes a function that alters one field, so the other fields keep their present
// values. The refresh also restores the check mark of a swatch that was clicked while already
// selected.
void InlineBar::setStyleField(const std::function<void(Style&)>& change) {
  editStyle(model_, change);
  ++styleTick_;
  refresh();
}

// Buttons follow the model's tool, but the size and text groups follow styleTool. With select
// active and an annotation selected, select stays checked while the groups suit that annotation.
void InlineBar::refresh() {
  const Tool current = model_.tool();
  for (const auto& [tool, button] : toolButtons_) button->setChecked(tool == current);

  const Style style = model_.currentStyle();
  const bool textColor = editsTextColor();
  for (BarSwatch* swatch : swatches_) {
    // A colour that matches no swatch leaves them all unchecked.
    const bool selected =
        textColor ? style.textColor == swatch->color() : style.color == swatch->color();
    swatch->setChecked(selected);
  }

  const Tool styleTool = model_.styleTool();
  const SizeField field = sizeField(styleTool);
  sizeGroup_->setVisible(field != SizeField::none);
  lineWidth_->setVisible(field == SizeField::strokeWidth);
  textSize_->setVisible(field == SizeField::fontSize);
  lineWidth_->setSize(style.strokeWidth);
  textSize_->setSize(style.fontSize);

  const bool text = styleTool == Tool::text;
  textGroup_->setVisible(text);
  // Checking one button unchecks the others in its exclusive group; an id without a button returns
  // null and changes nothing.
  if (QAbstractButton* b = background_->button(int(style.textBackground))) b->setChecked(true);
  // Without a background there is no fill to tell apart from the text, so the choice is hidden.
  colorPicker_->setVisible(text && style.textBackground != TextBackground::none);
  if (QAbstractButton* b = colorTarget_->button(coloringText_ ? 1 : 0)) b->setChecked(true);
  update();
}

QSize InlineBar::sizeHint() const {
  // Follows the layout, so the hint reflects the groups now visible.
  return layout()->sizeHint();
}

void InlineBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath plate;
  // The half-point inset keeps the one-point outline, centred on the path, inside the widget.
  plate.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  // A light translucent material: the window colour, slightly see-through.
  QColor material = palette().color(QPalette::Window);
  material.setAlphaF(0.94f);
  painter.fillPath(plate, material);
  painter.strokePath(plate, QPen(QColor(0, 0, 0, 38), 1));
}

}  // namespace orvixel
