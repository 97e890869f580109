#pragma once

#include "Orvixel/editor/EditorModel.h"
#include "Orvixel/editor/WallpaperFiles.h"
#include "tests/editor/DocumentFixtures.h"
#include "tests/editor/ScopedEditorDefaults.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace orvixel::test {

// Control returns to the event loop: the undo step registered so far closes.
inline void endEvent() {
  QCoreApplication::processEvents();
}

// A model over a 400 × 300 document in a memory defaults store, with the editor's folders in a
// temporary directory and no system wallpapers.
class PanelTest : public ::testing::Test {
 protected:
  PanelTest() {
    overrideEditorFoldersForTesting(folders_.path());
    setSystemWallpaperSources({{}, {}});
  }
  ~PanelTest() override { setSystemWallpaperSources(defaultSystemWallpaperSources()); }

  EditorModel& model(EditorDocument doc = makeDocument(400, 300)) {
    QImage base(int(doc.pixelSize.width()), int(doc.pixelSize.height()),
                QImage::Format_ARGB32_Premultiplied);
    base.fill(QColor(40, 120, 200));
    model_ = std::make_unique<EditorModel>(std::move(doc), base, "REC");
    return *model_;
  }
  EditorModel& modelWith(std::vector<Annotation> annotations) {
    EditorDocument doc = makeDocument(400, 300);
    doc.annotations = std::move(annotations);
    return model(doc);
  }

  QTemporaryDir folders_;
  ScopedEditorDefaults store_;
  std::unique_ptr<EditorModel> model_;
};

}  // namespace orvixel::test
