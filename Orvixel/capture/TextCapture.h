#pragma once

#include "Orvixel/core/Subsystems.h"
#include "Orvixel/core/Toast.h"

#include <QCoroTask>
#include <QImage>
#include <QString>
#include <QUrl>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace orvixel {

class CaptureDevices;
class Library;
struct CaptureRecord;

// Text capture: the user drags an area, its text goes to the clipboard and a notice says how
// many lines were copied (offering to open the first web link); and the silent recognition
// after every stored screenshot that makes captures searchable by their text. Main thread;
// recognition runs on background threads.
class TextCapture {
 public:
  struct Notice {
    QString title;
    std::optional<QString> detail;
    std::optional<ToastView::Action> action;
    double seconds = 2.5;
  };
  using ShowNotice = std::function<void(const Notice&)>;

  // `notice` shows a toast (Toast::show when empty).
  TextCapture(CaptureDevices& devices, Library& library, ShowNotice notice = {});
  // Waits for the index jobs still running: they write through the library, which the owner
  // drops next.
  ~TextCapture();

  // The command: select, grab, recognise, copy, tell. Throws the grab's CaptureError and the
  // recogniser's RecognitionError (the gate reports them); a cancelled selection ends quietly.
  QCoro::Task<> captureText(bool oneLine, StartInstant start);

  // Recognises `image` in the background and writes its text into the record's row; skipped in
  // power-saver mode; every failure is silent. Returns at once.
  void indexText(const CaptureRecord& record, const QImage& image, double scale);
  // Blocks until every reading queued by indexText, in any instance, has ended (tests).
  static void waitUntilIndexed();

  // The text as one line: pieces between line breaks, trimmed of spaces and tabs, the empty ones
  // dropped, joined by single spaces.
  static QString oneLineForm(const QString& text);
  // The notice for copied text ("Copied 3 lines of text", its first line as detail).
  static Notice copiedNotice(const QString& text, const std::optional<QUrl>& link);
  static void openLink(const QUrl& url);

  // How long the notice "Recognizing text…" waits before it shows, and how long it stays.
  static constexpr double kPendingDelay = 0.2;
  static constexpr double kPendingSeconds = 10;

 private:
  QCoro::Task<> keepImage(QImage image, double scale);
  void show(const Notice& notice) const;

  // The index jobs in flight, shared with the jobs themselves.
  struct Jobs {
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
  };

  CaptureDevices& devices_;
  Library& library_;
  ShowNotice notice_;
  std::shared_ptr<Jobs> jobs_ = std::make_shared<Jobs>();
};

}  // namespace orvixel
