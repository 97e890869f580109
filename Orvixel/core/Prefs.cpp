/*
 * Supplies the built-in option values and turns some stored strings into typed answers. The
 * defaults go from a table into the process-wide store, and the option readers ask that store on
 * each call, checking the type first because a stored value may have a different one. The cloud
 * URLs take another path: they come from the information list, pass checkedBaseURL at first use
 * and then stay fixed, and a bad one ends the program.
 */
#include "Orvixel/core/Prefs.h"

#include "platform/defaults/Defaults.h"
#include "platform/http/HttpSession.h"
#include "platform/info/Info.h"

#include <QDir>
#include <QStandardPaths>

namespace orvixel {
namespace {

QString desktopPath() {
  return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
}

// Being noreturn, it lets the callers dereference their optional right after the check.
[[noreturn]] void stopForMissing(const char* infoKey, const char* option) {
  qFatal("%s missing from Info.json: set the CMake option %s", infoKey, option);
}

}  // namespace

std::vector<std::pair<QString, QVariant>> registeredDefaults() {
  using namespace key;
  // The value types count as much as the values: a reader that tests for QString ignores a number,
  // even one that would convert to text.
  return {
      {copyAfterCapture, false},
      {autoSave, false},
      {saveFolder, desktopPath()},
      {imageFormat, QString("png")},
      {shotRetina1x, false},
      {shotBorder, false},
      {shotBackground, QString()},
      {selfTimerSeconds, 5},
      {shotCursor, false},
      {freezeScreen, false},
      {crosshair, QString("disabled")},
      {annInverseArrow, false},
      {annSmooth, true},
      {annRememberBackground, false},
      {annBackgroundOpen, false},
      {annShadow, true},
      {annExpand, false},
      {annColorNames, false},
      {annOnTop, false},
      {annDockIcon, true},
      {windowShadow, true},
      {wallpaperMode, QString("desktop")},
      {wallpaperPath, QString()},
      {wallpaperColor, QString("#D6DEE6")},
      {wallpaperKeepOnSpaces, false},
      {windowBackground, QString("transparent")},
      {windowPadding, 2},
      {overlayCorner, QString("bottomLeft")},
      {overlayDisplay, QString("cursor")},
      {overlayAutoCloseSeconds, 0},
      {overlaySize, 2},
      {autoCloseAction, QString("close")},
      {saveButton, QString("export")},
      {autoUpload, false},
      {retentionDays, 30},
      {ocrLanguageCorrection, true},
      {keepOCRCaptures, false},
      {playSounds, true},
      {captureSound, true},
      {shutterSound, QString("default")},
      {showMenuBarIcon, true},
      {hideDesktopIcons, false},
      {quickAccessAfterShot, true},
      {quickAccessAfterRecording, true},
      {copyAfterRecording, false},
      {saveAfterRecording, false},
      {uploadAfterRecording, false},
      {annotateAfterShot, false},
      {inlineAnnotate, true},
      {crashReports, true},
      {usageStats, true},
      {closeAfterUpload, true},
      {closeAfterSave, true},
      {closeAfterCopy, true},
      {closeAfterDrag, true},
      {notifyAfterUpload, true},
      {fileNameTemplate, QString("Orvixel %Y-%m-%d at %H.%M.%S")},
      {askNameAfterCapture, false},
      {suffix2x, true},
      {clipboardMode, QString("fileAndImage")},
      {ocrLanguage, QString("auto")},
      {ocrDetectLinks, true},
      {urlSchemeAPI, false},
      {cloudQuality, QString("optimized")},
      {cloudCopy, QString("link")},
      {cloudCopyAtStart, true},
      {cloudRecent, true},
      {cloudAskName, false},
      {shareBase, QString()},
      {recordFPS, 30},
      {record1080p, true},
      {recordSystemAudio, true},
      {recordMic, false},
      {micDeviceID, QString()},
      {recordCursor, true},
      {recordCountdown, true},
      {recordCamera, false},
      {cameraDeviceID, QString()},
      {cameraSize, 180},
      {recordClicks, true},
      {recordKeys, false},
      {keysShortcutsOnly, true},
      {recordShowControls, true},
      {recordMenuBarTime, true},
      {recordRetina1x, false},
      {recordRememberArea, false},
      {recordDim, false},
      {clickColor, QString("accent")},
      {clickSize, 22},
      {gifFPS, 15},
      {gifWidth, 800},
      {gifOptimize, true},
  };
}

void registerDefaults() {
  QVariantMap table;
  // The map sorts by key, so registration order survives only in the vector; if a key were listed
  // twice, the later entry would win.
  for (auto& [name, value] : registeredDefaults()) table.insert(name, value);
  defaults().registerDefaults(table);
}

bool imageFormatIsJPEG() {
  const QVariant value = defaults().value(key::imageFormat);
  // The type is tested before converting because toString also turns other types, such as a byte
  // array, into text.
  return value.typeId() == QMetaType::QString && value.toString() == QLatin1String("jpeg");
}

const std::vector<OverlayCorner>& allOverlayCorners() {
  // A corner left out of this list could still be written by rawValue but not read back by
  // overlayCornerFromRaw.
  static const std::vector<OverlayCorner> all = {OverlayCorner::bottomLeft,
                                                 OverlayCorner::bottomRight, OverlayCorner::topLeft,
                                                 OverlayCorner::topRight};
  return all;
}

QString rawValue(OverlayCorner corner) {
  // There is no default case, so a compiler can warn when a new corner has no string here.
  switch (corner) {
    case OverlayCorner::bottomLeft:
      return QStringLiteral("bottomLeft");
    case OverlayCorner::bottomRight:
      return QStringLiteral("bottomRight");
    case OverlayCorner::topLeft:
      return QStringLiteral("topLeft");
    case OverlayCorner::topRight:
      return QStringLiteral("topRight");
  }
  // Reached only by a value outside the enumeration, such as one cast from an integer.
  return QStringLiteral("bottomLeft");
}

std::optional<OverlayCorner> overlayCornerFromRaw(const QString& raw) {
  // Searching through rawValue keeps both directions in step. The match is case-sensitive:
  // "topLeft" is found, "topleft" is not.
  for (OverlayCorner corner : allOverlayCorners())
    if (rawValue(corner) == raw) return corner;
  return std::nullopt;
}

OverlayCorner overlayCornerSetting() {
  const QVariant value = defaults().value(key::overlayCorner);
  if (value.typeId() != QMetaType::QString) return OverlayCorner::bottomLeft;
  // An unknown string such as "center" gives no corner and ends at the same fallback as a value of
  // the wrong type.
  return overlayCornerFromRaw(value.toString()).value_or(OverlayCorner::bottomLeft);
}

// Tests run from presence to syntax, host and scheme, and only a URL that passes them is altered.
std::optional<QUrl> checkedBaseURL(const std::optional<QString>& value, bool requireHttps) {
  if (!value) return std::nullopt;
  // Strict mode rejects malformed text instead of repairing it, so a mistyped setting is noticed.
  QUrl url(*value, QUrl::StrictMode);
  // The host needs its own test because relative text such as "api/v1" is a valid URL without one.
  if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
  // A token travels with every API request, so it never goes out in the clear except to this
  // machine (the tests' servers).
  if (requireHttps && url.scheme() != QLatin1String("https") && !http::isLoopbackHost(url.host()))
    return std::nullopt;
  // Only one slash goes: "/base/" becomes "/base", a lone "/" becomes an empty path, and "/base//"
  // keeps one.
  QString path = url.path();
  if (path.endsWith('/')) {
    path.chop(1);
    url.setPath(path);
  }
  return url;
}

const QUrl& apiURL() {
  // The initialiser runs once, even when threads race for the first call, and the returned
  // reference stays valid for later use.
  static const QUrl url = [] {
    auto checked = checkedBaseURL(info().value(InfoKey::apiURL), true);
    if (!checked) stopForMissing("OrvixelAPIURL", "ORVIXEL_API_URL");
    return *checked;
  }();
  return url;
}

const QUrl& cloudURL() {
  static const QUrl url = [] {
    // False lifts the https rule, so a plain http address is accepted here for any host, unlike in
    // apiURL.
    auto checked = checkedBaseURL(info().value(InfoKey::cloudURL), false);
    if (!checked) stopForMissing("OrvixelCloudURL", "ORVIXEL_CLOUD_URL");
    return *checked;
  }();
  return url;
}

}  // namespace orvixel
