#pragma once

#include <QCoroTask>

namespace orvixel {

// What the tool row asks of the window it sits in (the editor controller implements it).
class ToolbarRowHost {
 public:
  virtual ~ToolbarRowHost() = default;

  // Hides the editor window without closing it; the row does this before addScreenshot.
  virtual void hideWindow() = 0;
  // Captures an area, brings the window back (also when the capture is cancelled) and adds the
  // capture to the document as a picture.
  virtual QCoro::Task<> addScreenshot() = 0;
  // Asks for an image file on the editor window and adds it to the document as a picture.
  virtual void chooseImageFile() = 0;
};

}  // namespace orvixel
