/*
 * Resolves wallpaper and attachment names to files, and imports, writes, reads and caches
 * pictures. A plain name must resolve inside the editor's own folder, while a wallpaper given as
 * an absolute path must be in the system wallpaper list. Importing and saving return a new random
 * name for the caller to keep. Decoded images are memoised in the EffectCache by path and size
 * limit; small previews are kept as PNG files in the previews folder.
 */
#include "Orvixel/editor/WallpaperFiles.h"

#include "Orvixel/library/Library.h"
#include "platform/core/Tasks.h"
#include "platform/screen/DesktopPicture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QMutex>
#include <QScreen>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace orvixel {
namespace {

// Guards foldersStorage, which editorFolders fills and the override replaces.
QMutex& foldersMutex() {
  static QMutex mutex;
  return mutex;
}

std::optional<EditorFolders>& foldersStorage() {
  static std::optional<EditorFolders> folders;
  return folders;
}

EditorFolders foldersBelow(const QString& appRoot, const QString& cacheRoot) {
  return {appRoot + QStringLiteral("/Wallpapers"), appRoot + QStringLiteral("/Attachments"),
          cacheRoot + QStringLiteral("/WallpaperPreviews")};
}

SystemWallpaperSources& sourcesStorage() {
  static SystemWallpaperSources sources = defaultSystemWallpaperSources();
  return sources;
}

void makeFolder(const QString& folder) {
  if (!QDir().mkpath(folder))
    throw FileWriteError(QStringLiteral("The folder “%1” could not be created.").arg(folder));
}

// Only the last suffix counts, in either letter case: "a.b.JPG" passes.
bool isPicture(const QString& name) {
  static const QStringList extensions = {"heic", "jpg", "jpeg", "png", "webp", "svg"};
  return extensions.contains(QFileInfo(name).suffix().toLower());
}

// A name that stays inside its folder.
bool isPlainName(const QString& name) {
  // The leading dot rule refuses ".." as well as hidden files, and the two slash rules refuse a
  // name with a folder in it.
  return !name.isEmpty() && !name.startsWith(QLatin1Char('.')) &&
         !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

std::optional<QString> insideFolder(const QString& folder, const QString& name) {
  if (!isPlainName(name)) return std::nullopt;
  const QString path = QDir(folder).filePath(name);
  // Canonical paths have their symbolic links resolved, so a link in the folder that points
  // outside it gives none. The slash appended for the comparison keeps a sibling such as
  // "Wallpapers2" from passing as "Wallpapers".
  const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
  const QString canonical = QFileInfo(path).canonicalFilePath();
  // A missing file has no canonical path; it reads as none either way.
  if (canonical.isEmpty() || canonicalFolder.isEmpty() ||
      !canonical.startsWith(canonicalFolder + QLatin1Char('/')))
    return std::nullopt;
  // The joined path is returned, not the canonical one, so that it equals the path wallpaperImage
  // and attachmentImage build for their cache lookup.
  return path;
}

// The limit is part of the key, so scaled and full-size versions of one file stay apart. No limit
// is written as 0, as in "file|/a/b.png|0".
QString fileKey(const QString& path, std::optional<int> maximum) {
  return QStringLiteral("file|%1|%2").arg(path).arg(maximum.value_or(0));
}

// A random name lets the same picture be imported twice as two separate files.
QString newName(const QString& extension) {
  return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('.') +
         extension;
}

}  // namespace

const EditorFolders& editorFolders() {
  QMutexLocker lock(&foldersMutex());
  auto& folders = foldersStorage();
  if (!folders)
    folders = foldersBelow(Library::libraryRoot(),
                           QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                               QStringLiteral("/Orvixel"));
  return *folders;
}

void overrideEditorFoldersForTesting(const QString& root) {
  QMutexLocker lock(&foldersMutex());
  foldersStorage() = foldersBelow(root + QStringLiteral("/data"), root + QStringLiteral("/cache"));
}

SystemWallpaperSources defaultSystemWallpaperSources() {
  SystemWallpaperSources sources;
  sources.currentPictures = [] {
    static const LinuxDesktopPictures desktop;
    return currentDesktopPictures(desktop);
  };
  QStringList folders = {QStringLiteral("/usr/share/backgrounds")};
  // Desktops keep their pictures in one folder per theme below these.
  for (const QString& parent :
       {QStringLiteral("/usr/share/backgrounds"), QStringLiteral("/usr/share/wallpapers")}) {
    // The subfolders are listed when this function runs, so a theme folder added later is not in
    // the sources it returned.
    for (const QString& child :
         QDir(parent).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
      folders << parent + QLatin1Char('/') + child;
  }
  folders << QStringLiteral("/usr/share/wallpapers")
          << QStringLiteral("/usr/share/images/desktop-base")
          << QDir::homePath() + QStringLiteral("/.local/share/backgrounds");
  sources.folders = folders;
  return sources;
}

void setSystemWallpaperSources(SystemWallpaperSources sources) {
  sourcesStorage() = std::move(sources);
}

QStringList currentDesktopPictures(const DesktopPictureSource& source) {
  QStringList paths;
  // Without a QGuiApplication there are no screens to ask, and the list stays empty.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return paths;
  const QList<QScreen*> screens = QGuiApplication::screens();
  for (int i = 0; i < screens.size(); ++i) {
    const DesktopPicture picture = source.pictureOf(screens[i]->name(), i);
    if (picture.url && picture.url->isLocalFile()) paths << picture.url->toLocalFile();
  }
  return paths;
}

QStringList userWallpapers() {
  QStringList names =
      QDir(editorFolders().wallpapers).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  names.erase(std::remove_if(names.begin(), names.end(),
                             [](const QString& n) { return n.startsWith(QLatin1Char('.')); }),
              names.end());
  // Sorts by QString's own comparison, in which "B" comes before "a", whatever order QDir
  // returned.
  std::sort(names.begin(), names.end());
  return names;
}

QStringList systemWallpapers() {
  const SystemWallpaperSources& sources = sourcesStorage();
  QStringList candidates;
  // These paths skip the extension test that the folder files below must pass.
  if (sources.currentPictures) candidates = sources.currentPictures();
  for (const QString& folder : sources.folders) {
    QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    std::sort(names.begin(), names.end());
    for (const QString& name : names)
      if (isPicture(name)) candidates << folder + QLatin1Char('/') + name;
  }
  QStringList paths;
  for (const QString& path : candidates) {
    // The first occurrence stays, so a current desktop picture keeps its place at the front even
    // when a folder lists it again.
    if (paths.contains(path)) continue;
    const QFileInfo info(path);
    if (info.isFile() && info.isReadable()) paths << path;
  }
  return paths;
}

std::optional<QString> attachmentFile(const QString& name) {
  return insideFolder(editorFolders().attachments, name);
}

std::optional<QString> wallpaperFile(const QString& name) {
  if (name.startsWith(QLatin1Char('/'))) {
    // Each such lookup scans the system folders again, which is why wallpaperImage asks the cache
    // first.
    if (!systemWallpapers().contains(name)) return std::nullopt;
    return name;
  }
  return insideFolder(editorFolders().wallpapers, name);
}

QString importImageFile(const QString& source, const QString& folder) {
  // This is a quick test rather than a full decode, so readImageFile can still return none for the
  // copy.
  if (!QImageReader(source).canRead())
    throw FileWriteError(
        QStringLiteral("“%1” is not an image that can be read.").arg(QFileInfo(source).fileName()));
  makeFolder(folder);
  const QString extension = QFileInfo(source).suffix().toLower();
  // A source without a suffix gets "png" in its name only; its bytes are copied as they are.
  const QString name = newName(extension.isEmpty() ? QStringLiteral("png") : extension);
  QFile file(source);
  if (!file.copy(QDir(folder).filePath(name)))
    throw FileWriteError(QStringLiteral("“%1” could not be copied: %2")
                             .arg(QFileInfo(source).fileName(), file.errorString()));
  return name;
}

QString saveImagePNG(const QImage& image, const QString& folder, double scale) {
  makeFolder(folder);
  const QString name = newName(QStringLiteral("png"));
  QImage stamped = image;
  // Converts 72 dots per inch times the scale to dots per metre, an inch being 0.0254 m: scale 1
  // gives 2835 and scale 2 gives 5669.
  const int dotsPerMeter = int(std::lround(72 * scale / 0.0254));
  stamped.setDotsPerMeterX(dotsPerMeter);
  stamped.setDotsPerMeterY(dotsPerMeter);
  QImageWriter writer(QDir(folder).filePath(name), "png");
  if (!writer.write(stamped))
    throw FileWriteError(
        QStringLiteral("The picture could not be written: %1").arg(writer.errorString()));
  return name;
}

std::optional<QImage> readImageFile(const QString& path, std::optional<int> maximum) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  if (maximum && *maximum > 0) {
    // The size is asked for before decoding, so the reader can scale while it reads. With a limit
    // of 120, 4000 × 3000 is read as 120 × 90, while 100 × 80 stays as it is. If the size is not
    // known in advance, the picture is read unscaled.
    QSize size = reader.size();
    if (size.isValid() && std::max(size.width(), size.height()) > *maximum) {
      // The orientation swaps width and height after scaling; the longer side is what counts.
      size.scale(*maximum, *maximum, Qt::KeepAspectRatio);
      reader.setScaledSize(size);
    }
  }
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  return image;
}

QString wallpaperPreviewPath(const QString& name) {
  QString flat = name;
  // The whole path becomes one file name: "/usr/share/a.jpg" is stored as "_usr_share_a.jpg.png".
  flat.replace(QLatin1Char('/'), QLatin1Char('_'));
  return editorFolders().previews + QLatin1Char('/') + flat + QStringLiteral(".png");
}

QCoro::Task<std::optional<QImage>> wallpaperPreview(const QString& name) {
  // Not a coroutine itself, so the name is copied into the work before the caller suspends.
  // The source is resolved here, on the calling thread: the system list reads the screens.
  const QString preview = wallpaperPreviewPath(name);
  const std::optional<QString> source = wallpaperFile(name);
  auto make = [preview, source]() -> std::optional<QImage> {
    // A stored preview is used even when the source no longer resolves; one that does not decode
    // is made again from the source.
    if (QFileInfo::exists(preview))
      if (auto stored = readImageFile(preview, std::nullopt)) return stored;
    if (!source) return std::nullopt;
    auto thumbnail = readImageFile(*source, 120);
    if (!thumbnail) return std::nullopt;
    // Storing is only a shortcut for later calls: when the folder or the file cannot be written,
    // the thumbnail is still returned.
    if (QDir().mkpath(QFileInfo(preview).path())) {
      QImage stamped = *thumbnail;
      stamped.setDotsPerMeterX(int(std::lround(72 / 0.0254)));
      stamped.setDotsPerMeterY(int(std::lround(72 / 0.0254)));
      stamped.save(preview, "png");
    }
    return thumbnail;
  };
  return runInBackground(std::move(make));
}

std::optional<QImage> cachedFileImage(const QString& path, std::optional<int> maximum,
                                      EffectCache& effects) {
  const QString key = fileKey(path, maximum);
  if (auto stored = effects.misc(key)) return stored->value<QImage>();
  auto image = readImageFile(path, maximum);
  // A failed read is not stored, so the next call tries the file again.
  if (image) effects.storeMisc(key, *image);
  return image;
}

namespace {

// Looks under the unchecked path first, so that `check`, which may scan the system folders, runs
// only on a miss. The path it returns must equal `path`; otherwise the image would be stored under
// a key this lookup does not ask for, and each call would decode it again.
std::optional<QImage> memoisedImage(const QString& path, std::optional<int> maximum,
                                    EffectCache& effects,
                                    const std::function<std::optional<QString>()>& check) {
  if (auto stored = effects.misc(fileKey(path, maximum))) return stored->value<QImage>();
  const std::optional<QString> allowed = check();
  if (!allowed) return std::nullopt;
  return cachedFileImage(*allowed, maximum, effects);
}

}  // namespace

std::optional<QImage> wallpaperImage(const QString& name, EffectCache& effects) {
  const QString path =
      name.startsWith(QLatin1Char('/')) ? name : QDir(editorFolders().wallpapers).filePath(name);
  // The limit of 3000 pixels applies to the longer side and is part of the cache key.
  return memoisedImage(path, 3000, effects, [&] { return wallpaperFile(name); });
}

std::optional<QImage> attachmentImage(const QString& name, EffectCache& effects) {
  const QString path = QDir(editorFolders().attachments).filePath(name);
  // Attachments are read without a limit and so keep their full resolution.
  return memoisedImage(path, std::nullopt, effects, [&] { return attachmentFile(name); });
}

}  // namespace orvixel
