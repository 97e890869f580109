/*
 * Puts the capture commands' questions and notices on the screen with Qt dialogs. The dialogs live
 * on the stack and go through execInFront, so each call blocks until the user has answered.
 * Cancelling a question gives no value, which callers can tell from an empty answer.
 */
#include "Orvixel/capture/CapturePrompts.h"

#include "Orvixel/core/Toast.h"
#include "platform/log/Loggers.h"
#include "platform/session/DesktopOpener.h"
#include "platform/ui/TaskbarPresence.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QImageReader>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace orvixel {
namespace {

// Runs `dialog` modally, in front and holding the keyboard: a capture command asks or fails while
// no window of ours is active, often while the user works in another program.
int execInFront(QDialog& dialog) {
  dialog.setWindowModality(Qt::ApplicationModal);
  TaskbarPresence::instance().activate(&dialog);
  // exec runs an event loop of its own, so timers and signals are still handled while the caller
  // waits; state read before the call may have changed after it.
  return dialog.exec();
}

}  // namespace

// Without an installed callback the missing access is only logged.
void SystemCapturePrompts::showPermissionWindow() {
  if (permissionWindow_)
    permissionWindow_();
  else
    captureLog().error(QStringLiteral("screen access is missing"));
}

void SystemCapturePrompts::alert(const QString& message, const QString& informative) {
  QMessageBox box;
  box.setIcon(QMessageBox::Warning);
  box.setText(message);
  box.setInformativeText(informative);
  box.setStandardButtons(QMessageBox::Ok);
  execInFront(box);
}

std::optional<QString> SystemCapturePrompts::askText(const QString& title, const QString& message,
                                                     const QString& current,
                                                     const QString& confirm) {
  QMessageBox box;
  box.setText(title);
  box.setInformativeText(message);
  QPushButton* ok = box.addButton(confirm, QMessageBox::AcceptRole);
  box.addButton(QObject::tr("Cancel"), QMessageBox::RejectRole);
  // Lets Return in the text field confirm the question.
  box.setDefaultButton(ok);
  // Created without a parent; adding it to the box's layout makes the box its owner. rowCount() is
  // the first row below the existing ones, and the field spans all columns.
  auto* field = new QLineEdit(current);
  field->setFixedSize(280, 24);
  // The message box has no accessory slot; the field goes below its texts.
  if (auto* layout = qobject_cast<QGridLayout*>(box.layout()))
    layout->addWidget(field, layout->rowCount(), 0, 1, layout->columnCount());
  field->setFocus();
  execInFront(box);
  // Cancel, Escape and closing the box all end here. An emptied field that was confirmed returns
  // an empty string instead.
  if (box.clickedButton() != ok) return std::nullopt;
  return field->text();
}

std::optional<QString> SystemCapturePrompts::savePanel(const QString& folder, const QString& name) {
  QFileDialog dialog(nullptr, QString(), folder);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // AnyFile accepts a name that doesn't exist yet, as a save needs.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.selectFile(name);
  if (execInFront(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return std::nullopt;
  return dialog.selectedFiles().constFirst();
}

std::optional<QString> SystemCapturePrompts::openImagePanel(const QString& message) {
  // Offers what the installed image plugins can read: formats png and jpg give the filter "Images
  // (*.png *.jpg)".
  QStringList patterns;
  for (const QByteArray& format : QImageReader::supportedImageFormats())
    patterns << QStringLiteral("*.") + QString::fromLatin1(format);
  QFileDialog dialog(nullptr, message);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(QObject::tr("Images (%1)").arg(patterns.join(u' ')));
  if (execInFront(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return std::nullopt;
  return dialog.selectedFiles().constFirst();
}

void SystemCapturePrompts::toast(const QString& title, const std::optional<QString>& detail,
                                 double seconds) {
  Toast::show(title, detail, std::nullopt, seconds);
}

void SystemCapturePrompts::revealFile(const QString& path) {
  DesktopOpener::revealFile(path);
}

}  // namespace orvixel
