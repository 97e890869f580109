/*
 * Implements the placeholder subsystems: nearly every command writes one notice naming the missing
 * feature and returns, changing no state. The notice goes to the capture, library or upload log,
 * according to the feature's area. The asynchronous commands finish without waiting for anything,
 * so a caller that awaits them carries on normally. Methods that return a value give an empty or
 * zero result, except linkToCopy, which does its real work.
 */
#include "Orvixel/core/Unavailable.h"

#include "platform/log/Loggers.h"

namespace orvixel::shell {

void logUnavailable(const Logger& log, const char* what) {
  // The text is read as Latin-1, so `what` must be a null-terminated string in that encoding.
  // "area capture" gives "not available in this build: area capture".
  log.notice(QStringLiteral("not available in this build: %1").arg(QLatin1String(what)));
}

void UnavailableCaptureEngine::start() {
  logUnavailable(captureLog(), "screen capture");
}

int UnavailableLibrary::purgeExpired(int, const QDateTime&) {
  logUnavailable(libraryLog(), "the capture library");
  // Zero tells the caller that nothing was purged, whatever age limit it passed.
  return 0;
}

void UnavailableQuickAccess::toggleVisibility() {
  logUnavailable(captureLog(), "Quick Access");
}
void UnavailableQuickAccess::dismissAll() {
  logUnavailable(captureLog(), "Quick Access");
}

void UnavailableCaptureController::withScreenPermission(CaptureOperation) {
  logUnavailable(captureLog(), "screen capture");
}

QCoro::Task<> UnavailableCaptureController::captureArea(CaptureAction, StartInstant) {
  logUnavailable(captureLog(), "area capture");
  // The co_return is what makes this body a coroutine; without it the function would have to
  // return a task object itself. The same holds for the other task methods here.
  co_return;
}
QCoro::Task<> UnavailableCaptureController::captureWindow(StartInstant) {
  logUnavailable(captureLog(), "window capture");
  co_return;
}
QCoro::Task<> UnavailableCaptureController::captureFullscreen(StartInstant) {
  logUnavailable(captureLog(), "fullscreen capture");
  co_return;
}
QCoro::Task<> UnavailableCaptureController::captureText(bool, StartInstant) {
  logUnavailable(captureLog(), "text capture");
  co_return;
}
QCoro::Task<> UnavailableCaptureController::selfTimer(StartInstant) {
  logUnavailable(captureLog(), "the self-timer");
  co_return;
}
QCoro::Task<> UnavailableCaptureController::captureScrolling(StartInstant) {
  logUnavailable(captureLog(), "scrolling capture");
  co_return;
}
void UnavailableCaptureController::capturePreviousArea() {
  logUnavailable(captureLog(), "previous-area capture");
}
void UnavailableCaptureController::restoreLast() {
  logUnavailable(captureLog(), "restoring the last capture");
}
void UnavailableCaptureController::annotateLast() {
  logUnavailable(captureLog(), "the editor");
}
void UnavailableCaptureController::annotateFile() {
  logUnavailable(captureLog(), "the editor");
}
void UnavailableCaptureController::annotateClipboard() {
  logUnavailable(captureLog(), "the editor");
}
void UnavailableCaptureController::saveAllCards() {
  logUnavailable(captureLog(), "Quick Access");
}
void UnavailableCaptureController::resumePendingUploads() {
  logUnavailable(uploadLog(), "uploading");
}

std::vector<RecentUpload> UnavailableCaptureController::recentUploads(int) {
  // Answers without logging, as a query for a list that is simply empty.
  return {};
}

QString UnavailableCaptureController::linkToCopy(const QString& shareUrl) const {
  // The qualification is needed: an unqualified call would find this member first and recurse
  // without end.
  return orvixel::linkToCopy(shareUrl);
}

void UnavailableRecordingController::recordScreen() {
  logUnavailable(captureLog(), "screen recording");
}
void UnavailableRecordingController::togglePause() {
  logUnavailable(captureLog(), "screen recording");
}
void UnavailableRecordingController::restartRecording() {
  logUnavailable(captureLog(), "screen recording");
}
void UnavailableRecordingController::stopRecording(bool) {
  logUnavailable(captureLog(), "screen recording");
}
QCoro::Task<> UnavailableRecordingController::runSelfTest(double) {
  logUnavailable(captureLog(), "the recording self-test");
  co_return;
}

void UnavailableDesktopCover::showDesktopCover(bool) {
  logUnavailable(captureLog(), "the desktop cover");
}

QCoro::Task<> UnavailableAccount::refreshAccount() {
  // Completes silently, unlike the other task methods, so a refresh leaves no trace in the log.
  co_return;
}

void UnavailableNotifier::becomeDelegate() {
  logUnavailable(uploadLog(), "notifications");
}

void UnavailableNotificationPoller::start() {
  logUnavailable(uploadLog(), "the notification feed");
}

}  // namespace orvixel::shell
