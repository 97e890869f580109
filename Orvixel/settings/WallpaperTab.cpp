/*
 * Builds the rows that edit the wallpaper and window capture preferences, with the stored keys as
 * the single shared state. A control writes its key, and handlers registered through followKeys
 * read the keys back to set what is shown, enabled or visible; no handler passes values to another
 * control directly. The file name, the colour icon and an open colour panel are therefore
 * refreshed from the store, whichever control made the change. Handlers that set a control from
 * the store block its signals, or the refresh would be written back as a new choice.
 */
#include "Orvixel/settings/WallpaperTab.h"

#include "Orvixel/core/HexColor.h"
#include "Orvixel/core/Prefs.h"
#include "Orvixel/settings/Bindings.h"
#include "Orvixel/settings/ElidedLabel.h"
#include "platform/defaults/Defaults.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include <cmath>

namespace orvixel::settings {
namespace {

// The fallback must stay the same as the one given to the radio buttons in wallpaperRow, or with
// nothing stored the selected button and the visible controls would disagree.
QString mode() {
  return storedValue(key::wallpaperMode, QStringLiteral("desktop")).toString();
}

QIcon swatch(const QColor& color) {
  QPixmap pixmap(28, 14);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QColor(0, 0, 0, 60));
  painter.setBrush(color);
  // The half-pixel inset puts the one-pixel outline on whole pixels: centred on 0.5 and 27.5, it
  // covers exactly 0 to 28 across, so no edge is cut off or blurred.
  painter.drawRoundedRect(QRectF(0.5, 0.5, 27, 13), 3, 3);
  return QIcon(pixmap);
}

}  // namespace

QColor WallpaperTab::shownColor() {
  // There are two fallbacks: a missing key gives #D6DEE6, while text that is present but does not
  // parse gives gray. The result is therefore a usable colour in either case.
  const std::optional<QColor> stored =
      parseHexColor(storedValue(key::wallpaperColor, QStringLiteral("#D6DEE6")).toString());
  return stored ? *stored : QColor(Qt::gray);
}

WallpaperTab::WallpaperTab(const SettingsHooks& hooks, QWidget* parent)
    : Page(parent), hooks_(hooks) {
  addRow(
      makeHint(QStringLiteral("Here, you can choose a wallpaper which will be set if you hide "
                              "icons or take a screenshot/record a video.")));
  addRow(tr("Wallpaper:"), wallpaperRow());
  addRule();
  addRow(tr("Window screenshot:"),
         makeStack({boundButtons(key::windowBackground,
                                 {{tr("With wallpaper"), QStringLiteral("wallpaper")},
                                  {tr("Transparent"), QStringLiteral("transparent")}},
                                 QStringLiteral("transparent"), ButtonChoiceStyle::segmented),
                    makeHint(QStringLiteral("Hold Shift while taking a screenshot to get a "
                                            "transparent background."))},
                   8));
  addRow(tr("Padding:"), paddingRow());
  addRow(tr("Shadow:"),
         makeStack({boundToggle(tr("Capture window shadow"), key::windowShadow, true),
                    makeHint(QStringLiteral("Hold Alt while taking a screenshot to disable "
                                            "shadow."))},
                   4));
}

QWidget* WallpaperTab::wallpaperRow() {
  QWidget* choice = boundButtons(key::wallpaperMode,
                                 {{tr("Desktop wallpaper"), QStringLiteral("desktop")},
                                  {tr("Custom wallpaper"), QStringLiteral("custom")},
                                  {tr("Plain color"), QStringLiteral("color")}},
                                 QStringLiteral("desktop"), ButtonChoiceStyle::radio);
  QCheckBox* keep = boundToggle(tr("Don't change the wallpaper when switching workspaces"),
                                key::wallpaperKeepOnSpaces, false);
  QWidget* image = imageRow();
  QWidget* color = colorButton();
  // Exactly one mode matches at a time. The workspace option is only disabled outside "desktop",
  // so it stays in view, while the image row and colour button disappear unless their mode is
  // chosen. A stored value that matches none of the three leaves the option disabled and both
  // others hidden.
  followKeys(keep, {key::wallpaperMode}, [keep, image, color] {
    const QString shown = mode();
    keep->setEnabled(shown == QLatin1String("desktop"));
    image->setVisible(shown == QLatin1String("custom"));
    color->setVisible(shown == QLatin1String("color"));
  });
  return makeStack({choice, keep, image, color}, 10);
}

QWidget* WallpaperTab::imageRow() {
  auto* choose = new QPushButton(tr("Choose Image…"));
  choose->setObjectName(QStringLiteral("chooseImage"));
  connect(choose, &QPushButton::clicked, this, &WallpaperTab::chooseImage);
  auto* name = new ElidedLabel(320);
  name->setObjectName(QStringLiteral("wallpaperFileName"));
  // Only the file name is displayed, though the key holds the whole path. chooseImage relies on
  // this handler and does not touch the label itself.
  followKeys(name, {key::wallpaperPath}, [name] {
    const QString path = storedValue(key::wallpaperPath, QString()).toString();
    name->setFullText(path.isEmpty() ? tr("No image chosen") : QFileInfo(path).fileName());
  });
  QWidget* row = makeRow({choose, name});
  row->setObjectName(QStringLiteral("wallpaperImageRow"));
  return row;
}

QWidget* WallpaperTab::colorButton() {
  color_ = new QPushButton(tr("Color"));
  color_->setObjectName(QString::fromLatin1(key::wallpaperColor));
  color_->setIconSize(QSize(28, 14));
  connect(color_, &QPushButton::clicked, this, &WallpaperTab::openColorPanel);
  // Runs for colours picked in the panel as well as for changes from elsewhere. The panel does not
  // exist until the first press of the button, hence the null check.
  followKeys(color_, {key::wallpaperColor}, [this] {
    color_->setIcon(swatch(shownColor()));
    if (colorPanel_) {
      // Without the blocker, setting the panel's colour would emit currentColorChanged, which
      // stores the key again and could bring control back here.
      const QSignalBlocker quiet(colorPanel_);
      colorPanel_->setCurrentColor(shownColor());
    }
  });
  return color_;
}

QWidget* WallpaperTab::paddingRow() {
  auto* slider = new QSlider(Qt::Horizontal);
  slider->setObjectName(QString::fromLatin1(key::windowPadding));
  slider->setRange(0, 6);
  slider->setSingleStep(1);
  slider->setPageStep(1);
  slider->setTickPosition(QSlider::TicksBelow);
  slider->setFixedWidth(300);
  followKeys(slider, {key::windowPadding, key::windowBackground}, [slider] {
    // setValue clamps to 0 to 6 and would emit valueChanged. Blocked, a stored 9 merely shows as 6
    // and a stored 2.5 as 3, and the stored number stays as it was until the user moves the
    // slider.
    const QSignalBlocker quiet(slider);
    slider->setValue(int(std::lround(storedValue(key::windowPadding, 2).toDouble())));
    slider->setEnabled(
        storedValue(key::windowBackground, QStringLiteral("transparent")).toString() ==
        QLatin1String("wallpaper"));
  });
  // Whole steps only, stored as whole numbers.
  connect(slider, &QSlider::valueChanged, slider,
          [](int step) { defaults().setValue(key::windowPadding, step); });
  auto* row = makeRow({new QLabel(tr("Min")), slider, new QLabel(tr("Max"))});
  // The captions follow the slider's state, as its ends do.
  followKeys(row, {key::windowBackground}, [row, slider] {
    // The captions copy the slider's enabled state instead of reading the key, so the slider's own
    // handler, registered earlier, has to run first for the same change.
    for (QLabel* end : row->findChildren<QLabel*>()) end->setEnabled(slider->isEnabled());
  });
  return row;
}

// The file is used where it lies: it is neither copied nor checked here.
void WallpaperTab::chooseImage() {
  // The file picker is supplied from outside; with no hook set the button does nothing. An empty
  // path leaves the earlier choice in place.
  if (!hooks_.chooseImage) return;
  const QString path = hooks_.chooseImage();
  if (!path.isEmpty()) defaults().setValue(key::wallpaperPath, path);
}

// The panel stays open beside the pane and stores each colour as it is picked.
void WallpaperTab::openColorPanel() {
  // Made once and owned by the tab. Closing it merely hides it, so colorPanel_ stays set and a
  // later press brings the same panel back.
  if (!colorPanel_) {
    colorPanel_ = new QColorDialog(shownColor(), this);
    colorPanel_->setObjectName(QStringLiteral("wallpaperColorPanel"));
    colorPanel_->setOption(QColorDialog::ShowAlphaChannel, false);
    // With no OK or Cancel, a picked colour is final as soon as it is reported, and there is no
    // step that restores the former one.
    colorPanel_->setOption(QColorDialog::NoButtons, true);
    colorPanel_->setWindowTitle(tr("Color"));
    // Connected after the initial colour has been passed in, so constructing the panel does not
    // itself store a colour.
    connect(colorPanel_, &QColorDialog::currentColorChanged, this, [](const QColor& picked) {
      defaults().setValue(key::wallpaperColor, hexString(picked));
    });
  }
  colorPanel_->show();
  colorPanel_->raise();
}

}  // namespace orvixel::settings
