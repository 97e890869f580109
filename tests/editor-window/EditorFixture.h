/*
 * Gives editor tests a complete environment without real dialogs, taskbar or user folders. Setup
 * creates a library in a temporary folder and installs fakes through the editor's global hooks;
 * the fakes write what they were asked into members that the tests read. Tests normally store a
 * capture, open it and act on the controller they get back. Teardown closes the editors first and
 * only then removes the hooks, because closing may still save and the callbacks point into the
 * fixture.
 */
#pragma once

#include "Orvixel/editor-window/EditorController.h"
#include "Orvixel/editor-window/EditorNeighbours.h"
#include "Orvixel/editor-window/EditorView.h"
#include "Orvixel/editor/EditorModel.h"
#include "Orvixel/editor/WallpaperFiles.h"
#include "Orvixel/library/Library.h"
#include "platform/clipboard/Clipboard.h"
#include "tests/editor/DocumentFixtures.h"
#include "tests/editor/RenderFixtures.h"
#include "tests/editor/ScopedEditorDefaults.h"
#include "tests/support/FakeTaskbar.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <optional>

namespace orvixel::test {

// Scripted sheets and a recorded alert.
class FakeEditorPrompts : public EditorPrompts {
 public:
  void alert(const QString& message, const QString& informative) override {
    alerts << message + " | " + informative;
  }
  void saveSheet(QWidget*, const QString& folder, const QString& name, Chosen done) override {
    proposed << QDir(folder).filePath(name);
    answer(std::move(done));
  }
  void openImageSheet(QWidget*, Chosen done) override { answer(std::move(done)); }

  QStringList alerts;
  QStringList proposed;
  // Answered in order; cancelled when none is left.
  std::deque<std::optional<QString>> answers;
  // Runs while a sheet is open, before it answers.
  std::function<void()> whileOpen;

 private:
  // Answers before the sheet call returns, so an action has finished when the test gets control
  // back. The hook runs first and can change files or queue an answer for this very sheet. An
  // empty entry in the queue is a cancellation too.
  void answer(Chosen done) {
    if (whileOpen) whileOpen();
    std::optional<QString> next;
    if (!answers.empty()) {
      next = answers.front();
      answers.pop_front();
    }
    done(next);
  }
};

// A library in a temporary folder, the editor folders below it, memory defaults and clipboard,
// and neighbours that record what the editor asked of them.
class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root.isValid() && saveDir.isValid());
    EditorView::setPanelAnimated(false);
    overrideEditorFoldersForTesting(root.filePath("editor"));
    library = std::make_unique<Library>(root.filePath("lib"), true);
    store->setValue(QString::fromLatin1(key::saveFolder), saveDir.path());
    // The old clipboard is kept so that teardown can put it back.
    previousClipboard = setClipboard(std::make_unique<MemoryClipboard>());
    prompts = std::make_shared<FakeEditorPrompts>();
    EditorNeighbours neighbours;
    neighbours.prompts = prompts;
    neighbours.taskbar = &taskbar;
    neighbours.refreshThumbnail = [this](const CaptureRecord& r) { refreshed << r.id; };
    neighbours.updateDockIconPolicy = [this] { ++dockUpdates; };
    // Nothing is uploaded: the callbacks are kept for the test to call. A second upload replaces
    // them.
    neighbours.uploadCapture = [this](const CaptureRecord& r, UploadCallbacks callbacks) {
      uploaded << r.id;
      upload = std::move(callbacks);
    };
    EditorController::setNeighbours(std::move(neighbours));
  }
  void TearDown() override {
    // An editor the test has already closed is no longer found, so ids that were closed or opened
    // twice do no harm.
    for (const QString& id : opened)
      if (EditorController* open = EditorController::find(id)) open->window()->close();
    // Deferred deletions have to run while the hooks and the library still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EditorController::setNeighbours({});
    setClipboard(std::move(previousClipboard));
  }

  CaptureRecord storedCapture(int width = 200, int height = 100, double scale = 1,
                              bool jpeg = false) {
    return library->saveImageCapture(patternImage(width, height), jpeg, scale);
  }
  // Returns null when the editor couldn't be opened. The id is noted beforehand, so teardown
  // covers every attempt.
  EditorController* open(const CaptureRecord& record) {
    opened << record.id;
    EditorController::openEditor(record, *library);
    return EditorController::find(record.id);
  }
  // Only builds the path; the file needn't exist.
  QString sidecar(const CaptureRecord& record, const QString& suffix) const {
    return QDir(library->captures()).filePath(record.id + suffix);
  }
  static QByteArray hashOf(const QString& path) {
    QFile file(path);
    // An unreadable file gives an empty array, which never equals a real 32-byte digest.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
  }
  static void drawArrow(EditorModel& model) {
    EditorDocument next = model.doc();
    next.annotations.push_back(makeAnnotation(kind::Arrow{{10, 10}, {120, 80}}));
    // Passing the current document as the previous state makes this one undoable step.
    model.applyDocument(next, model.doc());
  }
  // The cast holds only between setup and teardown, while the memory clipboard is installed.
  MemoryClipboard& board() { return static_cast<MemoryClipboard&>(clipboard()); }

  ScopedEditorDefaults store;
  FakeTaskbar taskbar;
  QTemporaryDir root;
  QTemporaryDir saveDir;
  // Declared after the temporary folder so that it is destroyed before the folder is deleted.
  std::unique_ptr<Library> library;
  std::unique_ptr<Clipboard> previousClipboard;
  std::shared_ptr<FakeEditorPrompts> prompts;
  QStringList refreshed;
  QStringList uploaded;
  UploadCallbacks upload;
  int dockUpdates = 0;
  QStringList opened;
};

}  // namespace orvixel::test
