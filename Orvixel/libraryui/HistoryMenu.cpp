/*
 * Decides, builds and runs the actions offered for one capture in the History grid.
 * makeHistoryMenu checks the file, takes the list from historyMenuItems and gives each entry a
 * handler that calls runHistoryAction. A double click goes through openFromHistory instead, which
 * shares filePath and openFile with the menu. The library, the Quick Access pointer and the
 * callbacks in the context are optional and tested before use; without an openFile callback,
 * DesktopOpener opens the file.
 */
#include "Orvixel/libraryui/HistoryMenu.h"

#include "Orvixel/core/Prefs.h"
#include "Orvixel/libraryui/LibraryAccess.h"
#include "Orvixel/libraryui/QuickAccessController.h"
#include "platform/defaults/Defaults.h"

#include "platform/clipboard/Clipboard.h"
#include "platform/session/DesktopOpener.h"

#include <QFileInfo>
#include <QMenu>
#include <QMimeData>

namespace orvixel {
namespace {

using Action = HistoryMenuItem::Action;

// Without a library the path is empty, which makeHistoryMenu and openFromHistory treat as a
// missing file.
QString filePath(const CaptureRecord& record, const HistoryContext& context) {
  return context.library ? context.library->capturePath(record) : QString();
}

void openFile(const QString& path, const HistoryContext& context) {
  if (context.openFile) return context.openFile(path);
  DesktopOpener::openFile(path);
}

}  // namespace

// An image with a failed upload, no link and its file present gives Copy, Save…, Retry upload,
// Annotate, separator and Delete, all enabled. A shared video whose file is gone keeps Copy link
// and Delete as its only usable entries.
std::vector<HistoryMenuItem> historyMenuItems(const CaptureRecord& record, bool fileExists) {
  const bool missing = !fileExists;
  const bool uploading = record.uploadState == "uploading";
  std::vector<HistoryMenuItem> items{{Action::Copy, "Copy", !missing},
                                     {Action::Save, "Save…", !missing}};
  if (record.shareUrl) {
    items.push_back({Action::CopyLink, "Copy link", true});
  } else {
    const QString text = record.uploadState == "failed" ? "Retry upload" : "Upload";
    // Disabled while an upload runs, so the menu cannot start a second one for the same capture.
    items.push_back({Action::Upload, text, !missing && !uploading});
  }
  if (record.isMovie()) items.push_back({Action::Play, "Play", !missing});
  if (record.kind == "video") items.push_back({Action::ExportGIF, "Export GIF", !missing});
  if (!record.isMovie()) items.push_back({Action::Annotate, "Annotate", !missing});
  items.push_back({Action::Separator, QString(), true});
  items.push_back({Action::Delete, "Delete", true});
  return items;
}

void deleteFromHistory(const CaptureRecord& record, const HistoryContext& context) {
  if (context.library) {
    try {
      context.library->deleteCapture(record);
    } catch (const std::exception&) {
      // The row stays listed with its placeholder; a second Delete removes it.
    }
  }
  // Reached after a failed library delete too, so the card goes even when the row stays.
  if (!context.quick) return;
  if (const Card card = context.quick->model().cardForCapture(record.id))
    context.quick->dismiss(card);
}

void openFromHistory(const CaptureRecord& record, const HistoryContext& context) {
  const QString path = filePath(record, context);
  if (path.isEmpty() || !QFileInfo::exists(path)) return;
  if (record.isMovie()) return openFile(path, context);
  if (context.openEditor) context.openEditor(record);
}

// The enabled state is not tested again here; only Copy and Play use the path computed up front.
void runHistoryAction(Action action, const CaptureRecord& record, const HistoryContext& context) {
  const QString path = filePath(record, context);
  switch (action) {
    case Action::Copy:
      if (context.copyFile) context.copyFile(path);
      break;
    case Action::Save:
      if (context.library) {
        try {
          context.library->exportCapture(record, defaults().stringValue(key::saveFolder));
        } catch (const std::exception&) {
          // Saving from the History window reports nothing.
        }
      }
      break;
    case Action::CopyLink:
      if (record.shareUrl) {
        auto data = std::make_unique<QMimeData>();
        data->setText(*record.shareUrl);
        clipboard().write(std::move(data));
      }
      break;
    case Action::Upload:
      if (context.upload) context.upload(record);
      break;
    case Action::Play:
      openFile(path, context);
      break;
    case Action::ExportGIF:
      if (context.makeGIF) context.makeGIF(record);
      break;
    case Action::Annotate:
      if (context.openEditor) context.openEditor(record);
      break;
    case Action::Delete:
      deleteFromHistory(record, context);
      break;
    case Action::Separator:
      break;
  }
}

QMenu* makeHistoryMenu(const CaptureRecord& record, const HistoryContext& context,
                       QWidget* parent) {
  auto* menu = new QMenu(parent);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const QString path = filePath(record, context);
  const bool exists = !path.isEmpty() && QFileInfo::exists(path);
  for (const HistoryMenuItem& item : historyMenuItems(record, exists)) {
    if (item.action == Action::Separator) {
      menu->addSeparator();
      continue;
    }
    // Record and context are captured by value, because the model may replace or drop the record
    // while the menu is open. With the menu as context object, the connection ends when the menu
    // is deleted.
    QAction* entry = menu->addAction(item.text, menu, [action = item.action, record, context] {
      runHistoryAction(action, record, context);
    });
    entry->setEnabled(item.enabled);
    // Identifies the entry apart from its text, which varies for Upload.
    entry->setData(int(item.action));
  }
  return menu;
}

}  // namespace orvixel
