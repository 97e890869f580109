#pragma once

#include <QImage>

namespace orvixel {

class CaptureActions;
class CaptureDelivery;
class CaptureEditor;
class CapturePrompts;
class Library;

// Commands on captures already stored and on images from outside: bring the newest back as a
// card, open captures and images in the editor, save every card. Main thread.
class RestoreCommands {
 public:
  RestoreCommands(Library& library, CapturePrompts& prompts, CaptureEditor& editor,
                  CaptureActions& actions, CaptureDelivery& delivery);

  void restoreLast();
  void annotateLast();
  void annotateFile();
  void annotateClipboard();
  void saveAllCards();
  // Stores the image as a new capture, then opens it in the editor.
  void annotateImage(const QImage& image);

 private:
  Library& library_;
  CapturePrompts& prompts_;
  CaptureEditor& editor_;
  CaptureActions& actions_;
  CaptureDelivery& delivery_;
};

}  // namespace orvixel
