#pragma once

#include "platform/input/GlobalShortcuts.h"

#include <QList>

namespace orvixel {

// The program's 25 global shortcut names. Each is a process-wide constant made at its first use;
// seven carry a default combination (Alt+Shift with a key), the others start without one.
namespace shortcut {
const ShortcutName& captureArea();
const ShortcutName& captureWindow();
const ShortcutName& captureFullscreen();
const ShortcutName& capturePrevious();
const ShortcutName& ocr();
const ShortcutName& selfTimer();
const ShortcutName& scrollingCapture();
const ShortcutName& recordArea();
const ShortcutName& pauseRecording();
const ShortcutName& toggleDesktopIcons();
const ShortcutName& openHistory();
const ShortcutName& restoreLast();
const ShortcutName& areaCopy();
const ShortcutName& areaSave();
const ShortcutName& areaUpload();
const ShortcutName& areaAnnotate();
const ShortcutName& restartRecording();
const ShortcutName& ocrLineBreaks();
const ShortcutName& ocrOneLine();
const ShortcutName& toggleOverlays();
const ShortcutName& saveOverlays();
const ShortcutName& closeOverlays();
const ShortcutName& annotateFile();
const ShortcutName& annotateClipboard();
const ShortcutName& annotateLast();
}  // namespace shortcut

// All 25 names in display order (the order of the settings' list).
const QList<ShortcutName>& allShortcutNames();

// The name with this string, or null.
const ShortcutName* shortcutNamed(const QString& name);

}  // namespace orvixel
