#include "Orvixel/libraryui/HistoryThumbnails.h"

#include "Orvixel/core/Thumbnail.h"
#include "platform/core/Tasks.h"

#include <QCoroTask>
#include <QPainter>

namespace orvixel {
namespace {

constexpr int kThumbnailSide = 256;
// About 24 MB of decoded pictures: a dozen screens of cells.
constexpr int kCacheBytes = 24 * 1024 * 1024;
// Decodes at a time: enough for a screen of cells without crowding out the main thread.
constexpr int kMaxInFlight = 4;
constexpr qsizetype kMaxQueued = 96;

constexpr qreal kCornerRadius = 8;

// The picture with its corners rounded like the cell's thumbnail area, so a cell paints it
// without a clip path.
QImage roundCorners(const QImage& image, qreal radius) {
  if (image.isNull()) return image;
  QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
  out.setDevicePixelRatio(image.devicePixelRatio());
  out.fill(Qt::transparent);
  QPainter painter(&out);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QBrush(image));
  const QSizeF size = QSizeF(image.size()) / image.devicePixelRatio();
  painter.drawRoundedRect(QRectF(QPointF(0, 0), size), radius, radius);
  return out;
}

}  // namespace

HistoryThumbnails::HistoryThumbnails(QObject* parent, Loader loader)
    : QObject(parent), loader_(loader ? std::move(loader) : Loader(&makeThumbnail)) {
  cache_.setMaxCost(kCacheBytes);
}

HistoryThumbnails::~HistoryThumbnails() {
  *alive_ = false;
}

void HistoryThumbnails::setDisplayHeight(int points, qreal devicePixelRatio) {
  if (points == displayHeight_ && devicePixelRatio == devicePixelRatio_) return;
  displayHeight_ = points;
  devicePixelRatio_ = devicePixelRatio;
  clear();
}

QImage HistoryThumbnails::request(const QString& id, const QString& path) {
  if (QImage* image = cache_.object(id)) return *image;
  if (pending_.contains(id) || unreadable_.contains(id)) return {};
  pending_.insert(id);
  // The newest requests are the cells on screen now; requests the view scrolled past long ago
  // are dropped and asked again if their cells come back.
  queue_.push_front({id, path});
  while (queue_.size() > kMaxQueued) {
    pending_.remove(queue_.back().first);
    queue_.pop_back();
  }
  pump();
  return {};
}

void HistoryThumbnails::pump() {
  while (inFlight_ < kMaxInFlight && !queue_.empty()) {
    auto [id, path] = queue_.front();
    queue_.pop_front();
    ++inFlight_;
    ++loadsStarted_;
    load(id, path);
  }
}

void HistoryThumbnails::load(const QString& id, const QString& path) {
  auto work = [loader = loader_, path, height = displayHeight_, dpr = devicePixelRatio_] {
    QImage image = loader(path, kThumbnailSide);
    const int pixels = int(height * dpr);
    if (height > 0 && image.height() > pixels)
      image = image.scaledToHeight(pixels, Qt::SmoothTransformation);
    image.setDevicePixelRatio(dpr);
    return roundCorners(image, kCornerRadius);
  };
  [](HistoryThumbnails* self, std::shared_ptr<bool> alive, QString id,
     decltype(work) work) -> QCoro::Task<> {
    QImage image = co_await runInBackground(std::move(work), Priority::UserInitiated);
    if (!*alive) co_return;
    --self->inFlight_;
    self->pump();
    if (!self->pending_.remove(id)) co_return;
    if (image.isNull()) {
      self->unreadable_.insert(id);
      co_return;
    }
    const int cost = int(std::min<qsizetype>(image.sizeInBytes(), kCacheBytes));
    self->cache_.insert(id, new QImage(std::move(image)), cost);
    emit self->loaded(id);
  }(this, alive_, id, std::move(work));
}

void HistoryThumbnails::forget(const QString& id) {
  std::erase_if(queue_, [&](const auto& entry) { return entry.first == id; });
  cache_.remove(id);
  unreadable_.remove(id);
  pending_.remove(id);
}

void HistoryThumbnails::clear() {
  queue_.clear();
  cache_.clear();
  unreadable_.clear();
  pending_.clear();
}

}  // namespace orvixel
