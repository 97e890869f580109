#pragma once

#include "Orvixel/settings/Page.h"
#include "Orvixel/settings/SettingsHooks.h"

#include <QColor>

class QColorDialog;
class QPushButton;

namespace orvixel::settings {

class ElidedLabel;

// The picture painted behind hidden desktop icons and window screenshots: the desktop's own,
// an image file or a plain colour; whether window screenshots get it, with how much padding, and
// whether they keep their shadow. Each control stores its key at once.
class WallpaperTab : public Page {
  Q_OBJECT

 public:
  explicit WallpaperTab(const SettingsHooks& hooks, QWidget* parent = nullptr);

  // The colour the picker shows for the stored text: gray when it does not parse.
  static QColor shownColor();
  // The colour panel while it is open (made on the first press of "Color").
  QColorDialog* colorPanel() const { return colorPanel_; }

 private:
  QWidget* wallpaperRow();
  QWidget* imageRow();
  QWidget* colorButton();
  QWidget* paddingRow();
  void chooseImage();
  void openColorPanel();

  SettingsHooks hooks_;
  QColorDialog* colorPanel_ = nullptr;
  QPushButton* color_ = nullptr;
};

}  // namespace orvixel::settings
