#pragma once

#include "Orvixel/settings/SettingsHooks.h"

#include <QWidget>

class QCheckBox;

namespace orvixel::settings {

// The program's name, version and updates; whether crash reports and usage counts are sent; the
// maker's website and address. Not a form: three bands, one under the other.
class AboutTab : public QWidget {
  Q_OBJECT

 public:
  explicit AboutTab(const SettingsHooks& hooks, QWidget* parent = nullptr);

  // The short version and the build number in parentheses, each "0" when the build names none.
  static QString versionLine();
  // The contact address as a mail link ("mailto:" added unless it is there); empty for none.
  static QUrl contactURL();

 private:
  QWidget* header();
  QWidget* privacy();
  QWidget* links();
  QWidget* updateControls();

  SettingsHooks hooks_;
};

}  // namespace orvixel::settings
