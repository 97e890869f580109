#pragma once

#include "Orvixel/libraryui/HistoryActions.h"

#include <QString>

#include <vector>

class QMenu;
class QWidget;

namespace orvixel {

// The context menu of a History cell, decided from the record and whether its file still exists.
struct HistoryMenuItem {
  enum class Action { Copy, Save, CopyLink, Upload, Play, ExportGIF, Annotate, Separator, Delete };
  Action action;
  QString text;
  bool enabled;
};

// The shown items in menu order with their enabled state.
std::vector<HistoryMenuItem> historyMenuItems(const CaptureRecord& record, bool fileExists);

// Runs one item for the record.
void runHistoryAction(HistoryMenuItem::Action action, const CaptureRecord& record,
                      const HistoryContext& context);

// Removes the capture: its files, its row (a database error is ignored) and its Quick Access card.
void deleteFromHistory(const CaptureRecord& record, const HistoryContext& context);

// Opens a capture as a double click does: movies and GIFs in their default application, images in
// the editor; nothing when the file is gone.
void openFromHistory(const CaptureRecord& record, const HistoryContext& context);

// A menu for the record, parented to `parent`, deleted when closed.
QMenu* makeHistoryMenu(const CaptureRecord& record, const HistoryContext& context, QWidget* parent);

}  // namespace orvixel
