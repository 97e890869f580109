#pragma once

#include "Orvixel/settings/Page.h"

#include <QStringList>

class QComboBox;

namespace orvixel::settings {

// The options every screenshot command reads: file format, decorations, self-timer, pointer,
// frozen screen and crosshair. Each control stores its key at once.
class ScreenshotsTab : public Page {
  Q_OBJECT

 public:
  explicit ScreenshotsTab(QWidget* parent = nullptr);

  // The backdrop preset names in ascending code-point order.
  static QStringList presetNames();
  // The background choices: "None", the presets, then a stored name no preset has any more.
  static QStringList backgroundChoices(const QStringList& presets, const QString& stored);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void fillBackgrounds();

  QStringList presets_;
  QComboBox* background_;
};

}  // namespace orvixel::settings
