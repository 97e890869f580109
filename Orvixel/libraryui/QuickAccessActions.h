#pragma once

#include "Orvixel/libraryui/OverlayItem.h"

namespace orvixel {

// What the cards ask of the capture controller. Each call returns at once; the action reports
// on the card itself (its message, progress, failed mark) and decides about closing it.
class QuickAccessActions {
 public:
  virtual ~QuickAccessActions() = default;

  // The capture file to the clipboard; "Copied" on the card.
  virtual void copyCard(const Card& card) = 0;
  // Saves by the `saveButton` setting (the held Alt key inverts the choice).
  virtual void saveCard(const Card& card) = 0;
  // Removes the capture's files and history row, then dismisses the card.
  virtual void deleteCard(const Card& card) = 0;
  // Movies and GIFs open in their default application, images in the editor; nothing without a
  // record.
  virtual void openCard(const Card& card) = 0;
  // Starts (or retries) the upload of the card's capture.
  virtual void uploadCard(const Card& card) = 0;
  // The share link to the clipboard; "Link copied" on the card.
  virtual void copyCardLink(const Card& card) = 0;
  // Turns a recording into a GIF.
  virtual void makeGIF(const CaptureRecord& record) = 0;
  // Writes the capture into the save folder; reports its own failure.
  virtual void saveToFolder(const CaptureRecord& record) = 0;
};

}  // namespace orvixel
