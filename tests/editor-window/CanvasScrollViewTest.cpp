/*
 * Checks how the canvas view gets its zoom from commands, the window size, pinches and the wheel,
 * and when the model learns of it. The table test calls the static zoom calculation directly,
 * while the others send Qt events to a shown view over a 2000 × 1000 document. View and model
 * change together except during a pinch, when the view runs ahead until the gesture ends. Fit is a
 * mode that is worked out again on resize, and stepping, pinching or Ctrl+wheel leaves it.
 */
#include "Orvixel/editor-window/CanvasScrollView.h"
#include "Orvixel/editor/EditorCanvas.h"
#include "tests/editor/DocumentFixtures.h"
#include "tests/editor/ScopedEditorDefaults.h"

#include <QApplication>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace orvixel {
namespace {

using Zoom = EditorModel::ZoomCommand;

TEST(CanvasZoom, CommandsStayWithinTheLimitsAndFitNeverEnlarges) {
  struct Case {
    Zoom command;
    double current;
    QSizeF canvas;
    double expected;
  };
  const QSizeF visible(1000, 600);
  // Fit takes 0.95 of the smaller side ratio: 0.95 × min(1000/2000, 600/1000) = 0.475, while a 300
  // × 200 canvas would get 2.85 and is held at 1. Steps multiply or divide by 1.25 within 0.05 to
  // 8, so 7 × 1.25 = 8.75 becomes 8 and 0.06 / 1.25 = 0.048 becomes 0.05.
  for (const Case& c : {
           Case{Zoom::fit, 1, {2000, 1000}, 0.475},
           Case{Zoom::fit, 3, {300, 200}, 1},
           Case{Zoom::fit, 1, {0, 1000}, 0.57},  // a zero width counts as 1
           Case{Zoom::zoomIn, 1, {}, 1.25},
           Case{Zoom::zoomIn, 1.25, {}, 1.5625},
           Case{Zoom::zoomIn, 7, {}, 8},
           Case{Zoom::zoomOut, 0.06, {}, 0.05},
           Case{Zoom::actual, 0.3, {}, 1},
       }) {
    EXPECT_NEAR(CanvasScrollView::zoomedMagnification(c.command, c.current, c.canvas, visible),
                c.expected, 1e-12)
        << int(c.command) << " from " << c.current;
  }
}

class CanvasScrollViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QImage base(2000, 1000, QImage::Format_RGB32);
    base.fill(Qt::white);
    model = std::make_unique<EditorModel>(test::makeDocument(2000, 1000), base, QString());
    view = std::make_unique<CanvasScrollView>(*model);
    view->resize(1000, 600);
    view->show();
    QApplication::processEvents();
  }
  void resize(int width, int height) {
    view->resize(width, height);
    QApplication::processEvents();
  }
  void send(QEvent* event) { QApplication::sendEvent(view->canvas(), event); }

  // Destruction runs in reverse order, so the view goes before the model it was built on.
  test::ScopedEditorDefaults defaults;
  std::unique_ptr<EditorModel> model;
  std::unique_ptr<CanvasScrollView> view;
};

TEST_F(CanvasScrollViewTest, FitModeFollowsTheWindowUntilAnotherZoomEndsIt) {
  EXPECT_NEAR(view->magnification(), 0.475, 1e-9);
  EXPECT_NEAR(model->magnification(), 0.475, 1e-9);
  EXPECT_EQ(view->canvas()->size(), QSize(950, 475)) << "the canvas is drawn at the magnification";
  // The width decides again: 0.95 × 500/2000 = 0.2375.
  resize(500, 600);
  EXPECT_NEAR(view->magnification(), 0.2375, 1e-9);

  model->zoom(Zoom::zoomIn);
  EXPECT_FALSE(view->fitting());
  const double zoomed = view->magnification();
  resize(800, 500);
  EXPECT_EQ(view->magnification(), zoomed);

  model->zoom(Zoom::fit);
  // This resize shows that the mode is back: a single fit at 800 × 500 would have stayed at 0.38.
  resize(1000, 600);
  EXPECT_NEAR(view->magnification(), 0.475, 1e-9);
  resize(1, 1);
  EXPECT_NEAR(view->magnification(), 0.475, 1e-9) << "no fit into one point";
}

TEST_F(CanvasScrollViewTest, APinchMagnifiesLiveAndTheModelHearsAtItsEnd) {
  const QPointF at(10, 10);
  QNativeGestureEvent begin(Qt::BeginNativeGesture, QPointingDevice::primaryPointingDevice(), 0, at,
                            at, at, 0, {}, {});
  send(&begin);
  // The gesture value is a relative change, so 1.0 multiplies the zoom by 1 + 1.0, from 0.475 to
  // 0.95.
  QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 0, at,
                            at, at, 1.0, {}, {});
  send(&pinch);
  EXPECT_NEAR(view->magnification(), 0.95, 1e-9);
  EXPECT_NEAR(model->magnification(), 0.475, 1e-9) << "the readout waits for the end";
  QNativeGestureEvent end(Qt::EndNativeGesture, QPointingDevice::primaryPointingDevice(), 0, at, at,
                          at, 0, {}, {});
  send(&end);
  EXPECT_NEAR(model->magnification(), 0.95, 1e-9);
  EXPECT_FALSE(view->fitting());
  // A view still in fit mode would drop to 0.3325 here.
  resize(700, 500);
  EXPECT_NEAR(view->magnification(), 0.95, 1e-9);
}

TEST_F(CanvasScrollViewTest, CtrlWheelZoomsByStepsAndAPlainWheelScrolls) {
  const QPointF at(10, 10);
  // An angle delta of 120 is one wheel notch and counts as one zoom-in step.
  QWheelEvent in(at, view->canvas()->mapToGlobal(at), {}, {0, 120}, Qt::NoButton,
                 Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view->viewport(), &in);
  EXPECT_NEAR(model->magnification(), 0.475 * 1.25, 1e-9);
  EXPECT_FALSE(view->fitting());
  QWheelEvent plain(at, view->canvas()->mapToGlobal(at), {}, {0, -120}, Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view->viewport(), &plain);
  EXPECT_NEAR(model->magnification(), 0.475 * 1.25, 1e-9);
}

}  // namespace
}  // namespace orvixel
