#pragma once

#include <QColor>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace orvixel {

// The desktop picture a screen shows, as the desktop environment's settings name it.
struct DesktopPicture {
  std::optional<QUrl> url;            // the picture file; absent when none is known
  std::optional<QColor> fillColor;    // the colour around or behind the picture
  std::optional<bool> allowClipping;  // true: scaled to fill (cropped); false: to fit

  friend bool operator==(const DesktopPicture&, const DesktopPicture&) = default;
};

// Where the desktop pictures come from.
class DesktopPictureSource {
 public:
  // Safe to call from any thread.
  virtual ~DesktopPictureSource() = default;
  // The picture of the screen with output name `screenName`, `screenIndex`-th in the screen list.
  virtual DesktopPicture pictureOf(const QString& screenName, int screenIndex) const = 0;
};

// The Linux desktops' own settings, read-only: GNOME and its relatives through `gsettings get`
// (org.gnome.desktop.background: picture-uri, or picture-uri-dark under a dark colour scheme;
// primary-color; picture-options), KDE Plasma from its desktop configuration file
// (plasma-org.kde.plasma.desktop-appletsrc), Xfce from its xfconf channel file
// (xfce4-desktop.xml). Tools run with fixed argument lists and a short time limit; nothing is
// ever written; a tool can take up to a second, so callers on the GUI thread ask from background
// work where they can. On other desktops (or a bare window manager) no picture is known: the root
// window's background pixmap, which the screen layer reads, stands in for it. Answers are kept
// for a second so repeated questions during one capture run no program twice.
class LinuxDesktopPictures : public DesktopPictureSource {
 public:
  DesktopPicture pictureOf(const QString& screenName, int screenIndex) const override;

  // The parsers, for tests: a gsettings value as printed ('…' quoting), the Plasma file and
  // the Xfce channel file.
  static QString unquoteGVariantString(const QString& printed);
  static DesktopPicture fromGnome(const QString& uri, const QString& color, const QString& options);
  static DesktopPicture fromPlasmaConfig(const QByteArray& file, int screenIndex);
  static DesktopPicture fromXfceChannel(const QByteArray& file, const QString& screenName);

 private:
  DesktopPicture read(const QString& screenName, int screenIndex) const;

  struct Cached {
    qint64 at = 0;
    DesktopPicture picture;
  };
  mutable QMutex cacheMutex_;  // asked from the GUI thread and from background work
  mutable QHash<QString, Cached> cache_;
};

// A source with fixed answers by screen name (tests).
class FakeDesktopPictures : public DesktopPictureSource {
 public:
  DesktopPicture pictureOf(const QString& screenName, int screenIndex) const override {
    return pictures.value(screenName, fallback);
  }
  QHash<QString, DesktopPicture> pictures;
  DesktopPicture fallback;
};

DesktopPictureSource& desktopPictures();
std::unique_ptr<DesktopPictureSource> setDesktopPictures(
    std::unique_ptr<DesktopPictureSource> source);

}  // namespace orvixel
