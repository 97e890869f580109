/*
 * Puts the system clipboard and an in-memory one behind one interface, with a process-wide slot
 * that makes the system one on first use.
 */
#include "platform/clipboard/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include "platform/core/ProcessWide.h"

namespace orvixel {

bool SystemClipboard::write(std::unique_ptr<QMimeData> data) {
  // QClipboard needs a QGuiApplication; with a plain QCoreApplication or none, the write is
  // refused and `data` is freed here.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  QClipboard* board = QGuiApplication::clipboard();
  if (!board) return false;
  board->setMimeData(data.release(), QClipboard::Clipboard);  // the clipboard takes ownership
  return true;
}

const QMimeData* SystemClipboard::current() const {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
  return QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
}

bool MemoryClipboard::write(std::unique_ptr<QMimeData> data) {
  // A refused write keeps the earlier item and isn't counted.
  if (refuses_) return false;
  // Frees the previous item, so pointers from current() end here.
  data_ = std::move(data);
  ++writes_;
  return true;
}

namespace {
ProcessWide<Clipboard>& slot() {
  static ProcessWide<Clipboard> board;
  return board;
}
}  // namespace

Clipboard& clipboard() {
  return slot().get([] { return std::make_unique<SystemClipboard>(); });
}

std::unique_ptr<Clipboard> setClipboard(std::unique_ptr<Clipboard> board) {
  return slot().exchange(std::move(board));
}

}  // namespace orvixel
