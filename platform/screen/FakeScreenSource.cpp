/*
 * Plays the screen layer from values a test has set, and records the calls made to it. Setters
 * fill in the content, colours, window images and failure switches; the grab methods answer from
 * these and log their arguments, which the getters hand back as copies. One mutex guards all of
 * this state, so a test can change or inspect it while another thread grabs.
 */
#include "platform/screen/FakeScreenSource.h"

namespace orvixel {

bool FakeScreenSource::available() const {
  std::lock_guard lock(mutex_);
  return available_;
}

ShareableContent FakeScreenSource::content() {
  std::lock_guard lock(mutex_);
  // Counted before the failure check, so calls that throw are included.
  ++contentCalls_;
  if (contentFails_)
    throw ScreenError(ScreenError::Kind::Failed, QStringLiteral("content unavailable"));
  return content_;
}

QImage FakeScreenSource::grabDisplay(const DisplayInfo& display, const QRect& region,
                                     bool withCursor, const QList<uint32_t>& leftOut) {
  std::lock_guard lock(mutex_);
  // Recorded before the failure check, so a failed grab is listed too. The last field, justHidden,
  // stays empty unless grabStill() fills it in.
  displayGrabs_.push_back({display.id, region, withCursor, leftOut, {}});
  if (grabFails_) throw ScreenError(ScreenError::Kind::Failed, QStringLiteral("grab failed"));
  QImage image(region.size(), QImage::Format_RGB32);
  image.fill(grabColor_);
  return image;
}

StillGrab FakeScreenSource::grabStill(const DisplayInfo& display, const QRect& region,
                                      bool withCursor, const QList<uint32_t>& leftOut,
                                      const QList<uint32_t>& justHidden) {
  // This must come before the lock: grabDisplay() takes the same mutex, which isn't recursive, and
  // would deadlock. If it throws, stillGrabs_ doesn't go up, though the display grab is already
  // recorded.
  QImage image = grabDisplay(display, region, withCursor, leftOut);
  std::lock_guard lock(mutex_);
  ++stillGrabs_;
  // With one thread grabbing, the last record is the one grabDisplay() has just added.
  displayGrabs_.last().justHidden = justHidden;
  // Keeps the order of leftOut: leaving out 3, 5 and 9 with 9 and 3 set to be taken off reports 3,
  // then 9.
  QList<uint32_t> off;
  for (uint32_t id : leftOut)
    if (takesOff_.contains(id)) off.push_back(id);
  return {image, off};
}

void FakeScreenSource::putBack(const QList<uint32_t>& windows) {
  std::lock_guard lock(mutex_);
  // Adds up over all calls, with repeated ids kept, so a test can see a window put back twice.
  putBack_ += windows;
}

void FakeScreenSource::setTakesOff(const QList<uint32_t>& windows) {
  std::lock_guard lock(mutex_);
  takesOff_ = windows;
}

int FakeScreenSource::stillGrabs() const {
  std::lock_guard lock(mutex_);
  return stillGrabs_;
}

QList<uint32_t> FakeScreenSource::putBackWindows() const {
  std::lock_guard lock(mutex_);
  return putBack_;
}

QImage FakeScreenSource::grabDisplayIncluding(const DisplayInfo& display,
                                              const QList<uint32_t>& windows) {
  std::lock_guard lock(mutex_);
  includingGrabs_.push_back(windows);
  // Shares its failure switch with grabDisplay(), but has its own log and fill colour.
  if (grabFails_) throw ScreenError(ScreenError::Kind::Failed, QStringLiteral("grab failed"));
  QImage image(display.frame.size(), QImage::Format_RGB32);
  image.fill(includingColor_);
  return image;
}

WindowGrab FakeScreenSource::grabWindow(uint32_t id) {
  std::lock_guard lock(mutex_);
  const auto* w = content_.window(id);
  // A window needs both an entry in the content and an image; lacking either, it counts as gone.
  // The frame comes from the content, so the image's size needn't match it.
  if (!w || !windowImages_.contains(id))
    throw ScreenError(ScreenError::Kind::WindowGone, QStringLiteral("The window is gone."));
  return {windowImages_.value(id), w->frame};
}

void FakeScreenSource::setAvailable(bool on) {
  std::lock_guard lock(mutex_);
  available_ = on;
}

void FakeScreenSource::setContent(const ShareableContent& content) {
  std::lock_guard lock(mutex_);
  // Replaces the whole content but leaves the window images, so a window that is listed again
  // later still has its picture.
  content_ = content;
}

void FakeScreenSource::setContentFails(bool fails) {
  std::lock_guard lock(mutex_);
  contentFails_ = fails;
}

void FakeScreenSource::setGrabFails(bool fails) {
  std::lock_guard lock(mutex_);
  grabFails_ = fails;
}

void FakeScreenSource::setGrabColor(QColor color) {
  std::lock_guard lock(mutex_);
  grabColor_ = color;
}

void FakeScreenSource::setIncludingColor(QColor color) {
  std::lock_guard lock(mutex_);
  includingColor_ = color;
}

void FakeScreenSource::setWindowImage(uint32_t id, const QImage& image) {
  std::lock_guard lock(mutex_);
  windowImages_.insert(id, image);
}

int FakeScreenSource::contentCalls() const {
  std::lock_guard lock(mutex_);
  return contentCalls_;
}

QList<FakeScreenSource::DisplayGrab> FakeScreenSource::displayGrabs() const {
  std::lock_guard lock(mutex_);
  return displayGrabs_;
}

QList<QList<uint32_t>> FakeScreenSource::includingGrabs() const {
  std::lock_guard lock(mutex_);
  return includingGrabs_;
}

}  // namespace orvixel
