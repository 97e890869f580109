/*
 * Drives the crop options panel through its real buttons and checks the crop, the stored ratio,
 * the active tool and the undo count in the model behind it. Choosing a ratio reshapes the crop at
 * once as an undoable step, so applying only leaves the tool, while cancelling has to put back the
 * crop that was there when the tool was chosen.
 */
#include "Orvixel/editor-window/CropOptions.h"
#include "Orvixel/editor-window/Segmented.h"
#include "tests/editor-window/PanelFixtures.h"

#include <QPushButton>

namespace orvixel {
namespace {

using test::endEvent;

class CropOptionsTest : public test::PanelTest {
 protected:
  void choose(CropOptions& options, int index) {
    options.aspect()->findChildren<QAbstractButton*>().at(index)->click();
    endEvent();
  }
};

TEST_F(CropOptionsTest, AspectReshapesTheCropAndFreeOnlyLiftsTheRatio) {
  EditorModel& m = model();
  m.setTool(Tool::crop);
  CropOptions options(m);
  EXPECT_EQ(options.aspect()->current(), 0);

  choose(options, 1);  // 1:1 with no crop yet: the largest square at the origin
  EXPECT_EQ(m.doc().crop, QRectF(0, 0, 300, 300));
  EXPECT_EQ(m.cropAspect(), 1.0);

  choose(options, 2);
  EXPECT_EQ(m.cropAspect(), 16.0 / 9.0);
  const auto sixteenNine = m.doc().crop;
  choose(options, 0);
  EXPECT_EQ(m.cropAspect(), std::nullopt);
  EXPECT_EQ(m.doc().crop, sixteenNine);
  // Two steps for three choices: 1:1 and 16:9 each changed the crop, and going back to free left
  // it alone.
  EXPECT_EQ(m.undo().undoCount(), 2);

  // The choice outlives the crop tool.
  options.applyButton()->click();
  m.setTool(Tool::crop);
  choose(options, 3);
  EXPECT_EQ(options.aspect()->current(), 3);
}

TEST_F(CropOptionsTest, CancelRestoresTheCropAndApplyKeepsIt) {
  EditorDocument doc = test::makeDocument(400, 300);
  doc.crop = QRectF(10, 10, 200, 100);
  EditorModel& m = model(doc);
  CropOptions options(m);

  m.setTool(Tool::crop);
  options.cancelButton()->click();
  endEvent();
  EXPECT_EQ(m.tool(), Tool::select);
  EXPECT_FALSE(m.undo().canUndo()) << "nothing to cancel";

  m.setTool(Tool::crop);
  choose(options, 1);
  // The square keeps the crop's origin and takes its shorter side, so 200 × 100 becomes 100 × 100.
  EXPECT_EQ(m.doc().crop, QRectF(10, 10, 100, 100));
  options.cancelButton()->click();
  endEvent();
  EXPECT_EQ(m.doc().crop, QRectF(10, 10, 200, 100));
  // Cancelling restores the crop with a second undo step instead of removing the first.
  EXPECT_EQ(m.undo().undoCount(), 2);

  m.setTool(Tool::crop);
  choose(options, 1);
  options.applyButton()->click();
  endEvent();
  EXPECT_EQ(m.tool(), Tool::select);
  EXPECT_EQ(m.doc().crop, QRectF(10, 10, 100, 100));
  EXPECT_EQ(m.undo().undoCount(), 3) << "apply adds no step of its own";
}

}  // namespace
}  // namespace orvixel
