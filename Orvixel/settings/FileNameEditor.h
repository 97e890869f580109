#pragma once

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace orvixel::settings {

// Edits the file-name template (`fileNameTemplate`): a field written on every keystroke, the
// name it gives now, a button per token that appends it, and Reset to the built-in template.
class FileNameEditor : public QWidget {
  Q_OBJECT

 public:
  explicit FileNameEditor(QWidget* parent = nullptr);

  // The offered tokens with what they stand for, in order.
  static const std::vector<std::pair<QString, QString>>& tokens();
  // The template as stored, or the built-in one while the key holds nothing.
  static QString storedTemplate();
  static void storeTemplate(const QString& text);
  // The template expanded for `now`, as a capture made then would be named (no extension).
  static QString preview(const QDateTime& now = QDateTime::currentDateTime());

  QLineEdit* field() const { return field_; }

 private:
  void showStored();

  QLineEdit* field_;
  QLabel* preview_;
  QPushButton* reset_;
};

}  // namespace orvixel::settings
