/*
 * Finds the desktop picture, its fill colour and its scaling from the settings of the running
 * desktop environment. pictureOf() answers from a short-lived cache or calls read(), which picks a
 * source by XDG_CURRENT_DESKTOP: the gsettings tool, or a Plasma or Xfce configuration file. The
 * raw text then goes to a static parser that touches no shared state. Whatever is missing or
 * unreadable leaves its field absent instead of raising an error.
 */
#include "platform/screen/DesktopPicture.h"

#include <QDateTime>
#include <QFile>
#include <QMutexLocker>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include "platform/core/ProcessWide.h"

namespace orvixel {
namespace {

constexpr int kToolTimeoutMs = 1000;
constexpr qint64 kCacheMs = 1000;

// Runs a settings tool with a fixed argument list; its output, or nothing when it is missing,
// fails or takes too long.
QString runTool(const QString& program, const QStringList& arguments) {
  if (QStandardPaths::findExecutable(program).isEmpty()) return {};
  QProcess process;
  process.start(program, arguments, QIODevice::ReadOnly);
  // The short second wait lets the killed process be collected before QProcess is destroyed.
  if (!process.waitForFinished(kToolTimeoutMs)) {
    process.kill();
    process.waitForFinished(100);
    return {};
  }
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return {};
  return QString::fromUtf8(process.readAllStandardOutput());
}

// The file is looked up in the user's configuration directory and then the system ones. At most 4
// MiB is read, and a missing file gives empty bytes, from which the parsers make an empty picture.
QByteArray readConfigFile(const QString& relative) {
  const QString path = QStandardPaths::locate(QStandardPaths::GenericConfigLocation, relative);
  QFile file(path);
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return {};
  return file.read(4 * 1024 * 1024);
}

std::optional<QUrl> fileUrl(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  QUrl url = text.startsWith('/') ? QUrl::fromLocalFile(text) : QUrl(text);
  if (!url.isValid() || !url.isLocalFile()) return std::nullopt;
  return url;
}

// `gsettings list-recursively SCHEMA` prints "schema key value" lines.
QHash<QString, QString> gsettingsValues(const QString& schema) {
  QHash<QString, QString> values;
  const QString out = runTool(QStringLiteral("gsettings"), {"list-recursively", schema});
  for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
    const QStringList parts = line.split(' ');
    if (parts.size() < 3 || parts[0] != schema) continue;
    values.insert(parts[1], line.section(' ', 2));
  }
  return values;
}

DesktopPicture readGnome(const QString& schema) {
  const auto values = gsettingsValues(schema);
  if (values.isEmpty()) return {};
  QString uri = LinuxDesktopPictures::unquoteGVariantString(values.value("picture-uri"));
  const QString dark =
      LinuxDesktopPictures::unquoteGVariantString(values.value("picture-uri-dark"));
  // The colour scheme costs another program run, so it is asked for only when a dark picture is
  // set.
  if (!dark.isEmpty()) {
    const QString scheme = LinuxDesktopPictures::unquoteGVariantString(
        runTool("gsettings", {"get", "org.gnome.desktop.interface", "color-scheme"}).trimmed());
    if (scheme == "prefer-dark") uri = dark;
  }
  return LinuxDesktopPictures::fromGnome(
      uri, LinuxDesktopPictures::unquoteGVariantString(values.value("primary-color")),
      LinuxDesktopPictures::unquoteGVariantString(values.value("picture-options")));
}

}  // namespace

QString LinuxDesktopPictures::unquoteGVariantString(const QString& printed) {
  const QString t = printed.trimmed();
  // The length check keeps a lone quote from being taken for both the opening and the closing one.
  // Text without matching quotes, such as a number, comes back trimmed but otherwise unchanged.
  if (t.size() >= 2 && (t.front() == '\'' || t.front() == '"') && t.back() == t.front()) {
    QString inner = t.mid(1, t.size() - 2);
    inner.replace(QStringLiteral("\\'"), QStringLiteral("'"));
    inner.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    return inner;
  }
  return t;
}

DesktopPicture LinuxDesktopPictures::fromGnome(const QString& uri, const QString& color,
                                               const QString& options) {
  DesktopPicture p;
  // With "none" the picture is left out, but the fill colour below is still reported.
  if (options != "none") p.url = fileUrl(uri);
  const QColor fill(color);
  if (fill.isValid()) p.fillColor = fill;
  // An option in neither list leaves allowClipping absent, meaning unknown, not false.
  if (options == "zoom" || options == "spanned" || options == "stretched")
    p.allowClipping = true;
  else if (options == "scaled" || options == "centered" || options == "wallpaper")
    p.allowClipping = false;
  return p;
}

// Works in two passes: the first gathers each containment's settings by its number, since they are
// spread over several sections; the second picks the containment for the screen.
DesktopPicture LinuxDesktopPictures::fromPlasmaConfig(const QByteArray& file, int screenIndex) {
  struct Containment {
    int lastScreen = -1;
    QString image;
    // Used when the file has no FillMode key; 2 is crop, so allowClipping then comes out true.
    int fillMode = 2;
    QString color;
  };
  QMap<int, Containment> containments;
  static const QRegularExpression group(R"(^\[Containments\]\[(\d+)\](.*)$)");
  int current = -1;
  QString sub;
  for (const QByteArray& raw : file.split('\n')) {
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.startsWith('[')) {
      const auto m = group.match(line);
      // "[Containments][12][Wallpaper][org.kde.image][General]" gives current 12 and the remaining
      // brackets as sub. Any other header sets current to -1, so the keys under it are skipped and
      // not credited to the containment before.
      current = m.hasMatch() ? m.captured(1).toInt() : -1;
      sub = m.hasMatch() ? m.captured(2) : QString();
      continue;
    }
    if (current < 0) continue;
    const QString k = line.section('=', 0, 0), v = line.section('=', 1);
    Containment& c = containments[current];
    if (sub.isEmpty() && k == "lastScreen") c.lastScreen = v.toInt();
    if (sub == "[Wallpaper][org.kde.image][General]") {
      if (k == "Image") c.image = v;
      if (k == "FillMode") c.fillMode = v.toInt();
      if (k == "Color") c.color = v;
    }
  }
  const Containment* chosen = nullptr;
  // The map runs in order of containment number. With 3 on screen 1 and 8 on screen 0, both with
  // images, asking for screen 0 takes 3 first as the fallback, then replaces it with 8 and stops.
  for (const auto& c : containments) {
    if (c.image.isEmpty()) continue;
    if (!chosen || c.lastScreen == screenIndex) chosen = &c;  // the screen's own, else the first
    if (c.lastScreen == screenIndex) break;
  }
  if (!chosen) return {};
  DesktopPicture p;
  p.url = fileUrl(chosen->image);
  // Plasma's fill modes: 0 stretch, 1 fit, 2 crop, 3 tile, 4 tile vertically, 5 tile
  // horizontally, 6 centred.
  p.allowClipping = chosen->fillMode == 0 || chosen->fillMode == 2;
  const QStringList rgb = chosen->color.split(',');
  // A fourth component is ignored; fewer than three leave the colour absent.
  if (rgb.size() >= 3) p.fillColor = QColor(rgb[0].toInt(), rgb[1].toInt(), rgb[2].toInt());
  return p;
}

DesktopPicture LinuxDesktopPictures::fromXfceChannel(const QByteArray& file,
                                                     const QString& screenName) {
  QXmlStreamReader xml(file);
  // The names of the open property elements, outermost first. Each start pushes one and each end
  // pops one, so a joined path such as "backdrop/screen0/monitorDP-1/workspace0/last-image" names
  // a nested value.
  QStringList path;
  QHash<QString, QString> values;  // property path -> value
  while (!xml.atEnd() && !xml.hasError()) {
    const auto token = xml.readNext();
    if (token == QXmlStreamReader::StartElement && xml.name() == u"property") {
      path.push_back(xml.attributes().value("name").toString());
      if (xml.attributes().hasAttribute("value"))
        values.insert(path.join('/'), xml.attributes().value("value").toString());
    } else if (token == QXmlStreamReader::EndElement && xml.name() == u"property") {
      path.pop_back();
    }
  }
  QString best;
  // The hash has no fixed order, so the test ranks the candidates: this monitor's workspace0 beats
  // its other workspaces, and those beat other monitors. If this monitor has no entry, whichever
  // comes first is used.
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (!it.key().endsWith("/last-image")) continue;
    const bool mine = it.key().contains("/monitor" + screenName + "/");
    if (best.isEmpty() || (mine && !best.contains("/monitor" + screenName + "/")) ||
        (mine && it.key().contains("/workspace0/")))
      best = it.key();
  }
  if (best.isEmpty()) return {};
  DesktopPicture p;
  p.url = fileUrl(values.value(best));
  // The prefix keeps its final slash, so the style is read from the same workspace as the picture.
  const QString prefix = best.left(best.size() - int(strlen("last-image")));
  if (values.contains(prefix + "image-style")) {
    // Xfce's styles: 0 none, 1 centred, 2 tiled, 3 stretched, 4 scaled, 5 zoomed.
    const int style = values.value(prefix + "image-style").toInt();
    if (style == 0) p.url.reset();
    p.allowClipping = style == 3 || style == 5;
  }
  return p;
}

DesktopPicture LinuxDesktopPictures::read(const QString& screenName, int screenIndex) const {
  // The variable can list several names, such as "ubuntu:GNOME", hence the substring tests on
  // upper-case text.
  const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toUpper();
  if (desktop.contains("KDE"))
    return fromPlasmaConfig(readConfigFile("plasma-org.kde.plasma.desktop-appletsrc"), screenIndex);
  if (desktop.contains("XFCE"))
    return fromXfceChannel(readConfigFile("xfce4/xfconf/xfce-perchannel-xml/xfce4-desktop.xml"),
                           screenName);
  if (desktop.contains("CINNAMON")) return readGnome("org.cinnamon.desktop.background");
  if (desktop.contains("GNOME") || desktop.contains("UNITY") || desktop.contains("BUDGIE") ||
      desktop.contains("PANTHEON"))
    return readGnome("org.gnome.desktop.background");
  return {};
}

DesktopPicture LinuxDesktopPictures::pictureOf(const QString& screenName, int screenIndex) const {
  const QString key = screenName + '#' + QString::number(screenIndex);
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  {
    QMutexLocker lock(&cacheMutex_);
    auto it = cache_.find(key);
    // The second time test drops an entry stamped later than now, which would otherwise stay fresh
    // after the clock was set back.
    if (it != cache_.end() && now - it->at < kCacheMs && now >= it->at) return it->picture;
  }
  // Read without the lock, so a slow tool doesn't hold up other threads. Two threads may both read
  // the same screen; the later insert stays.
  DesktopPicture picture = read(screenName, screenIndex);
  QMutexLocker lock(&cacheMutex_);
  cache_.insert(key, {now, picture});
  return picture;
}

namespace {
ProcessWide<DesktopPictureSource>& pictureSlot() {
  static ProcessWide<DesktopPictureSource> source;
  return source;
}
}  // namespace

DesktopPictureSource& desktopPictures() {
  return pictureSlot().get([] { return std::make_unique<LinuxDesktopPictures>(); });
}

std::unique_ptr<DesktopPictureSource> setDesktopPictures(
    std::unique_ptr<DesktopPictureSource> source) {
  return pictureSlot().exchange(std::move(source));
}

}  // namespace orvixel
