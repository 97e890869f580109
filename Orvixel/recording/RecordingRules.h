#pragma once

#include "Orvixel/overlay/SelectionResult.h"
#include "Orvixel/recording/RecordingTarget.h"

#include <QRectF>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>
#include <vector>

namespace orvixel {

struct CaptureScreen;

// The decisions of the recording workflow that depend on stored values and geometry only.
namespace recording {

// Recording needs room for the raw movie and its final copy: 2,000,000,000 bytes or more free.
// An unknown amount (a failed query) lets the recording go ahead.
inline constexpr int64_t kMinimumFreeBytes = 2'000'000'000;
bool hasEnoughSpace(std::optional<int64_t> availableBytes);

// The frame rate of `recordFPS`: 10, 24, 30 or 60 as stored, anything else 30.
int recordingFPS(const QVariant& stored);

// The remembered area of `recordLastArea` ([display, x, y, width, height], global points): five
// finite numbers, a whole display number, a positive size and a display that is attached now
// (`screens`); otherwise none.
std::optional<SelectionResult> rememberedArea(const QVariant& stored,
                                              const std::vector<CaptureScreen>& screens);
// The stored form of an area.
QVariantList storedArea(uint32_t display, const QRectF& globalRect);

// What the setup's rectangle `globalRect` on the display `display` with frame `frame` records:
// the whole display when it is exactly its frame, else that area (display-local, y down).
RecordingTarget targetForRect(uint32_t display, const QRectF& frame, const QRectF& globalRect);

// The target's rectangle in global points over the display frame `frame` (display and area
// targets; the zero rectangle when the display is gone).
QRectF globalRectOf(const RecordingTarget& target, const std::optional<QRectF>& frame);

// The numbers of the self-test's area text: pieces between commas, empty ones dropped, each one
// that reads wholly as a finite decimal number kept in order.
std::vector<double> parseAreaNumbers(const QString& text);
// A window number: a decimal whole number from 0 to 4294967295, optionally after "+".
std::optional<uint32_t> parseWindowNumber(const QString& text);

// `durationMs` of a row: seconds × 1000 truncated toward zero; 0 for a duration that is not a
// finite non-negative number.
int64_t durationMs(double seconds);

}  // namespace recording
}  // namespace orvixel
