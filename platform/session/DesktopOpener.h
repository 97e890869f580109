#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace orvixel {

// Opens web pages, files and folders with the user's preferred programs, through the desktop
// (xdg-open / the portal). Tests install an opener to see what would be opened instead
// (tests/support/ScopedDesktopOpener.h).
class DesktopOpener {
 public:
  using Opener = std::function<bool(const QUrl& url)>;

  // Opens `url` (a web address or a file: URL); false when the desktop could not open it.
  static bool openUrl(const QUrl& url);
  static bool openFile(const QString& path) { return openUrl(QUrl::fromLocalFile(path)); }
  // Shows the file `path` selected in its folder: the desktop's file manager is asked over the
  // session bus (org.freedesktop.FileManager1.ShowItems); when none answers, or it answers with
  // an error, the folder is opened instead. Returns at once; the answer comes on the event loop.
  static void revealFile(const QString& path);

  // Replaces the desktop while installed; an empty opener restores it. Returns the previous one.
  static Opener setOpener(Opener opener);
};

}  // namespace orvixel
