/*
 * Defines the shortcut names as constants built on first use, and gathers them into one list that
 * also serves the lookup by string. Each accessor holds its own static object, so no name depends
 * on the initialisation order of other source files. A new name needs its declaration in the
 * header, a macro line here and an entry in the list; without the entry shortcutNamed can't find
 * it.
 */
#include "Orvixel/app/Shortcuts.h"

namespace orvixel {
namespace {

constexpr Qt::KeyboardModifiers kAltShift{Qt::AltModifier | Qt::ShiftModifier};

ShortcutName withDefault(const char* name, int key) {
  return ShortcutName(QString::fromLatin1(name), KeyCombination(key, kAltShift));
}

ShortcutName plain(const char* name) {
  return ShortcutName(QString::fromLatin1(name));
}

}  // namespace

// Defines one accessor; `make` is evaluated once, at the first call, and the reference stays valid
// until the process ends. Because the function is defined with a qualified name, a misspelled `fn`
// without a declaration fails to compile, whereas a misspelled string inside `make` goes
// unnoticed.
#define ORVIXEL_SHORTCUT(fn, make)         \
  const ShortcutName& shortcut::fn() {     \
    static const ShortcutName name = make; \
    return name;                           \
  }

ORVIXEL_SHORTCUT(captureArea, withDefault("captureArea", Qt::Key_4))
ORVIXEL_SHORTCUT(captureWindow, withDefault("captureWindow", Qt::Key_5))
ORVIXEL_SHORTCUT(captureFullscreen, withDefault("captureFullscreen", Qt::Key_3))
ORVIXEL_SHORTCUT(capturePrevious, withDefault("capturePrevious", Qt::Key_6))
ORVIXEL_SHORTCUT(ocr, withDefault("ocr", Qt::Key_2))
ORVIXEL_SHORTCUT(selfTimer, plain("selfTimer"))
ORVIXEL_SHORTCUT(scrollingCapture, plain("scrollingCapture"))
ORVIXEL_SHORTCUT(recordArea, withDefault("recordArea", Qt::Key_R))
ORVIXEL_SHORTCUT(pauseRecording, withDefault("pauseRecording", Qt::Key_P))
ORVIXEL_SHORTCUT(toggleDesktopIcons, plain("toggleDesktopIcons"))
ORVIXEL_SHORTCUT(openHistory, plain("openHistory"))
ORVIXEL_SHORTCUT(restoreLast, plain("restoreLast"))
ORVIXEL_SHORTCUT(areaCopy, plain("areaCopy"))
ORVIXEL_SHORTCUT(areaSave, plain("areaSave"))
ORVIXEL_SHORTCUT(areaUpload, plain("areaUpload"))
ORVIXEL_SHORTCUT(areaAnnotate, plain("areaAnnotate"))
ORVIXEL_SHORTCUT(restartRecording, plain("restartRecording"))
ORVIXEL_SHORTCUT(ocrLineBreaks, plain("ocrLineBreaks"))
ORVIXEL_SHORTCUT(ocrOneLine, plain("ocrOneLine"))
ORVIXEL_SHORTCUT(toggleOverlays, plain("toggleOverlays"))
ORVIXEL_SHORTCUT(saveOverlays, plain("saveOverlays"))
ORVIXEL_SHORTCUT(closeOverlays, plain("closeOverlays"))
ORVIXEL_SHORTCUT(annotateFile, plain("annotateFile"))
ORVIXEL_SHORTCUT(annotateClipboard, plain("annotateClipboard"))
ORVIXEL_SHORTCUT(annotateLast, plain("annotateLast"))

#undef ORVIXEL_SHORTCUT

const QList<ShortcutName>& allShortcutNames() {
  using namespace shortcut;
  // The list holds copies of the constants, so an element has a different address from the object
  // its accessor returns.
  static const QList<ShortcutName> names = {
      captureArea(),
      captureWindow(),
      captureFullscreen(),
      capturePrevious(),
      ocr(),
      selfTimer(),
      scrollingCapture(),
      recordArea(),
      pauseRecording(),
      toggleDesktopIcons(),
      openHistory(),
      restoreLast(),
      areaCopy(),
      areaSave(),
      areaUpload(),
      areaAnnotate(),
      restartRecording(),
      ocrLineBreaks(),
      ocrOneLine(),
      toggleOverlays(),
      saveOverlays(),
      closeOverlays(),
      annotateFile(),
      annotateClipboard(),
      annotateLast(),
  };
  return names;
}

// A linear search with an exact, case-sensitive comparison: "captureArea" is found, "capturearea"
// gives null. The pointer refers to an element of the static list and stays valid for the life of
// the process; compare names rather than addresses.
const ShortcutName* shortcutNamed(const QString& name) {
  for (const auto& candidate : allShortcutNames())
    if (candidate.name() == name) return &candidate;
  return nullptr;
}

}  // namespace orvixel
