#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <optional>
#include <utility>
#include <vector>

namespace orvixel {

// Every option lives in the user defaults and is read at the moment it is needed; there is no
// settings object. The keys below are the only spelling of each option in the program.
namespace key {
inline constexpr const char* copyAfterCapture = "copyAfterCapture";
inline constexpr const char* autoSave = "autoSave";
inline constexpr const char* saveFolder = "saveFolder";
inline constexpr const char* imageFormat = "imageFormat";
inline constexpr const char* shotRetina1x = "shotRetina1x";
inline constexpr const char* shotBorder = "shotBorder";
inline constexpr const char* shotBackground = "shotBackground";
inline constexpr const char* selfTimerSeconds = "selfTimerSeconds";
inline constexpr const char* shotCursor = "shotCursor";
inline constexpr const char* freezeScreen = "freezeScreen";
inline constexpr const char* crosshair = "crosshair";
inline constexpr const char* annInverseArrow = "annInverseArrow";
inline constexpr const char* annSmooth = "annSmooth";
inline constexpr const char* annRememberBackground = "annRememberBackground";
inline constexpr const char* annBackgroundOpen = "annBackgroundOpen";
// "Draw shadow on objects": read by the annotation renderer and shown by the settings.
inline constexpr const char* annShadow = "annShadow";
inline constexpr const char* annExpand = "annExpand";
inline constexpr const char* annColorNames = "annColorNames";
inline constexpr const char* annOnTop = "annOnTop";
inline constexpr const char* annDockIcon = "annDockIcon";
inline constexpr const char* windowShadow = "windowShadow";
inline constexpr const char* wallpaperMode = "wallpaperMode";
inline constexpr const char* wallpaperPath = "wallpaperPath";
inline constexpr const char* wallpaperColor = "wallpaperColor";
inline constexpr const char* wallpaperKeepOnSpaces = "wallpaperKeepOnSpaces";
inline constexpr const char* windowBackground = "windowBackground";
inline constexpr const char* windowPadding = "windowPadding";
inline constexpr const char* overlayCorner = "overlayCorner";
inline constexpr const char* overlayDisplay = "overlayDisplay";
inline constexpr const char* overlayAutoCloseSeconds = "overlayAutoCloseSeconds";
inline constexpr const char* overlaySize = "overlaySize";
inline constexpr const char* autoCloseAction = "autoCloseAction";
inline constexpr const char* saveButton = "saveButton";
inline constexpr const char* autoUpload = "autoUpload";
inline constexpr const char* retentionDays = "retentionDays";
inline constexpr const char* ocrLanguageCorrection = "ocrLanguageCorrection";
inline constexpr const char* keepOCRCaptures = "keepOCRCaptures";
inline constexpr const char* playSounds = "playSounds";
inline constexpr const char* captureSound = "captureSound";
inline constexpr const char* shutterSound = "shutterSound";
inline constexpr const char* showMenuBarIcon = "showMenuBarIcon";
inline constexpr const char* hideDesktopIcons = "hideDesktopIcons";
inline constexpr const char* quickAccessAfterShot = "quickAccessAfterShot";
inline constexpr const char* quickAccessAfterRecording = "quickAccessAfterRecording";
inline constexpr const char* copyAfterRecording = "copyAfterRecording";
inline constexpr const char* saveAfterRecording = "saveAfterRecording";
inline constexpr const char* uploadAfterRecording = "uploadAfterRecording";
inline constexpr const char* annotateAfterShot = "annotateAfterShot";
inline constexpr const char* inlineAnnotate = "inlineAnnotate";
inline constexpr const char* crashReports = "crashReports";
inline constexpr const char* usageStats = "usageStats";
inline constexpr const char* closeAfterUpload = "closeAfterUpload";
inline constexpr const char* closeAfterSave = "closeAfterSave";
inline constexpr const char* closeAfterCopy = "closeAfterCopy";
inline constexpr const char* closeAfterDrag = "closeAfterDrag";
inline constexpr const char* notifyAfterUpload = "notifyAfterUpload";
inline constexpr const char* fileNameTemplate = "fileNameTemplate";
inline constexpr const char* askNameAfterCapture = "askNameAfterCapture";
inline constexpr const char* suffix2x = "suffix2x";
inline constexpr const char* clipboardMode = "clipboardMode";
inline constexpr const char* ocrLanguage = "ocrLanguage";
inline constexpr const char* ocrDetectLinks = "ocrDetectLinks";
inline constexpr const char* urlSchemeAPI = "urlSchemeAPI";
inline constexpr const char* cloudQuality = "cloudQuality";
inline constexpr const char* cloudCopy = "cloudCopy";
inline constexpr const char* cloudCopyAtStart = "cloudCopyAtStart";
inline constexpr const char* cloudRecent = "cloudRecent";
inline constexpr const char* cloudAskName = "cloudAskName";
inline constexpr const char* shareBase = "shareBase";
inline constexpr const char* recordFPS = "recordFPS";
inline constexpr const char* record1080p = "record1080p";
inline constexpr const char* recordSystemAudio = "recordSystemAudio";
inline constexpr const char* recordMic = "recordMic";
inline constexpr const char* micDeviceID = "micDeviceID";
inline constexpr const char* recordCursor = "recordCursor";
inline constexpr const char* recordCountdown = "recordCountdown";
inline constexpr const char* recordCamera = "recordCamera";
inline constexpr const char* cameraDeviceID = "cameraDeviceID";
inline constexpr const char* cameraSize = "cameraSize";
inline constexpr const char* recordClicks = "recordClicks";
inline constexpr const char* recordKeys = "recordKeys";
inline constexpr const char* keysShortcutsOnly = "keysShortcutsOnly";
inline constexpr const char* recordShowControls = "recordShowControls";
inline constexpr const char* recordMenuBarTime = "recordMenuBarTime";
inline constexpr const char* recordRetina1x = "recordRetina1x";
inline constexpr const char* recordRememberArea = "recordRememberArea";
inline constexpr const char* recordDim = "recordDim";
inline constexpr const char* clickColor = "clickColor";
inline constexpr const char* clickSize = "clickSize";
inline constexpr const char* gifFPS = "gifFPS";
inline constexpr const char* gifWidth = "gifWidth";
inline constexpr const char* gifOptimize = "gifOptimize";

// Written at run time and never registered: a read before the first write yields an invalid
// QVariant, and each reader supplies its own fallback.
inline constexpr const char* previousArea = "previousArea";
inline constexpr const char* recordLastArea = "recordLastArea";
inline constexpr const char* backdropPresets = "backdropPresets";
// Followed by a tool's name: the style last used with that annotation tool.
inline constexpr const char* editorStylePrefix = "editorStyle.";
inline constexpr const char* settingsTab = "settingsTab";
inline constexpr const char* didRequestScreenCapture = "didRequestScreenCapture";
inline constexpr const char* notificationFeedLastId = "notificationFeedLastId";
inline constexpr const char* usageCounts = "usage.counts";
inline constexpr const char* usageInstallId = "usage.installId";
// Placeholder options the settings show for features still to come.
inline constexpr const char* soonAdvPinCorners = "soon.adv.pinCorners";
inline constexpr const char* soonAdvPinShadow = "soon.adv.pinShadow";
inline constexpr const char* soonAdvPinBorder = "soon.adv.pinBorder";
inline constexpr const char* soonAdvAllInOne = "soon.adv.allInOne";
inline constexpr const char* soonAfterPinShot = "soon.after.pin.shot";
inline constexpr const char* soonAfterVideoEditorRec = "soon.after.videoEditor.rec";
inline constexpr const char* soonRecDnd = "soon.rec.dnd";
}  // namespace key

// The settings pane shown when nothing was chosen yet.
inline constexpr const char* kDefaultSettingsTab = "general";

// The built-in defaults in registration order, each with the type its readers expect (bool, int or
// QString). `saveFolder` is the user's Desktop path as it is at the moment of the call.
std::vector<std::pair<QString, QVariant>> registeredDefaults();

// Registers the built-in defaults with the process-wide store. Runs at every launch before any
// option is read; keys the user stored keep their values, whatever their type.
void registerDefaults();

// True exactly when `imageFormat` holds the string "jpeg" (case-sensitive).
bool imageFormatIsJPEG();

// The screen corner of the Quick Access cards; stored under `overlayCorner` by its raw value.
enum class OverlayCorner { bottomLeft, bottomRight, topLeft, topRight };

QString rawValue(OverlayCorner corner);
std::optional<OverlayCorner> overlayCornerFromRaw(const QString& raw);
const std::vector<OverlayCorner>& allOverlayCorners();

// The case named by `overlayCorner`; `bottomLeft` when the key holds no string or an unknown one.
OverlayCorner overlayCornerSetting();

// The cloud's base URLs, read from the information list (Info.json) at the first use and fixed for
// the process. A value that is missing, not a string, not a URL with a host, or (for the API) not
// https outside the loopback host stops the program with a message naming the key and the CMake
// option. One trailing
// "/" of the path is dropped so that callers can append "/v1/..." without doubling it.
const QUrl& apiURL();
const QUrl& cloudURL();

// The check behind apiURL/cloudURL, without the stop: the URL to use, or nothing.
std::optional<QUrl> checkedBaseURL(const std::optional<QString>& value, bool requireHttps);

}  // namespace orvixel
