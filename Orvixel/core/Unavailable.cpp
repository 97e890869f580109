#include "Orvixel/core/Subsystems.h"

#include "Orvixel/core/Prefs.h"
#include "platform/defaults/Defaults.h"
#include "platform/log/Loggers.h"

#include <QStandardPaths>

namespace orvixel::shell {
namespace {

void unavailable(const Logger& log, const char* what) {
  log.notice(QStringLiteral("not available in this build: %1").arg(QLatin1String(what)));
}

}  // namespace

void CaptureEngine::start() {
  unavailable(captureLog(), "screen capture");
}

int Library::purgeExpired(int, const QDateTime&) {
  unavailable(libraryLog(), "the capture library");
  return 0;
}

QString libraryRoot() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/Orvixel");
}

void QuickAccessController::toggleVisibility() {
  unavailable(captureLog(), "Quick Access");
}
void QuickAccessController::dismissAll() {
  unavailable(captureLog(), "Quick Access");
}

void CaptureController::withScreenPermission(CaptureOperation) {
  unavailable(captureLog(), "screen capture");
}

QCoro::Task<> CaptureController::captureArea(CaptureAction, StartInstant) {
  unavailable(captureLog(), "area capture");
  co_return;
}
QCoro::Task<> CaptureController::captureWindow(StartInstant) {
  unavailable(captureLog(), "window capture");
  co_return;
}
QCoro::Task<> CaptureController::captureFullscreen(StartInstant) {
  unavailable(captureLog(), "fullscreen capture");
  co_return;
}
QCoro::Task<> CaptureController::captureText(bool, StartInstant) {
  unavailable(captureLog(), "text capture");
  co_return;
}
QCoro::Task<> CaptureController::selfTimer(StartInstant) {
  unavailable(captureLog(), "the self-timer");
  co_return;
}
QCoro::Task<> CaptureController::captureScrolling(StartInstant) {
  unavailable(captureLog(), "scrolling capture");
  co_return;
}
void CaptureController::capturePreviousArea() {
  unavailable(captureLog(), "previous-area capture");
}
void CaptureController::restoreLast() {
  unavailable(captureLog(), "restoring the last capture");
}
void CaptureController::annotateLast() {
  unavailable(captureLog(), "the editor");
}
void CaptureController::annotateFile() {
  unavailable(captureLog(), "the editor");
}
void CaptureController::annotateClipboard() {
  unavailable(captureLog(), "the editor");
}
void CaptureController::saveAllCards() {
  unavailable(captureLog(), "Quick Access");
}
void CaptureController::resumePendingUploads() {
  unavailable(uploadLog(), "uploading");
}

std::vector<RecentUpload> CaptureController::recentUploads(int) {
  return {};
}

QString CaptureController::linkToCopy(const QString& shareUrl) const {
  if (defaults().stringValue(key::cloudCopy) == QLatin1String("raw"))
    return shareUrl + QStringLiteral("/raw");
  return shareUrl;
}

QuickAccessController& CaptureController::quick() {
  return unavailableQuick_;
}

void RecordingController::recordScreen() {
  unavailable(captureLog(), "screen recording");
}
void RecordingController::togglePause() {
  unavailable(captureLog(), "screen recording");
}
void RecordingController::restartRecording() {
  unavailable(captureLog(), "screen recording");
}
void RecordingController::stopRecording(bool) {
  unavailable(captureLog(), "screen recording");
}
QCoro::Task<> RecordingController::runSelfTest(double) {
  unavailable(captureLog(), "the recording self-test");
  co_return;
}

void DesktopCover::showDesktopCover(bool) {
  unavailable(captureLog(), "the desktop cover");
}
void DesktopCover::hideDesktopCover() {}

std::optional<QString> TokenStore::read() const {
  return std::nullopt;
}

QCoro::Task<> Account::refreshAccount() {
  co_return;
}

void Notifier::becomeDelegate() {
  unavailable(uploadLog(), "notifications");
}

void NotificationPoller::start() {
  unavailable(uploadLog(), "the notification feed");
}

void TextRecognition::warmUpOCR() {}

}  // namespace orvixel::shell
