#pragma once

#include "Orvixel/editor/EffectCache.h"

#include <QCoroTask>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace orvixel {

class DesktopPictureSource;

// The folders that backdrops and picture annotations refer to. Fixed at first use; none is
// created in advance.
struct EditorFolders {
  QString wallpapers;   // pictures imported as backdrop wallpapers
  QString attachments;  // pictures placed in documents
  QString previews;     // small previews of wallpapers (a cache)
};
const EditorFolders& editorFolders();
// Tests only: makes the folders lie below `root` from now on.
void overrideEditorFoldersForTesting(const QString& root);

// Where system desktop pictures come from: each screen's current picture (through the desktop
// picture source, when one is set) and the usual Linux wallpaper folders, one level deep.
struct SystemWallpaperSources {
  std::function<QStringList()> currentPictures;
  QStringList folders;
};
// The default: /usr/share/backgrounds (and its sub-folders), /usr/share/wallpapers,
// /usr/share/images/desktop-base and the user's ~/.local/share/backgrounds.
SystemWallpaperSources defaultSystemWallpaperSources();
void setSystemWallpaperSources(SystemWallpaperSources sources);
// The current pictures of the screens, by the platform's desktop picture settings.
QStringList currentDesktopPictures(const DesktopPictureSource& source);

// Imported wallpapers: the folder's names, without hidden ones, sorted.
QStringList userWallpapers();
// System pictures as absolute paths: the screens' current pictures first, then the folders'
// pictures in name order; each path once, only readable regular files.
QStringList systemWallpapers();

// The file a stored name refers to, or none when the name may not be opened: a name inside a
// folder must be one path component (no separators, not "." or "..", not hidden) and stay in the
// folder after links are resolved; an absolute wallpaper path must be a regular file that
// systemWallpapers() lists.
std::optional<QString> attachmentFile(const QString& name);
std::optional<QString> wallpaperFile(const QString& name);

// Copies an image file into the folder under a new name (UUID plus the source's extension in
// lower case, ".png" without one). Throws FileWriteError when the folder or the copy cannot be
// made, and refuses a file that is not a readable image.
QString importImageFile(const QString& source, const QString& folder);
// Writes the image as a new PNG file (UUID + ".png") at 72 × scale dots per inch.
QString saveImagePNG(const QImage& image, const QString& folder, double scale);

// The 120-pixel preview of a wallpaper, kept in the previews folder; made off the main thread.
QCoro::Task<std::optional<QImage>> wallpaperPreview(const QString& name);
// The preview file's name for a wallpaper name.
QString wallpaperPreviewPath(const QString& name);

// The image of a file, memoised in the effect cache; with a maximum, a thumbnail of at most that
// many pixels on the longer side. A file that cannot be read gives none and is not remembered.
std::optional<QImage> cachedFileImage(const QString& path, std::optional<int> maximum,
                                      EffectCache& effects);

// The drawing forms the renderer uses on every redraw: a wallpaper fill (a thumbnail of at most
// 3000 pixels) and a picture annotation (full size). A name is checked when its picture is not
// yet memoised; one that may not be opened draws nothing.
std::optional<QImage> wallpaperImage(const QString& name, EffectCache& effects);
std::optional<QImage> attachmentImage(const QString& name, EffectCache& effects);

// Reads an image with Qt's allocation limit and the file's orientation applied; optionally as a
// thumbnail of at most `maximum` pixels on its longer side. Any thread.
std::optional<QImage> readImageFile(const QString& path, std::optional<int> maximum);

}  // namespace orvixel
