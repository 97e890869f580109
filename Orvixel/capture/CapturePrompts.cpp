#include "Orvixel/capture/CapturePrompts.h"

#include "Orvixel/core/Toast.h"
#include "platform/log/Loggers.h"
#include "platform/session/DesktopOpener.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QImageReader>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace orvixel {
namespace {

void activate() {
  if (QWidget* window = QApplication::activeWindow()) window->activateWindow();
}

}  // namespace

void SystemCapturePrompts::showPermissionWindow() {
  if (permissionWindow_)
    permissionWindow_();
  else
    captureLog().error(QStringLiteral("screen access is missing"));
}

void SystemCapturePrompts::alert(const QString& message, const QString& informative) {
  activate();
  QMessageBox box;
  box.setIcon(QMessageBox::Warning);
  box.setText(message);
  box.setInformativeText(informative);
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
}

std::optional<QString> SystemCapturePrompts::askText(const QString& title, const QString& message,
                                                     const QString& current,
                                                     const QString& confirm) {
  activate();
  QMessageBox box;
  box.setText(title);
  box.setInformativeText(message);
  QPushButton* ok = box.addButton(confirm, QMessageBox::AcceptRole);
  box.addButton(QObject::tr("Cancel"), QMessageBox::RejectRole);
  box.setDefaultButton(ok);
  auto* field = new QLineEdit(current);
  field->setFixedSize(280, 24);
  // The message box has no accessory slot; the field goes below its texts.
  if (auto* layout = qobject_cast<QGridLayout*>(box.layout()))
    layout->addWidget(field, layout->rowCount(), 0, 1, layout->columnCount());
  field->setFocus();
  box.exec();
  if (box.clickedButton() != ok) return std::nullopt;
  return field->text();
}

std::optional<QString> SystemCapturePrompts::savePanel(const QString& folder, const QString& name) {
  activate();
  QFileDialog dialog(nullptr, QString(), folder);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.selectFile(name);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().constFirst();
}

std::optional<QString> SystemCapturePrompts::openImagePanel(const QString& message) {
  activate();
  QStringList patterns;
  for (const QByteArray& format : QImageReader::supportedImageFormats())
    patterns << QStringLiteral("*.") + QString::fromLatin1(format);
  QFileDialog dialog(nullptr, message);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(QObject::tr("Images (%1)").arg(patterns.join(u' ')));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().constFirst();
}

void SystemCapturePrompts::toast(const QString& title, const std::optional<QString>& detail,
                                 double seconds) {
  Toast::show(title, detail, std::nullopt, seconds);
}

void SystemCapturePrompts::revealFile(const QString& path) {
  // File managers differ in how they select a file; opening its folder works everywhere.
  DesktopOpener::openFile(QFileInfo(path).absolutePath());
}

}  // namespace orvixel
