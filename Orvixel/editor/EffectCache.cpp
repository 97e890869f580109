/*
 * Keeps three separate hash tables of computed results, looked up by text keys that callers build,
 * partly with rectKey. A miss returns nothing, and the caller computes and stores the value. The
 * effect and layer tables are emptied whole when too full.
 */
#include "Orvixel/editor/EffectCache.h"

#include <cmath>

namespace orvixel {

std::optional<QImage> EffectCache::effect(const QString& key) const {
  const auto it = cache_.constFind(key);
  if (it == cache_.constEnd()) return std::nullopt;
  return *it;
}

void EffectCache::storeEffect(const QString& key, const QImage& image) {
  // A null image is not stored, so the next lookup misses instead of returning an empty picture.
  if (image.isNull()) return;
  // The test precedes the insertion, so the table can reach 65 entries; the next store then starts
  // again from one.
  if (cache_.size() > kMaxEffects) cache_.clear();
  cache_.insert(key, image);
}

std::optional<QVariant> EffectCache::misc(const QString& key) const {
  const auto it = misc_.constFind(key);
  if (it == misc_.constEnd()) return std::nullopt;
  return *it;
}

void EffectCache::storeMisc(const QString& key, const QVariant& value) {
  misc_.insert(key, value);
}

std::optional<PlacedImage> EffectCache::layer(const QString& key) const {
  const auto it = layers_.constFind(key);
  if (it == layers_.constEnd()) return std::nullopt;
  return *it;
}

void EffectCache::storeLayer(const QString& key, const PlacedImage& value) {
  if (layers_.size() > 4 * kMaxEffects) layers_.clear();
  layers_.insert(key, value);
}

void EffectCache::clear() {
  cache_.clear();
  misc_.clear();
  layers_.clear();
}

QRectF integralRect(const QRectF& rect) {
  const QRectF n = rect.normalized();
  // Without this case, a point at 1.5 would round outward to a rectangle one pixel wide.
  if (n.isNull()) return QRectF(std::floor(n.x()), std::floor(n.y()), 0, 0);
  const double left = std::floor(n.left()), top = std::floor(n.top());
  // For origin (1.2, 2.7) and size 3 by 1, the result is origin (1, 2) and size 4 by 2.
  return QRectF(left, top, std::ceil(n.right()) - left, std::ceil(n.bottom()) - top);
}

QString rectKey(const QRectF& rect) {
  const QRectF r = integralRect(rect);
  return QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

}  // namespace orvixel
