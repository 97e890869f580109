/*
 * Lists the windows a user can pick by converting the screen source's content into window list
 * entries, then filtering those one at a time. Both passes keep the source's order, so the result
 * has the same stacking order as the content.
 */
#include "Orvixel/overlay/WindowInfo.h"

#include "platform/geometry/ScreenInfo.h"
#include "platform/screen/ScreenSource.h"

namespace orvixel {
namespace {

constexpr double kMinSide = 40;

// Pixels of the root window -> top-down global points, corner by corner.
QRectF topDownOfPixels(const QRect& pixels) {
  const QPointF a = fromXPixels(QPointF(pixels.topLeft()));
  // Adds width and height because QRect::bottomRight() lies one pixel short: x 0 and width 100 end
  // at 100, not 99.
  const QPointF b = fromXPixels(QPointF(pixels.x() + pixels.width(), pixels.y() + pixels.height()));
  const QRectF global(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                      QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
  return toTopDown(global);
}

}  // namespace

std::optional<WindowInfo> windowInfoFrom(const WindowListEntry& entry) {
  if (!entry.layer || *entry.layer != 0) return std::nullopt;
  // A missing alpha passes, unlike a missing layer; the negated test also rejects NaN.
  if (entry.alpha && !(*entry.alpha > 0)) return std::nullopt;
  // Must precede the cast to uint32_t below, where 4294967296 would wrap to 0.
  if (!entry.number || *entry.number < 0 || *entry.number > qint64(UINT32_MAX)) return std::nullopt;
  if (!entry.bounds) return std::nullopt;
  const QRectF frame = entry.bounds->normalized();
  if (frame.width() < kMinSide || frame.height() < kMinSide) return std::nullopt;
  WindowInfo info;
  info.id = uint32_t(*entry.number);
  info.frame = *entry.bounds;
  const qint64 pid = entry.pid.value_or(0);
  // An owner outside 32 bits becomes 0, unknown, instead of a truncated pid naming another
  // process.
  info.pid = pid >= INT32_MIN && pid <= INT32_MAX ? int32_t(pid) : 0;
  return info;
}

QList<WindowListEntry> windowListEntries(const ShareableContent& content) {
  QList<WindowListEntry> out;
  for (const auto& w : content.windows) {
    if (w.layer <= windowlayer::kDesktop) continue;  // desktop elements
    WindowListEntry e;
    e.layer = w.layer;
    e.alpha = w.opacity;
    e.number = w.id;
    e.bounds = topDownOfPixels(w.frame);
    if (w.pid > 0) e.pid = w.pid;
    out.push_back(e);
  }
  return out;
}

QList<WindowInfo> onScreenWindows() {
  QList<WindowInfo> out;
  ShareableContent content;
  try {
    content = screenSource().content();
  } catch (const ScreenError&) {
    return out;
  }
  for (const auto& entry : windowListEntries(content))
    if (auto info = windowInfoFrom(entry)) out.push_back(*info);
  return out;
}

}  // namespace orvixel
