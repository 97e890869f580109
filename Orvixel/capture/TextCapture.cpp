#include "Orvixel/capture/TextCapture.h"

#include "Orvixel/capture/CaptureController.h"
#include "Orvixel/capture/CaptureDevices.h"
#include "Orvixel/capture/OCR.h"
#include "Orvixel/capture/ShotDecorations.h"
#include "Orvixel/capture/ShutterSound.h"
#include "Orvixel/core/Prefs.h"
#include "Orvixel/library/HistoryStore.h"
#include "Orvixel/library/Library.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/core/FreedMemory.h"
#include "platform/core/Tasks.h"
#include "platform/defaults/Defaults.h"
#include "platform/power/PowerState.h"
#include "platform/session/DesktopOpener.h"

#include <QMimeData>
#include <QTextBoundaryFinder>
#include <QThread>
#include <QThreadPool>

namespace orvixel {
namespace {

constexpr int kFirstLineLength = 60;

// Readings for search take turns on a thread of their own. Each one holds a recognition engine
// (tens of megabytes) and an enlarged copy of the capture; a burst of captures read side by side
// would make an engine for each, spread over the heaps of as many threads, only to drop all but
// one afterwards. Queued rather than waiting on a lock, they leave the shared pool's threads to
// the work someone is waiting for (a text capture, the desktop cover).
QThreadPool& indexingQueue() {
  static QThreadPool* queue = [] {
    auto* pool = new QThreadPool;
    pool->setMaxThreadCount(1);
    pool->setThreadPriority(QThread::LowPriority);
    return pool;
  }();
  return *queue;
}

std::optional<QString> chosenLanguage() {
  const QString language = defaults().stringValue(QString::fromLatin1(key::ocrLanguage));
  if (language.isEmpty() || language == u"auto") return std::nullopt;
  return language;
}

bool isLineBreak(QChar c) {
  return c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == QChar(0x85) ||
         c == QChar(0x2028) || c == QChar(0x2029);
}

bool isBlank(QChar c) {
  return c == u'\t' || c.category() == QChar::Separator_Space;
}

// The first `count` user-perceived characters of `text`, or all of it; whether it was cut.
std::pair<QString, bool> firstCharacters(const QString& text, int count) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int seen = 0;
  for (int end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
    if (++seen == count) {
      return {text.left(end), end < text.size()};
    }
  }
  return {text, false};
}

QCoro::Task<> pendingNotice(CancelToken token, TextCapture::ShowNotice show) {
  co_await sleepForSeconds(TextCapture::kPendingDelay);
  if (token.isCancelled()) co_return;
  show({QStringLiteral("Recognizing text…"), std::nullopt, std::nullopt,
        TextCapture::kPendingSeconds});
}

}  // namespace

TextCapture::TextCapture(CaptureDevices& devices, Library& library, ShowNotice notice)
    : devices_(devices), library_(library), notice_(std::move(notice)) {}

TextCapture::~TextCapture() {
  std::unique_lock lock(jobs_->mutex);
  jobs_->idle.wait(lock, [this] { return jobs_->running == 0; });
}

void TextCapture::show(const Notice& notice) const {
  if (notice_) {
    notice_(notice);
  } else {
    Toast::show(notice.title, notice.detail, notice.action, notice.seconds);
  }
}

QString TextCapture::oneLineForm(const QString& text) {
  QStringList pieces;
  QString piece;
  auto flush = [&] {
    qsizetype from = 0;
    qsizetype to = piece.size();
    while (from < to && isBlank(piece[from])) ++from;
    while (to > from && isBlank(piece[to - 1])) --to;
    if (to > from) pieces << piece.mid(from, to - from);
    piece.clear();
  };
  for (QChar c : text) {
    if (isLineBreak(c)) {
      flush();
    } else {
      piece += c;
    }
  }
  flush();
  return pieces.join(u' ');
}

TextCapture::Notice TextCapture::copiedNotice(const QString& text,
                                              const std::optional<QUrl>& link) {
  const QStringList pieces = text.split(u'\n');
  const qsizetype n = pieces.size();
  QString first;
  for (const QString& p : pieces) {
    if (!p.isEmpty()) {
      first = p;
      break;
    }
  }
  const auto [shown, cut] = firstCharacters(first, kFirstLineLength);
  Notice notice;
  notice.title = QStringLiteral("Copied %1 line%2 of text").arg(n).arg(n == 1 ? "" : "s");
  notice.detail = cut ? shown + QStringLiteral("…") : shown;
  if (link) {
    const QUrl url = *link;
    notice.action = ToastView::Action{QStringLiteral("Open Link"), [url] { openLink(url); }};
    notice.seconds = 6;
  }
  return notice;
}

void TextCapture::openLink(const QUrl& url) {
  DesktopOpener::openUrl(url);
}

QCoro::Task<> TextCapture::captureText(bool oneLine, StartInstant start) {
  const std::optional<SelectedArea> selected = co_await selectArea(devices_, start);
  if (!selected) co_return;
  const QImage image =
      co_await devices_.captureDisplay(selected->screen.id, selected->localRect(), false);
  playShutterSound();

  const double scale = selected->screen.scale;
  const bool correction = defaults().boolValue(QString::fromLatin1(key::ocrLanguageCorrection));
  const std::optional<QString> language = chosenLanguage();

  CancelToken pending;
  pendingNotice(pending, [this](const Notice& n) { show(n); });
  auto recognise = [image, scale, correction, language] {
    return OCR::readText(image, scale, correction, language);
  };
  QString text;
  try {
    text = co_await runInBackground(std::move(recognise), Priority::Utility);
  } catch (...) {
    pending.cancel();
    throw;
  }
  pending.cancel();

  if (oneLine) text = oneLineForm(text);
  if (text.isEmpty()) {
    show({QStringLiteral("No text found"), std::nullopt, std::nullopt, 2.5});
  } else {
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    clipboard().write(std::move(data));
    const std::optional<QUrl> link = defaults().boolValue(QString::fromLatin1(key::ocrDetectLinks))
                                         ? OCR::firstLink(text)
                                         : std::nullopt;
    show(copiedNotice(text, link));
  }
  if (defaults().boolValue(QString::fromLatin1(key::keepOCRCaptures)))
    co_await keepImage(image, scale);
}

QCoro::Task<> TextCapture::keepImage(QImage image, double scale) {
  const std::pair<QImage, double> decorated = applyShotDecorations(image, scale);
  // Read through a pointer into this frame, which outlives the wait (see Tasks.h).
  struct Job {
    const Library* library;
    QImage image;
    bool jpeg;
    double scale;
  } job{&library_, decorated.first, imageFormatIsJPEG(), decorated.second};
  const Job* input = &job;
  std::optional<CaptureRecord> stored;
  try {
    stored = co_await runInBackground([input] {
      return input->library->saveImageCapture(input->image, input->jpeg, input->scale);
    });
  } catch (const std::exception&) {
    // The text is on the clipboard already; a failed store of its picture is not reported.
    co_return;
  }
  indexText(*stored, job.image, job.scale);
}

void TextCapture::waitUntilIndexed() {
  indexingQueue().waitForDone();
}

void TextCapture::indexText(const CaptureRecord& record, const QImage& image, double scale) {
  const bool correction = defaults().boolValue(QString::fromLatin1(key::ocrLanguageCorrection));
  const HistoryStore* store = &library_.store();
  const QString id = record.id;
  {
    std::lock_guard lock(jobs_->mutex);
    ++jobs_->running;
  }
  std::shared_ptr<Jobs> jobs = jobs_;
  indexingQueue().start([jobs, store, id, image, scale, correction] {
    auto index = [&] {
      if (powerState().powerSaving()) return;
      QString text;
      try {
        text = OCR::readText(image, scale, correction, std::nullopt);
      } catch (const std::exception&) {
        return;
      }
      try {
        store->updateOCRText(id, text);
      } catch (const std::exception&) {
        // The row keeps its previous text.
      }
    };
    index();
    std::lock_guard lock(jobs->mutex);
    // The engine's working memory is freed by now; once the last reading is done it goes back
    // to the system with the rest.
    if (--jobs->running == 0) releaseFreedMemorySoon();
    jobs->idle.notify_all();
  });
}

}  // namespace orvixel
