#pragma once

#include <QHash>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QVariant>

#include <optional>

namespace orvixel {

// A picture drawn at a fixed place on the paint device.
struct PlacedImage {
  QImage image;
  QRect at;
};

// Memo of costly pictures and values for one base image; no key names the image, so a cache
// serves one base image only. Main thread.
class EffectCache final {
 public:
  // Region effects, keyed "ID|x,y,w,h|mode". Emptied wholesale before a store once it holds more
  // than kMaxEffects entries.
  static constexpr int kMaxEffects = 64;

  std::optional<QImage> effect(const QString& key) const;
  void storeEffect(const QString& key, const QImage& image);
  int effectCount() const { return int(cache_.size()); }

  // Backdrop and file memos ("trim|", "edge|", "bg|", "file|" + arguments); never trimmed.
  std::optional<QVariant> misc(const QString& key) const;
  void storeMisc(const QString& key, const QVariant& value);
  int miscCount() const { return int(misc_.size()); }

  // Annotations composed with their shadow, keyed by what they look like; bounded like effects,
  // since every drag step makes a new entry.
  std::optional<PlacedImage> layer(const QString& key) const;
  void storeLayer(const QString& key, const PlacedImage& value);

  void clear();

 private:
  QHash<QString, QImage> cache_;
  QHash<QString, QVariant> misc_;
  QHash<QString, PlacedImage> layers_;
};

// A rectangle in a key: rounded outward to whole pixels, written as origin and size.
QString rectKey(const QRectF& rect);
// The rectangle rounded outward to whole pixels (an empty or null rectangle stays empty).
QRectF integralRect(const QRectF& rect);

}  // namespace orvixel
