#pragma once

#include "Orvixel/settings/Page.h"
#include "Orvixel/settings/SettingsHooks.h"

class QButtonGroup;
class QComboBox;
class QVBoxLayout;

namespace orvixel::settings {

class Popover;

// What a recording shows and records, in three sections chosen at the top (general, video, GIF);
// the pane opens on the general one every time it is made. Only the shown section exists, made
// afresh each time it is chosen.
class RecordingTab : public QWidget {
  Q_OBJECT

 public:
  explicit RecordingTab(const SettingsHooks& hooks, QWidget* parent = nullptr);

  QString section() const { return section_; }
  void showSection(const QString& section);
  QWidget* sectionPage() const { return page_; }

  // "System default" (stored as nothing), then each device by name, stored by identifier.
  static void fillDevices(QComboBox* picker, const QList<SettingsHooks::Device>& devices,
                          const QString& stored);

 private:
  Page* generalSection();
  Page* videoSection();
  Page* gifSection();
  QWidget* optionsButton(const QString& name, QWidget* content);
  QComboBox* devicePicker(const char* key, std::function<QList<SettingsHooks::Device>()> list);

  SettingsHooks hooks_;
  QString section_ = QStringLiteral("general");
  QButtonGroup* sections_ = nullptr;
  QVBoxLayout* holder_ = nullptr;
  QWidget* page_ = nullptr;
};

}  // namespace orvixel::settings
