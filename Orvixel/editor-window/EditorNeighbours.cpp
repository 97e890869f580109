/*
 * Asks the editor's questions with Qt's own dialogs and picks between those and the prompts named
 * in the neighbours. Each sheet method only configures a QFileDialog, then passes it to one shared
 * helper that opens it without blocking and answers later through the callback. The alert works
 * the other way and returns only after the user has dismissed it.
 */
#include "Orvixel/editor-window/EditorNeighbours.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>

namespace orvixel {
namespace {

const char* kImageFilter = "Images (*.png *.jpg *.jpeg *.gif *.bmp *.webp *.tif *.tiff)";

// Shows the dialog as a sheet of `window` and answers once it ends.
void runSheet(QFileDialog* dialog, EditorPrompts::Chosen done) {
  // The dialog deletes itself on closing, so the sheet methods keep no pointer to it.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(dialog->parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
  // `finished` comes for accepting and for cancelling, so one handler covers both; an accepted
  // dialog with no file selected counts as cancelled.
  QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
    const QStringList files = dialog->selectedFiles();
    if (result == QDialog::Accepted && !files.isEmpty())
      done(files.first());
    else
      done(std::nullopt);
  });
  dialog->open();
}

}  // namespace

EditorPrompts& promptsOf(const EditorNeighbours& neighbours) {
  // Built on first use and kept until the program exits, so the reference stays valid after the
  // call.
  static SystemEditorPrompts system;
  return neighbours.prompts ? *neighbours.prompts : system;
}

void SystemEditorPrompts::alert(const QString& message, const QString& informative) {
  QMessageBox box(QMessageBox::Warning, message, message, QMessageBox::Ok);
  box.setInformativeText(informative);
  box.activateWindow();
  box.exec();
}

void SystemEditorPrompts::saveSheet(QWidget* window, const QString& folder, const QString& name,
                                    Chosen done) {
  auto* dialog = new QFileDialog(window);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setDirectory(folder);
  dialog->selectFile(name);
  runSheet(dialog, std::move(done));
}

void SystemEditorPrompts::openImageSheet(QWidget* window, Chosen done) {
  auto* dialog = new QFileDialog(window);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setNameFilter(QString::fromLatin1(kImageFilter));
  runSheet(dialog, std::move(done));
}

}  // namespace orvixel
