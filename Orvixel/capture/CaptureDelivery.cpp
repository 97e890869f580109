#include "Orvixel/capture/CaptureDelivery.h"

#include "Orvixel/capture/CaptureActions.h"
#include "Orvixel/capture/CaptureNeighbours.h"
#include "Orvixel/capture/CapturePrompts.h"
#include "Orvixel/capture/ShotDecorations.h"
#include "Orvixel/capture/ShutterSound.h"
#include "Orvixel/capture/TextCapture.h"
#include "Orvixel/core/Icon.h"
#include "Orvixel/core/Prefs.h"
#include "Orvixel/editor/EditedCapture.h"
#include "Orvixel/library/Library.h"
#include "Orvixel/libraryui/QuickAccessController.h"
#include "platform/core/FreedMemory.h"
#include "platform/core/Tasks.h"
#include "platform/defaults/Defaults.h"
#include "platform/log/Loggers.h"

#include <QTextBoundaryFinder>

namespace orvixel {
namespace {

constexpr int kMaxNameLength = 200;  // user-perceived characters

}  // namespace

CaptureDelivery::CaptureDelivery(Library& library, CapturePrompts& prompts, CaptureEditor& editor,
                                 CaptureActions& actions, TextCapture& text, QObject* parent)
    : QObject(parent),
      library_(library),
      prompts_(prompts),
      editor_(editor),
      actions_(actions),
      text_(text) {}

QImage CaptureDelivery::placeholderPicture() {
  return iconPixmap(QStringLiteral("image"), 160, QColor(Qt::white)).toImage();
}

QImage CaptureDelivery::cardPicture(const QImage& image) {
  QImage picture = downscaleImage(image, kCardPictureSide).value_or(image);
  picture.setDevicePixelRatio(1);
  return picture;
}

Card CaptureDelivery::showCard(const QImage& picture) {
  auto card = std::make_shared<OverlayItem>(picture);
  actions_.quickAccess().add(card);
  actions_.quickAccess().scheduleAutoClose(card);
  actions_.quickAccess().settle();
  return card;
}

QCoro::Task<> CaptureDelivery::deliverCapture(QImage image, StartInstant start,
                                              CaptureAction action, double scale) {
  return deliverCapture(std::move(image), start, action, scale, std::nullopt);
}

QCoro::Task<> CaptureDelivery::deliverCapture(QImage image, StartInstant start,
                                              CaptureAction action, double scale,
                                              std::optional<InlineEdit> edited) {
  // An empty grab would make a file nothing can show; it ends here.
  if (image.isNull() || image.width() < 1 || image.height() < 1) {
    captureLog().info(QStringLiteral("capture gave no pixels; nothing stored"));
    co_return;
  }
  QPointer<CaptureDelivery> self(this);
  playShutterSound();
  // No structured bindings here: they are not safe across suspension points in our compiler.
  // An inline edit was drawn over these very pixels; decorations would move them.
  const std::pair<QImage, double> decorated =
      edited ? std::pair<QImage, double>(image, scale) : applyShotDecorations(image, scale);
  const QImage working = decorated.first;
  const double workingScale = decorated.second;
  const bool jpeg = imageFormatIsJPEG();

  // The background job reads its inputs through a pointer into this frame, which outlives the
  // wait; lambdas owning Qt values are not passed across the suspension. It starts at once, so
  // the file is being written while the card is made and shown.
  struct Job {
    const Library* library;
    QImage image;
    bool jpeg;
    double scale;
  } job{&library_, working, jpeg, workingScale};
  const Job* input = &job;
  QCoro::Task<CaptureRecord> saving = runInBackground([input] {
    return input->library->saveImageCapture(input->image, input->jpeg, input->scale);
  });

  Card card;
  std::optional<CaptureRecord> stored;
  std::exception_ptr failure;
  try {
    if (defaults().boolValue(key::quickAccessAfterShot)) {
      card = showCard(cardPicture(edited ? edited->rendered : working));
      const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - start);
      captureLog().info(
          QStringLiteral("thumbnail visible %1 ms after hotkey").arg(elapsed.count()));
    }
  } catch (...) {
    // The save runs on and must end before this frame goes; its outcome decides the rest.
    captureLog().error(QStringLiteral("the capture's card could not be shown"));
  }
  try {
    stored = co_await std::move(saving);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  // The grab, its decorated copy and the encoder's buffers are freed by now or with this frame.
  releaseFreedMemorySoon();
  if (failure) {
    if (card) actions_.quickAccess().dismiss(card);
    prompts_.alert(QStringLiteral("Couldn't save the capture"), describeError(failure));
    co_return;
  }
  CaptureRecord record = *stored;
  if (edited) {
    try {
      const CaptureRecord plain = record;
      record = co_await storeEdit(&plain, &*edited);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
      // The plain capture stays in the library; only the edit is lost.
      if (card) actions_.quickAccess().dismiss(card);
      prompts_.alert(QStringLiteral("Couldn't save the capture"), describeError(failure));
      co_return;
    }
  }
  // Searchable text for the History window, in the background; the delivery does not wait.
  text_.indexText(record, working, workingScale);

  if (defaults().boolValue(key::askNameAfterCapture)) {
    const QString current = Library::fileNameForRecord(record);
    const std::optional<QString> name = promptForName(
        QStringLiteral("Name this capture"), QStringLiteral("Used for saved files and uploads."),
        current, QStringLiteral("Save"));
    if (name && *name != Library::fileNameForRecord(record)) {
      record.title = *name;
      try {
        library_.store().updateTitle(record.id, record.title);
      } catch (const std::exception&) {
        // The title still serves this delivery; the row keeps its old name.
      }
    }
  }
  if (card) card->setRecord(record);
  runAction(action, record, card);
}

QCoro::Task<CaptureRecord> CaptureDelivery::storeEdit(const CaptureRecord* record,
                                                      const InlineEdit* edited) {
  // The inputs live in the caller's frame, which waits for this one.
  const Library* library = &library_;
  auto work = [library, record, edited] {
    return saveEditedCapture(*library, *record, edited->rendered, edited->document);
  };
  co_return co_await runInBackground(std::move(work));
}

void CaptureDelivery::runAction(CaptureAction action, const CaptureRecord& record,
                                const Card& card) {
  const auto save = [&] {
    if (card)
      actions_.saveCard(card, SaveMode::folder);
    else
      actions_.exportToSaveFolder(record);
  };
  const auto upload = [&] {
    if (card)
      actions_.uploadCard(card);
    else
      actions_.uploadCapture(record, {});
  };
  switch (action) {
    case CaptureAction::copy:
      prompts_.toast(actions_.copyToPasteboard(record) ? QStringLiteral("Copied")
                                                       : QStringLiteral("Couldn't copy"),
                     std::nullopt, 2.5);
      return;
    case CaptureAction::save:
      save();
      return;
    case CaptureAction::upload:
      upload();
      return;
    case CaptureAction::annotate:
      editor_.openEditor(record, library_);
      return;
    case CaptureAction::standard:
      if (defaults().boolValue(key::copyAfterCapture) && !actions_.copyToPasteboard(record))
        prompts_.toast(QStringLiteral("Couldn't copy"), std::nullopt, 2.5);
      if (defaults().boolValue(key::autoSave)) save();
      if (defaults().boolValue(key::autoUpload)) upload();
      if (defaults().boolValue(key::annotateAfterShot)) editor_.openEditor(record, library_);
      return;
  }
}

QString CaptureDelivery::finishedName(const QString& typed, const QString& currentName) {
  const QString trimmed = typed.trimmed();
  if (trimmed.isEmpty()) return currentName;
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, trimmed);
  int count = 0;
  qsizetype end = 0;
  while (count < kMaxNameLength) {
    const qsizetype next = graphemes.toNextBoundary();
    if (next < 0) return trimmed;
    end = next;
    ++count;
  }
  return trimmed.left(end);
}

std::optional<QString> CaptureDelivery::promptForName(const QString& title, const QString& message,
                                                      const QString& currentName,
                                                      const QString& confirm) {
  const std::optional<QString> typed = prompts_.askText(title, message, currentName, confirm);
  if (!typed) return std::nullopt;
  return finishedName(*typed, currentName);
}

void CaptureDelivery::deliverRecording(const CaptureRecord& record,
                                       const std::optional<QImage>& poster) {
  Card card;
  if (defaults().boolValue(key::quickAccessAfterRecording)) {
    card = showCard(poster ? cardPicture(*poster) : placeholderPicture());
    card->setRecord(record);
  }
  if (defaults().boolValue(key::copyAfterRecording) && !actions_.copyToPasteboard(record))
    prompts_.toast(QStringLiteral("Couldn't copy"), std::nullopt, 2.5);
  if (defaults().boolValue(key::saveAfterRecording)) {
    if (card)
      actions_.saveCard(card, SaveMode::folder);
    else
      actions_.exportToSaveFolder(record);
  }
  if (defaults().boolValue(key::uploadAfterRecording)) {
    if (card)
      actions_.uploadCard(card);
    else
      actions_.uploadCapture(record, {});
  }
}

}  // namespace orvixel
