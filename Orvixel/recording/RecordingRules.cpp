/*
 * Turns stored settings, rectangles and typed text into checked values for the recording workflow.
 * The functions share no state, and unusable input gives a default, an empty optional or a shorter
 * list. storedArea writes the list that rememberedArea reads, so their element order must change
 * together. targetForRect and globalRectOf convert between global rectangles with y up and
 * display-local ones with y down.
 */
#include "Orvixel/recording/RecordingRules.h"

#include "Orvixel/capture/CaptureDevices.h"

#include <cmath>
#include <limits>

namespace orvixel::recording {

// A negative amount counts as unknown, just like an absent one, so only a known 0 to 1,999,999,999
// bytes refuses.
bool hasEnoughSpace(std::optional<int64_t> availableBytes) {
  return !availableBytes || *availableBytes < 0 || *availableBytes >= kMinimumFreeBytes;
}

int recordingFPS(const QVariant& stored) {
  bool ok = false;
  const int fps = stored.toInt(&ok);
  if (ok && (fps == 10 || fps == 24 || fps == 30 || fps == 60)) return fps;
  return 30;
}

namespace {

std::optional<double> finiteNumber(const QVariant& v) {
  // The type is checked before converting, because QVariant would also turn text or a bool into a
  // number.
  const auto type = v.typeId();
  if (type != QMetaType::Int && type != QMetaType::LongLong && type != QMetaType::Double &&
      type != QMetaType::UInt && type != QMetaType::ULongLong)
    return std::nullopt;
  const double d = v.toDouble();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

}  // namespace

std::optional<SelectionResult> rememberedArea(const QVariant& stored,
                                              const std::vector<CaptureScreen>& screens) {
  const QVariantList list = stored.toList();
  // toList would also convert a string list, which the type check refuses.
  if (stored.typeId() != QMetaType::QVariantList || list.size() != 5) return std::nullopt;
  double n[5];
  for (int i = 0; i < 5; ++i) {
    const auto value = finiteNumber(list[i]);
    if (!value) return std::nullopt;
    n[i] = *value;
  }
  // This has to precede the cast below: converting a double outside the range of uint32_t is
  // undefined behaviour.
  if (n[0] < 0 || n[0] > std::numeric_limits<uint32_t>::max() || n[0] != std::floor(n[0]))
    return std::nullopt;
  if (n[3] <= 0 || n[4] <= 0) return std::nullopt;
  const auto display = static_cast<uint32_t>(n[0]);
  for (const CaptureScreen& screen : screens) {
    if (screen.id == display)
      return SelectionResult::area(display, screen.frame, QRectF(n[1], n[2], n[3], n[4]));
  }
  return std::nullopt;
}

QVariantList storedArea(uint32_t display, const QRectF& globalRect) {
  return {QVariant::fromValue<qint64>(display), globalRect.x(), globalRect.y(), globalRect.width(),
          globalRect.height()};
}

// On a frame (0, 0, 1440, 900) the global area (100, 200, 300, 400) has its top edge at 600, so
// its local y is 900 - 600 = 300.
RecordingTarget targetForRect(uint32_t display, const QRectF& frame, const QRectF& globalRect) {
  if (globalRect == frame) return RecordingTarget::ofDisplay(display);
  // Global rectangles hold their bottom edge in y; display-local ones their top edge.
  const QRectF local(globalRect.x() - frame.x(),
                     (frame.y() + frame.height()) - (globalRect.y() + globalRect.height()),
                     globalRect.width(), globalRect.height());
  return RecordingTarget::ofArea(display, local);
}

QRectF globalRectOf(const RecordingTarget& target, const std::optional<QRectF>& frame) {
  if (!frame) return {};
  if (target.kind == RecordingTarget::Kind::display) return *frame;
  const QRectF& l = target.local;
  return {frame->x() + l.x(), (frame->y() + frame->height()) - (l.y() + l.height()), l.width(),
          l.height()};
}

std::vector<double> parseAreaNumbers(const QString& text) {
  std::vector<double> numbers;
  for (const QString& piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool ok = false;
    const double value = piece.toDouble(&ok);
    if (ok && std::isfinite(value) && piece.trimmed() == piece) numbers.push_back(value);
  }
  return numbers;
}

std::optional<uint32_t> parseWindowNumber(const QString& text) {
  QString digits = text;
  if (digits.startsWith(QLatin1Char('+'))) digits.remove(0, 1);
  if (digits.isEmpty()) return std::nullopt;
  // Checked by hand because toULongLong would also accept blanks and a second sign.
  for (const QChar c : digits)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
  bool ok = false;
  const qulonglong value = digits.toULongLong(&ok);
  if (!ok || value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  return static_cast<uint32_t>(value);
}

int64_t durationMs(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) return 0;
  return static_cast<int64_t>(seconds * 1000);
}

}  // namespace orvixel::recording
