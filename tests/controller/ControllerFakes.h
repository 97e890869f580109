#pragma once

#include "Orvixel/capture/CaptureDevices.h"
#include "Orvixel/capture/CaptureError.h"
#include "Orvixel/capture/CaptureNeighbours.h"
#include "Orvixel/capture/CapturePrompts.h"
#include "Orvixel/core/RecordingPanels.h"
#include "platform/core/Tasks.h"

#include <QColor>
#include <QImage>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace orvixel::test {

// The recording border and countdown, recorded: "show", "hide" and "countdown N" in order; the
// countdown answers `countdownAnswer`.
class FakeRecordingPanels : public RecordingPanels {
 public:
  // A border writes into its owner's log, so the panels object must outlive the borders it made.
  // The rect passed to show() is not recorded.
  class Border : public AreaBorder {
   public:
    explicit Border(FakeRecordingPanels& owner) : owner_(owner) {}
    void show(const QRectF&) override { owner_.log.push_back(QStringLiteral("show")); }
    void hide() override { owner_.log.push_back(QStringLiteral("hide")); }

   private:
    FakeRecordingPanels& owner_;
  };
  std::unique_ptr<AreaBorder> makeBorder() override { return std::make_unique<Border>(*this); }
  // Returns without letting any time pass, so a three-second timer costs the test nothing.
  QCoro::Task<bool> countdown(QRectF over, int from) override {
    log.push_back(QStringLiteral("countdown %1").arg(from));
    countdownOver = over;
    co_return countdownAnswer;
  }
  std::vector<QString> log;
  QRectF countdownOver;
  bool countdownAnswer = true;
};

// A scripted desktop: displays of solid colours, a selection answered from a queue (or held
// until the test answers), a counted cover and a recorded window backdrop.
class FakeCaptureDevices : public CaptureDevices {
 public:
  struct DisplayCall {
    DisplayID id;
    std::optional<QRectF> rect;
    bool cursor;
  };
  struct SelectCall {
    SelectionMode mode;
    QList<quint32> stills;
    bool keepOpen;
  };

  // Frames are in global points; the scale turns them into pixels when an image is made. Tests
  // needing two screens replace the whole list.
  std::vector<CaptureScreen> displays{{1, QRectF(0, 0, 400, 300), 1, nullptr}};
  QPointF pointerAt{10, 10};
  Qt::KeyboardModifiers held;
  // Taken from the front, one for each select() that is not held.
  std::deque<SelectionResult> answers;
  bool holdSelection = false;  // keep select() pending until answer()
  QList<DisplayID> failingDisplays;
  int failFirstCalls = 0;  // that many grabs fail before any succeeds
  // While set, every grab fails with this kind, and failFirstCalls is not counted down.
  std::optional<CaptureError::Kind> displayError;
  std::optional<CaptureError::Kind> windowError;
  QImage windowImage;
  double windowScale = 1;
  QColor backdropColor = Qt::green;
  QHash<quint32, QRectF> windowFrames;  // global points

  struct AnnotateCall {
    QImage image;
    double scale;
    DisplayID id;
    QRectF globalRect;
    InlineCapture capture;
  };
  // Answers inline annotation; cancelled when empty.
  std::function<std::optional<InlineResult>(const AnnotateCall&)> onAnnotate;
  std::vector<AnnotateCall> annotateCalls;

  std::vector<DisplayCall> displayCalls;
  std::vector<SelectCall> selectCalls;
  // The first counters grow with every call, whereas coverCount follows how many covers are up at
  // the moment.
  int coverShows = 0, coverForced = 0, coverHides = 0, coverWaits = 0, refreshes = 0;
  int coverCount = 0;
  int backdrops = 0;
  int closes = 0;

  // The colour of a display's pixels.
  static QColor colorOf(DisplayID id) {
    return QColor::fromHsv(int(id * 60) % 360, 200, 200).toRgb();
  }

  // Ends a held select(). Call it after that select() has begun, because each held one starts with
  // a new pending_.
  void answer(const SelectionResult& result) { pending_.resume(result); }

  // Failures are tried in order: the general error, the count of first failures, the failing ids,
  // then an unknown id. The error is thrown inside the coroutine and so reaches whoever awaits it.
  QCoro::Task<QImage> captureDisplay(DisplayID id, std::optional<QRectF> rect,
                                     bool showsCursor) override {
    displayCalls.push_back({id, rect, showsCursor});
    if (displayError) throw CaptureError(*displayError);
    if (failFirstCalls > 0) {
      --failFirstCalls;
      throw CaptureError(CaptureError::Kind::displayNotFound);
    }
    if (failingDisplays.contains(id)) throw CaptureError(CaptureError::Kind::displayNotFound);
    const CaptureScreen* screen = find(id);
    if (!screen) throw CaptureError(CaptureError::Kind::displayNotFound);
    // Without a rect the whole frame is taken. Sizes are in points, so 100 x 50 on a display with
    // scale 2 becomes 200 x 100 pixels. The rect is not clipped to the display.
    const QSizeF points = rect ? rect->size() : screen->frame.size();
    QImage image((points * screen->scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(colorOf(id));
    co_return image;
  }
  // The window id is ignored: every window gives the same image and scale.
  QCoro::Task<std::pair<QImage, double>> captureWindow(quint32) override {
    if (windowError) throw CaptureError(*windowError);
    co_return std::pair{windowImage, windowScale};
  }
  QCoro::Task<> refreshShareableContent() override {
    ++refreshes;
    co_return;
  }
  // True just while a held selection waits; one answered from the queue is never seen as busy.
  bool overlayBusy() const override { return pendingOpen_; }
  QCoro::Task<SelectionResult> select(SelectionMode mode, StartInstant,
                                      std::optional<SelectionRecordingPick>, FrozenStills stills,
                                      bool keepOpen) override {
    selectCalls.push_back({mode, stills.keys(), keepOpen});
    if (holdSelection) {
      // A fresh OneShot is needed for each held selection, as the earlier one may already have
      // been used. The busy flag is raised before the wait and dropped before the result goes out,
      // so the controller finds the overlay free when it continues.
      pending_ = OneShot<SelectionResult>();
      pendingOpen_ = true;
      SelectionResult result = co_await pending_;
      pendingOpen_ = false;
      co_return result;
    }
    // Queueing nothing is how a test makes the user cancel.
    if (answers.empty()) co_return SelectionResult::cancelled();
    SelectionResult next = answers.front();
    answers.pop_front();
    co_return next;
  }
  void closeOverlay() override { ++closes; }
  void prepareSelection() override { ++prepares; }
  int prepares = 0;
  // Not a coroutine itself: the call is recorded and onAnnotate asked at once, before a task is
  // handed back. That leaves answered() to wrap the finished result.
  QCoro::Task<std::optional<InlineResult>> annotate(const QImage& image, double scale, DisplayID id,
                                                    QRectF globalRect,
                                                    const InlineCapture& capture) override {
    annotateCalls.push_back({image, scale, id, globalRect, capture});
    // The overlay closes as the run ends.
    ++closes;
    return answered(onAnnotate ? onAnnotate(annotateCalls.back()) : std::nullopt);
  }
  void showCover(bool force) override {
    ++coverShows;
    if (force) ++coverForced;
    ++coverCount;
  }
  // coverCount stops at zero, so a hide without a matching show appears in coverHides and not as a
  // negative count.
  void hideCover() override {
    ++coverHides;
    if (coverCount > 0) --coverCount;
  }
  QCoro::Task<> waitForCover() override {
    ++coverWaits;
    co_return;
  }
  std::vector<CaptureScreen> screens() const override { return displays; }
  std::optional<CaptureScreen> screenForDisplay(DisplayID id) const override {
    if (const CaptureScreen* s = find(id)) return *s;
    return std::nullopt;
  }
  // The left and upper edges belong to a screen, the right and lower ones do not. Because y goes
  // up, f.top() is the lower edge, hence the reversed comparison. For screens side by side at x
  // 400, that x is on the second alone. A pointer outside them all falls back to the first screen.
  std::optional<CaptureScreen> screenUnderMouse() const override {
    for (const CaptureScreen& s : displays) {
      const QRectF& f = s.frame;
      if (pointerAt.x() >= f.left() && pointerAt.x() < f.left() + f.width() &&
          pointerAt.y() > f.top() && pointerAt.y() <= f.top() + f.height())
        return s;
    }
    if (displays.empty()) return std::nullopt;
    return displays.front();
  }
  QPointF pointer() const override { return pointerAt; }
  Qt::KeyboardModifiers modifiers() const override { return held; }
  std::optional<QRectF> windowFrame(quint32 windowID) const override {
    return windowFrames.contains(windowID) ? std::optional<QRectF>(windowFrames.value(windowID))
                                           : std::nullopt;
  }
  // The result is 20 pixels larger each way, so 100 x 50 becomes 120 x 70, and is filled with one
  // colour. The window's picture is not drawn into it; size and colour show that the backdrop was
  // applied.
  QImage windowBackdrop(const QImage& image, const CaptureScreen&, double) override {
    ++backdrops;
    QImage out(image.width() + 20, image.height() + 20, QImage::Format_ARGB32_Premultiplied);
    out.fill(backdropColor);
    return out;
  }

 private:
  // Takes the result by value, so it lives in the coroutine's own frame and does not depend on the
  // caller's variables.
  static QCoro::Task<std::optional<InlineResult>> answered(std::optional<InlineResult> result) {
    co_return result;
  }
  // Points into displays, so the pointer holds until that list is changed; callers use or copy it
  // straight away.
  const CaptureScreen* find(DisplayID id) const {
    for (const CaptureScreen& s : displays)
      if (s.id == id) return &s;
    return nullptr;
  }
  OneShot<SelectionResult> pending_;
  bool pendingOpen_ = false;
};

// Scripted answers to every question; records every notice.
class FakeCapturePrompts : public CapturePrompts {
 public:
  struct Toast {
    QString title;
    std::optional<QString> detail;
    double seconds;
  };
  int permissionWindows = 0;
  QList<std::pair<QString, QString>> alerts;
  // This and the two paths below are not used up by a question: an answer stays until the test
  // changes it, and an empty one means the user cancelled.
  std::optional<QString> typedName;
  std::optional<QString> savePath;
  std::optional<QString> openPath;
  std::vector<Toast> toasts;
  QStringList revealed;
  QStringList questions;  // titles of the prompts and panels shown

  void showPermissionWindow() override { ++permissionWindows; }
  void alert(const QString& message, const QString& informative) override {
    alerts.append({message, informative});
  }
  std::optional<QString> askText(const QString& title, const QString&, const QString&,
                                 const QString&) override {
    questions << title;
    return typedName;
  }
  std::optional<QString> savePanel(const QString&, const QString& name) override {
    // The prefix keeps a save panel's suggested name apart from the titles and messages in the
    // same list.
    questions << "save:" + name;
    return savePath;
  }
  std::optional<QString> openImagePanel(const QString& message) override {
    questions << message;
    return openPath;
  }
  void toast(const QString& title, const std::optional<QString>& detail, double seconds) override {
    toasts.push_back({title, detail, seconds});
  }
  void revealFile(const QString& path) override { revealed << path; }

  QStringList toastTitles() const {
    QStringList out;
    for (const auto& t : toasts) out << t.title;
    return out;
  }
};

// Records what the later subsystems were asked for, in one shared order.
struct NeighbourLog {
  QStringList calls;
};

class FakeUploads : public CaptureUploads {
 public:
  explicit FakeUploads(NeighbourLog& log) : log_(log) {}
  void uploadCapture(const CaptureRecord& record, UploadCallbacks callbacks) override {
    log_.calls << "upload:" + record.id;
    // Holds the callbacks of the newest upload and replaces those before. No transfer happens; the
    // test calls them to play progress, finish or a copied link.
    last = std::move(callbacks);
  }
  void resumePendingUploads() override {}
  UploadCallbacks last;

 private:
  NeighbourLog& log_;
};

class FakeEditor : public CaptureEditor {
 public:
  explicit FakeEditor(NeighbourLog& log) : log_(log) {}
  bool isAvailable() const override { return true; }
  void openEditor(const CaptureRecord& record, const Library&) override {
    log_.calls << "editor:" + record.id;
  }

 private:
  NeighbourLog& log_;
};

class FakeGifEncoder : public GifEncoder {
 public:
  std::optional<QString> failure;
  QStringList destinations;
  QList<QPair<int, int>> fpsAndWidths;
  // The request is noted before the failure is thrown, so a failed encode has its destination
  // listed too. No file is written, so a chosen name stays free for a later run.
  QCoro::Task<> encodeGIF(QString, QString destination, int fps, int width, double, bool) override {
    destinations << destination;
    fpsAndWidths << qMakePair(fps, width);
    if (failure) throw Error(*failure);
    co_return;
  }
};

}  // namespace orvixel::test
