// The actions on one stored capture: copy, save, GIF, delete, open and upload, mostly from a
// Quick Access card, which shows how they went.
#include "Orvixel/capture/CaptureActions.h"

#include "Orvixel/capture/CaptureDevices.h"
#include "Orvixel/capture/CapturePrompts.h"
#include "Orvixel/capture/Pasteboard.h"
#include "Orvixel/core/Prefs.h"
#include "Orvixel/core/Subsystems.h"
#include "Orvixel/core/Toast.h"
#include "Orvixel/library/FileNames.h"
#include "Orvixel/library/Library.h"
#include "Orvixel/libraryui/QuickAccessController.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/core/Error.h"
#include "platform/defaults/Defaults.h"
#include "platform/log/Loggers.h"
#include "platform/session/DesktopOpener.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace orvixel {
namespace {

// Handed to closeAfterAction after a copy or a save. It is shorter than the 2 s that
// clearMessageLater waits, so a card that closes does so while its message still stands.
constexpr double kCloseDelay = 1.8;
// The comparison in makeGIF is strict, so a clip of exactly 15000 ms still counts as short and
// 15001 ms is the first long one.
constexpr qint64 kLongClipMs = 15001;

QString saveFolder() {
  return defaults().stringValue(key::saveFolder);
}

// A path in `folder` for `base` + `extension` that names no existing file: "name.ext", then
// "name (2).ext", "name (3).ext"…
QString freePath(const QString& folder, const QString& base, const QString& extension) {
  const QDir dir(folder);
  // The loop has no upper bound and ends at the first unused name. With "shot.gif" and "shot
  // (2).gif" present, n = 3 makes the tail " (3).gif". Number and extension travel together as the
  // tail, apart from the base.
  for (int n = 1;; ++n) {
    const QString tail = (n == 1 ? QString() : QStringLiteral(" (%1)").arg(n)) + extension;
    const QString path = dir.filePath(fitFileName(base, tail));
    // QFileInfo::exists follows links and answers false for a link whose target is gone. The
    // isSymLink test keeps such a name from being taken as free.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return path;
  }
}

}  // namespace

CaptureActions::CaptureActions(Neighbours neighbours, std::shared_ptr<TimerSource> timers,
                               QObject* parent)
    : QObject(parent), n_(neighbours), timers_(std::move(timers)) {
  // The parameter was moved from in the initializer list, so the member timers_ is passed on here.
  // quick_ is the last member declared and is therefore destroyed first, while the neighbours and
  // timers_ are still there.
  quick_ = std::make_unique<QuickAccessController>(this, timers_);
  quick_->setLibrary(&n_.access);
}

CaptureActions::~CaptureActions() = default;

bool CaptureActions::copyToPasteboard(const CaptureRecord& record) {
  return copyFileToPasteboard(QUrl::fromLocalFile(n_.library.captureFilePath(record)));
}

void CaptureActions::clearMessageLater(const Card& card, const QString& text) {
  std::weak_ptr<OverlayItem> weak = card;
  // The lambda is a coroutine that outlives this statement, while the closure object does not.
  // Everything it needs therefore comes in as parameters, which are copied into the coroutine
  // frame; captures would dangle after the first suspension. The weak pointer lets the card go
  // away during the wait, and comparing the text leaves a different, newer message alone.
  [](std::shared_ptr<TimerSource> timers, std::weak_ptr<OverlayItem> weak,
     QString text) -> QCoro::Task<> {
    co_await sleepOn(*timers, 2.0);
    if (auto card = weak.lock(); card && card->message() == text) card->setMessage(std::nullopt);
  }(timers_, weak, text);
}

void CaptureActions::copyCard(const Card& card) {
  if (!card || !card->record()) return;
  // A failed copy returns before closeAfterAction, so the card is not sent off and the user can
  // see the message and try again.
  if (!copyToPasteboard(*card->record())) {
    const QString text = QStringLiteral("Couldn't copy");
    card->setMessage(text);
    clearMessageLater(card, text);
    return;
  }
  const QString text = QStringLiteral("Copied");
  card->setMessage(text);
  clearMessageLater(card, text);
  quick_->closeAfterAction(card, QString::fromLatin1(key::closeAfterCopy), kCloseDelay);
}

void CaptureActions::saveCard(const Card& card, SaveMode mode) {
  if (!card || !card->record()) return;
  // A copy, so that the whole save works on one and the same record even if the card is given
  // another one while the panel is open.
  const CaptureRecord record = *card->record();
  bool panel = mode == SaveMode::panel;
  if (mode == SaveMode::setting) {
    const bool ask = defaults().stringValue(key::saveButton) == QLatin1String("ask");
    const bool alt = n_.devices.modifiers() & Qt::AltModifier;
    // Alt inverts the preference. With "ask" stored, a plain click opens the panel and Alt-click
    // goes to the folder; with another value, a plain click goes to the folder and Alt-click opens
    // the panel.
    panel = ask != alt;
  }
  const std::optional<QString> destination =
      panel ? saveWithPanel(record) : exportToSaveFolder(record);
  // None means that the user cancelled or that an alert has already told of the failure, so the
  // card stays open and gets no message.
  if (!destination) return;
  // Just the last folder name is shown: a file saved as /home/me/Pictures/shot.png gives "Saved to
  // Pictures".
  const QString text =
      QStringLiteral("Saved to ") + QFileInfo(*destination).absoluteDir().dirName();
  card->setMessage(text);
  clearMessageLater(card, text);
  quick_->closeAfterAction(card, QString::fromLatin1(key::closeAfterSave), kCloseDelay);
}

std::optional<QString> CaptureActions::exportToSaveFolder(const CaptureRecord& record) {
  try {
    return n_.library.exportCapture(record, saveFolder());
  } catch (const std::exception& error) {
    n_.prompts.alert(QStringLiteral("Couldn't save"), describeError(error));
    return std::nullopt;
  }
}

std::optional<QString> CaptureActions::saveWithPanel(const CaptureRecord& record) {
  const QString source = n_.library.captureFilePath(record);
  const QString extension = QFileInfo(record.fileName).suffix();
  const QString proposed = n_.library.exportName(record) + QLatin1Char('.') + extension;
  const std::optional<QString> chosen = n_.prompts.savePanel(saveFolder(), proposed);
  if (!chosen || chosen->isEmpty()) return std::nullopt;
  try {
    // Replacing the library's own file with a copy of itself would put the stored capture at risk,
    // so this choice is refused before anything is written. The throw lands in the catch below and
    // shares its alert with real copy errors.
    if (sameFile(*chosen, source))
      throw Error(QStringLiteral("That is the capture's own file. Choose another place."));
    copyReplacing(source, *chosen);
    return *chosen;
  } catch (const std::exception& error) {
    n_.prompts.alert(QStringLiteral("Couldn't save"), describeError(error));
    return std::nullopt;
  }
}

void CaptureActions::makeGIF(const CaptureRecord& record) {
  const QString source = n_.library.captureFilePath(record);
  // A file already there is never replaced: the name is numbered instead.
  const QString destination =
      freePath(saveFolder(), Library::fileNameBaseForRecord(record), QStringLiteral(".gif"));
  // A record without a duration is treated as a short clip and gets the plain toast.
  if (!record.durationMs || *record.durationMs < kLongClipMs)
    n_.prompts.toast(QStringLiteral("Making a GIF…"), std::nullopt, 10);
  else
    n_.prompts.toast(QStringLiteral("Making a GIF…"),
                     QStringLiteral("Long clips make big GIFs; only the first 60 s are used"), 4);
  // The returned task is dropped on purpose: a QCoro task starts at once and keeps running without
  // its handle, so the caller does not wait for the encoding.
  makeGIFTask(source, destination);
}

QCoro::Task<> CaptureActions::makeGIFTask(QString source, QString destination) {
  // This object may be destroyed while the encoder runs. Settings are read before the wait, the
  // paths are owned by the coroutine frame, and no member is touched afterwards until this pointer
  // has been checked.
  QPointer<CaptureActions> self(this);
  // Stored values can be anything; a frame rate of 0 or less would never end the frame times.
  const int fps = std::clamp(defaults().intValue(key::gifFPS), 1, 50);
  const int width = std::clamp(defaults().intValue(key::gifWidth), 16, 4096);
  const bool optimize = defaults().boolValue(key::gifOptimize);
  // The error is kept as text instead of being shown in the catch block, so that success and
  // failure both pass the check of self first.
  std::optional<QString> failure;
  try {
    // The 60 is the limit in seconds that the toast for long clips announces.
    co_await n_.gif.encodeGIF(source, destination, fps, width, 60, optimize);
  } catch (const std::exception& error) {
    failure = describeError(error);
  }
  if (!self) co_return;
  if (failure) {
    n_.prompts.toast(QStringLiteral("Couldn't make the GIF"), failure, 2.5);
    co_return;
  }
  n_.prompts.toast(QStringLiteral("GIF saved"), QFileInfo(destination).fileName(), 2.5);
  n_.prompts.revealFile(destination);
}

void CaptureActions::deleteCard(const Card& card) {
  if (!card) return;
  if (const auto record = card->record()) {
    try {
      // A failed delete is logged without an alert, and the card is dismissed all the same. A card
      // that has no record yet skips the deletion and is just dismissed.
      n_.library.deleteCapture(*record);
    } catch (const std::exception& error) {
      libraryLog().error(QStringLiteral("delete failed: %1").arg(describeError(error)));
    }
  }
  quick_->dismiss(card);
}

void CaptureActions::openCard(const Card& card) {
  if (!card || !card->record()) return;
  const CaptureRecord& record = *card->record();
  if (record.isMovie())
    DesktopOpener::openFile(n_.library.captureFilePath(record));
  else
    n_.editor.openEditor(record, n_.library);
}

void CaptureActions::uploadCard(const Card& card) {
  if (!card || !card->record()) return;
  // The callbacks hold the card weakly, so a running upload does not keep a dismissed card alive.
  // They serve the given card even when uploadCapture finds no card for the record; if it finds
  // this same card, both layers set the same values.
  std::weak_ptr<OverlayItem> weak = card;
  UploadCallbacks callbacks;
  callbacks.onRecord = [weak](const CaptureRecord& record) {
    if (auto c = weak.lock()) c->setRecord(record);
  };
  callbacks.onUploadProgress = [weak](std::optional<double> progress) {
    if (auto c = weak.lock()) {
      c->setProgress(progress);
      // Progress means a new attempt is under way, so the failure mark of an earlier one is taken
      // off.
      c->setFailed(false);
    }
  };
  callbacks.onFinish = [weak](bool failed) {
    if (auto c = weak.lock()) {
      c->setProgress(std::nullopt);
      c->setFailed(failed);
    }
  };
  uploadCapture(*card->record(), std::move(callbacks));
}

void CaptureActions::uploadCapture(const CaptureRecord& record, UploadCallbacks callbacks) {
  // The lookup goes by capture id, so an upload started elsewhere also shows on the card of that
  // capture. Without a card, a toast reports the copied link and the other callbacks go through
  // unchanged.
  const Card shown = quick_->model().cardForCapture(record.id);
  if (!shown) {
    UploadCallbacks toasted = callbacks;
    toasted.onLinkCopied = [next = callbacks.onLinkCopied] {
      Toast::show(QStringLiteral("Link copied"));
      if (next) next();
    };
    n_.uploads.uploadCapture(record, std::move(toasted));
    return;
  }
  std::weak_ptr<OverlayItem> weak = shown;
  // Each wrapper keeps the caller's callback as `next` and tests it before the call, since a
  // caller may leave some unset and calling an empty std::function throws. `next` runs even when
  // the card is gone.
  UploadCallbacks wrapped = callbacks;
  wrapped.onRecord = [weak, next = callbacks.onRecord](const CaptureRecord& updated) {
    if (auto c = weak.lock()) c->setRecord(updated);
    if (next) next(updated);
  };
  wrapped.onUploadProgress = [weak, next = callbacks.onUploadProgress](std::optional<double> p) {
    if (auto c = weak.lock()) {
      c->setProgress(p);
      c->setFailed(false);
    }
    if (next) next(p);
  };
  wrapped.onFinish = [weak, next = callbacks.onFinish](bool failed) {
    if (auto c = weak.lock()) {
      c->setProgress(std::nullopt);
      c->setFailed(failed);
    }
    if (next) next(failed);
  };
  // Card and actions can disappear independently during the upload. With the card alive but this
  // object gone, the progress is still cleared, but message and closing are skipped because both
  // go through self.
  QPointer<CaptureActions> self(this);
  wrapped.onLinkCopied = [weak, self, next = callbacks.onLinkCopied] {
    if (auto c = weak.lock()) {
      c->setProgress(std::nullopt);
      if (self) {
        const QString text = QStringLiteral("Link copied");
        c->setMessage(text);
        self->clearMessageLater(c, text);
        self->quickAccess().closeAfterAction(c, QString::fromLatin1(key::closeAfterUpload), 1.8);
      }
    }
    if (next) next();
  };
  n_.uploads.uploadCapture(record, std::move(wrapped));
}

void CaptureActions::copyCardLink(const Card& card) {
  if (!card || !card->record() || !card->record()->shareUrl) return;
  auto data = std::make_unique<QMimeData>();
  data->setText(orvixel::linkToCopy(*card->record()->shareUrl));
  // Both outcomes use the same timed message. Unlike copyCard, this does not ask for the card to
  // be closed.
  const QString text = clipboard().write(std::move(data)) ? QStringLiteral("Link copied")
                                                          : QStringLiteral("Couldn't copy");
  card->setMessage(text);
  clearMessageLater(card, text);
}

}  // namespace orvixel
