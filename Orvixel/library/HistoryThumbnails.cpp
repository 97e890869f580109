/*
 * Answers thumbnail requests from a cache bounded by bytes and decodes missing pictures in the
 * background. A miss marks the id pending and starts a coroutine, which later files the result as
 * a cached picture, announced by `loaded`, or as unreadable, so a bad file is not decoded again
 * until it is forgotten.
 */
#include "Orvixel/library/HistoryThumbnails.h"

#include "Orvixel/app/Thumbnail.h"
#include "platform/core/Tasks.h"

#include <QCoroTask>

namespace orvixel {
namespace {

constexpr int kThumbnailSide = 256;
// About 48 MB of decoded pictures, several screens of cells.
constexpr int kCacheBytes = 48 * 1024 * 1024;

}  // namespace

HistoryThumbnails::HistoryThumbnails(QObject* parent, Loader loader)
    : QObject(parent), loader_(loader ? std::move(loader) : Loader(&makeThumbnail)) {
  cache_.setMaxCost(kCacheBytes);
}

HistoryThumbnails::~HistoryThumbnails() {
  *alive_ = false;
}

QImage HistoryThumbnails::request(const QString& id, const QString& path) {
  if (QImage* image = cache_.object(id)) return *image;
  if (pending_.contains(id) || unreadable_.contains(id)) return {};
  pending_.insert(id);
  ++loadsStarted_;
  auto work = [loader = loader_, path] { return loader(path, kThumbnailSide); };
  [](HistoryThumbnails* self, std::shared_ptr<bool> alive, QString id,
     decltype(work) work) -> QCoro::Task<> {
    QImage image = co_await runInBackground(std::move(work), Priority::UserInitiated);
    // `alive` is tested first because `self` may be destroyed while the decode runs. An id no
    // longer pending was forgotten or cleared meanwhile, so its picture is dropped.
    if (!*alive || !self->pending_.remove(id)) co_return;
    if (image.isNull()) {
      self->unreadable_.insert(id);
      co_return;
    }
    // QCache deletes an object costing more than its maximum at once, so the cost is capped there.
    const int cost = int(std::min<qsizetype>(image.sizeInBytes(), kCacheBytes));
    self->cache_.insert(id, new QImage(std::move(image)), cost);
    emit self->loaded(id);
  }(this, alive_, id, std::move(work));
  return {};
}

void HistoryThumbnails::forget(const QString& id) {
  cache_.remove(id);
  unreadable_.remove(id);
  pending_.remove(id);
}

void HistoryThumbnails::clear() {
  cache_.clear();
  unreadable_.clear();
  pending_.clear();
}

}  // namespace orvixel
