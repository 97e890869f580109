/*
 * Shows the style options that suit the current tool and writes the user's choices back to the
 * model. Data runs in a loop: a handler edits the style through editStyle, and refresh copies the
 * model's tool and style into the widgets. The form is built once with all its rows, and refresh
 * only hides or shows them. Handlers listen to signals that come from user action alone, so
 * refreshing does not edit the style again.
 */
#include "Orvixel/editor-window/OptionsDropdown.h"

#include "Orvixel/core/Icon.h"
#include "Orvixel/editor-window/Dropdown.h"
#include "Orvixel/editor-window/Segmented.h"
#include "Orvixel/editor-window/StyleControls.h"
#include "Orvixel/editor/EditorModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

namespace orvixel {
namespace {

// The order must match both the entries of the Background box, which index this array, and the
// enum's numeric values, which refresh casts to an index. Reordering just one of them would show
// or store the wrong choice.
constexpr TextBackground kBackgrounds[] = {TextBackground::none, TextBackground::solid,
                                           TextBackground::label};
// Bound in the same way to the two segments and to the numeric values of BlurMode.
constexpr BlurMode kBlurModes[] = {BlurMode::secure, BlurMode::smooth};

QString blurExplanation(BlurMode mode) {
  if (mode == BlurMode::secure)
    return QStringLiteral("Averaged, randomized blocks that can't be reversed.");
  return QStringLiteral(
      "Smooth blur can sometimes be reversed. Use Secure for passwords, emails and other private "
      "text.");
}

// "Auto" (no colour of its own) is entry 0, then the palette in order; -1 for another colour.
int textColorIndex(const std::optional<Rgba>& color) {
  // The offset of one makes room for "Auto": the palette's third colour, at position 2, is entry
  // 3.
  if (!color) return 0;
  for (int i = 0; i < int(palette().size()); ++i)
    if (palette()[i].color == *color) return i + 1;
  // A combo box given -1 shows no entry, so a colour outside the palette is not passed off as one
  // of its own.
  return -1;
}

}  // namespace

OptionsDropdown::OptionsDropdown(EditorModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
  // Created before the dropdown that receives it. The call to makeForm in the dropdown's arguments
  // fills in the form's pointers, so refresh may run only after both.
  icon_ = new Icon(toolIconName(model.styleTool()), 16);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  dropdown_ = new Dropdown(QStringLiteral("Options"), icon_, makeForm(), this);
  layout->addWidget(dropdown_);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

  followStyle(model_, this, [this] { refresh(); });
  refresh();
}

QWidget* OptionsDropdown::makeForm() {
  auto* content = new QWidget;
  content->setFixedWidth(250);
  form_ = new QFormLayout(content);
  form_->setContentsMargins(0, 0, 0, 0);

  fill_ = new QCheckBox(QStringLiteral("Fill"), content);
  connect(fill_, &QCheckBox::clicked, this,
          [this](bool on) { editStyle(model_, [&](Style& style) { style.filled = on; }); });
  form_->addRow(fill_);

  background_ = new QComboBox(content);
  background_->addItems({QStringLiteral("None"), QStringLiteral("Solid"), QStringLiteral("Label")});
  connect(background_, &QComboBox::activated, this, [this](int index) {
    editStyle(model_, [&](Style& style) { style.textBackground = kBackgrounds[index]; });
  });
  form_->addRow(QStringLiteral("Background"), background_);

  textColor_ = new QComboBox(content);
  textColor_->addItem(QStringLiteral("Auto"));
  // Qualified because inside a member function plain `palette()` would find QWidget's colour
  // palette instead.
  for (const Swatch& swatch : orvixel::palette()) textColor_->addItem(paletteName(swatch.color));
  // Undoes the offset of textColorIndex: entry 0 clears the colour, and entry 3 picks the
  // palette's position 2.
  connect(textColor_, &QComboBox::activated, this, [this](int index) {
    editStyle(model_, [&](Style& style) {
      style.textColor =
          index == 0 ? std::nullopt : std::optional(orvixel::palette()[index - 1].color);
    });
  });
  form_->addRow(QStringLiteral("Text colour"), textColor_);

  blur_ = new Segmented(QStringLiteral("Blur"),
                        {QStringLiteral("Secure"), QStringLiteral("Smooth")}, content);
  connect(blur_, &Segmented::chosen, this, [this](int index) {
    editStyle(model_, [&](Style& style) { style.blurMode = kBlurModes[index]; });
  });
  form_->addRow(QStringLiteral("Blur"), blur_);
  blurNote_ = new QLabel(content);
  blurNote_->setWordWrap(true);
  QFont caption = blurNote_->font();
  caption.setPointSizeF(caption.pointSizeF() * 0.85);
  blurNote_->setFont(caption);
  blurNote_->setForegroundRole(QPalette::PlaceholderText);
  form_->addRow(blurNote_);
  return content;
}

void OptionsDropdown::refresh() {
  const Tool tool = model_.styleTool();
  showIfPlaced(*this, showsOptionsControl(model_));
  icon_->setName(toolIconName(tool));
  const Style style = model_.currentStyle();
  const bool shape = tool == Tool::rect || tool == Tool::ellipse;
  const bool text = tool == Tool::text;
  const bool blur = tool == Tool::blur;
  form_->setRowVisible(fill_, shape);
  form_->setRowVisible(background_, text);
  // A text colour can be chosen only while the text has a background, so picking None hides this
  // row at the next refresh.
  form_->setRowVisible(textColor_, text && style.textBackground != TextBackground::none);
  form_->setRowVisible(blur_, blur);
  form_->setRowVisible(blurNote_, blur);
  // Keeps the setters below silent until the method returns. The segmented control needs no
  // blocker, as its setCurrent does not emit `chosen`.
  const QSignalBlocker quietFill(fill_), quietBackground(background_), quietColor(textColor_);
  fill_->setChecked(style.filled);
  background_->setCurrentIndex(int(style.textBackground));
  textColor_->setCurrentIndex(textColorIndex(style.textColor));
  blur_->setCurrent(int(style.blurMode));
  blurNote_->setText(blurExplanation(style.blurMode));
  // Changing the visible rows changes the form's height, so the content is resized first and then
  // the popover, if it is open.
  dropdown_->content()->adjustSize();
  if (dropdown_->isOpen()) dropdown_->popover()->adjustSize();
}

}  // namespace orvixel
