#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace orvixel {

// The clipboard type of a capture file's data by its extension ("png", "jpg", "gif", compared
// exactly); other files (movies, ".jpeg") have none.
std::optional<QString> imageTypeOfExtension(const QString& extension);

// Puts a capture file on the clipboard as its image data, its file URL or both, by
// `clipboardMode`. The item is built before the clipboard is touched: when a file that should
// go as image data cannot be read as an image, nothing is written, the clipboard keeps what it
// had, and the result is false. Main thread.
bool copyFileToPasteboard(const QUrl& fileUrl);

}  // namespace orvixel
