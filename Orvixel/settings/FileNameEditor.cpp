/*
 * Edits the file-name template with the stored key as the only state. Typing, the token buttons
 * and Reset do nothing but call storeTemplate; followKeys then runs showStored, which brings the
 * field, the preview and the Reset button in line with the key. The same route fills them at
 * construction and follows a change made elsewhere.
 */
#include "Orvixel/settings/FileNameEditor.h"

#include "Orvixel/core/Prefs.h"
#include "Orvixel/library/FileNames.h"
#include "Orvixel/library/Library.h"
#include "Orvixel/settings/Bindings.h"
#include "Orvixel/settings/Page.h"
#include "platform/defaults/Defaults.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvixel::settings {
namespace {

QPushButton* tokenButton(const QString& token) {
  auto* button = new QPushButton(token);
  button->setObjectName(QStringLiteral("token ") + token);
  button->setFlat(true);
  button->setCursor(Qt::PointingHandCursor);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // Sized from the button's own font, which has to be read before setFont replaces it: 10 pt gives
  // 9.2 pt.
  mono.setPointSizeF(button->font().pointSizeF() * 0.92);
  button->setFont(mono);
  QPalette palette = button->palette();
  palette.setColor(QPalette::ButtonText, palette.color(QPalette::Link));
  button->setPalette(palette);
  button->setStyleSheet(
      QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
  return button;
}

}  // namespace

const std::vector<std::pair<QString, QString>>& FileNameEditor::tokens() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. An entry may hold more than one token: "%I %p" is appended as a whole.
  static const std::vector<std::pair<QString, QString>> list{{"%Y", "year"},
                                                             {"%m", "month"},
                                                             {"%d", "day"},
                                                             {"%H", "hour"},
                                                             {"%M", "minute"},
                                                             {"%S", "second"},
                                                             {"%I %p", "12-hour, AM/PM"},
                                                             {"%B", "month name"},
                                                             {"%A", "weekday"}};
  return list;
}

QString FileNameEditor::storedTemplate() {
  return storedValue(key::fileNameTemplate, QString::fromLatin1(kBuiltInFileNameTemplate))
      .toString();
}

void FileNameEditor::storeTemplate(const QString& text) {
  defaults().setValue(key::fileNameTemplate, text);
}

QString FileNameEditor::preview(const QDateTime& now) {
  return Library::formatFileName(storedTemplate(), now);
}

FileNameEditor::FileNameEditor(QWidget* parent)
    : QWidget(parent),
      field_(new QLineEdit()),
      preview_(makeSecondaryLabel(QString())),
      reset_(new QPushButton(tr("Reset"))) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(10);

  field_->setObjectName(QString::fromLatin1(key::fileNameTemplate));
  field_->setPlaceholderText(QStringLiteral("Name, e.g. Shot %Y-%m-%d"));
  field_->setFixedWidth(340);
  // textEdited reports only the user's edits, not setText, so showStored can fill the field
  // without storing it again.
  connect(field_, &QLineEdit::textEdited, this, &FileNameEditor::storeTemplate);
  column->addWidget(field_);

  preview_->setObjectName(QStringLiteral("fileNamePreview"));
  QFont callout = preview_->font();
  callout.setPointSizeF(callout.pointSizeF() * 0.92);
  preview_->setFont(callout);
  column->addWidget(preview_);

  auto* grid = new QGridLayout();
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(4);
  int row = 0;
  for (const auto& [token, description] : tokens()) {
    QPushButton* button = tokenButton(token);
    // The token is added to the end of the stored template, wherever the cursor is: "Shot " and
    // "%Y" give "Shot %Y". The init capture copies the token because a C++17 lambda cannot capture
    // a structured binding directly.
    connect(button, &QPushButton::clicked, this,
            [token = token] { storeTemplate(storedTemplate() + token); });
    grid->addWidget(button, row, 0, Qt::AlignLeft);
    QLabel* meaning = makeSecondaryLabel(description);
    meaning->setFont(callout);
    grid->addWidget(meaning, row, 1, Qt::AlignLeft);
    ++row;
  }
  // The empty third column takes the spare width, which keeps tokens and meanings close together.
  grid->setColumnStretch(2, 1);
  column->addLayout(grid);

  auto* resetRow = new QHBoxLayout();
  resetRow->addStretch(1);
  reset_->setObjectName(QStringLiteral("resetFileName"));
  connect(reset_, &QPushButton::clicked, this,
          [] { storeTemplate(QString::fromLatin1(kBuiltInFileNameTemplate)); });
  resetRow->addWidget(reset_);
  column->addLayout(resetRow);

  followKeys(this, {key::fileNameTemplate}, [this] { showStored(); });
}

void FileNameEditor::showStored() {
  const QString stored = storedTemplate();
  // Rewriting the text the user is typing would move the cursor to the end.
  if (field_->text() != stored) field_->setText(stored);
  // preview() gives a name without an extension, so a fixed one is added for display only.
  preview_->setText(QStringLiteral("Preview: ") + preview() + QStringLiteral(".png"));
  // Reset is offered only while the template differs from the built-in one.
  reset_->setEnabled(stored != QLatin1String(kBuiltInFileNameTemplate));
}

}  // namespace orvixel::settings
