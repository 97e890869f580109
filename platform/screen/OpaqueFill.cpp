#include "platform/screen/OpaqueFill.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvixel::xcb {
namespace {

constexpr quint32 kAlpha = 0xff000000u;

void fillRow(uchar* row, int width) {
  int x = 0;
#if defined(__SSE2__)
  const __m128i alpha = _mm_set1_epi32(int(kAlpha));
  for (; x + 16 <= width; x += 16) {
    auto* p = reinterpret_cast<__m128i*>(row + qsizetype(x) * 4);
    _mm_storeu_si128(p, _mm_or_si128(_mm_loadu_si128(p), alpha));
    _mm_storeu_si128(p + 1, _mm_or_si128(_mm_loadu_si128(p + 1), alpha));
    _mm_storeu_si128(p + 2, _mm_or_si128(_mm_loadu_si128(p + 2), alpha));
    _mm_storeu_si128(p + 3, _mm_or_si128(_mm_loadu_si128(p + 3), alpha));
  }
#endif
  // Rows need not be 4-byte aligned, so pixels go through memcpy rather than a cast.
  for (; x < width; ++x) {
    quint32 pixel;
    std::memcpy(&pixel, row + qsizetype(x) * 4, 4);
    pixel |= kAlpha;
    std::memcpy(row + qsizetype(x) * 4, &pixel, 4);
  }
}

void fillRows(uchar* bits, int width, int first, int last, qsizetype stride) {
  for (int y = first; y < last; ++y) fillRow(bits + qsizetype(y) * stride, width);
}

// Below this a single pass is quicker than waking other threads.
constexpr qsizetype kSplitBytes = qsizetype(1) << 20;
constexpr int kMaxHelpers = 3;
constexpr int kChunks = 16;

// A pool of its own: chunks never wait on anything, so they cannot stall behind (or stall) the
// callers' work on the shared pool, which may be the very thread doing this fill.
QThreadPool& helperPool() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;
    p->setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, kMaxHelpers));
    p->setExpiryTimeout(-1);
    return p;
  }();
  return *pool;
}

// Rows are dealt out in chunks to whoever asks next, the caller included: on a busy machine where
// helpers start late, the caller simply does more of the chunks instead of waiting for them.
struct Job {
  uchar* bits;
  int width, height;
  qsizetype stride;
  int chunks;
  std::atomic<int> next{0};
  std::atomic<int> finished{0};

  // Does chunks until none are left; true when this call finished the last one.
  bool work() {
    bool last = false;
    for (int chunk; (chunk = next.fetch_add(1)) < chunks;) {
      fillRows(bits, width, rowOf(chunk), rowOf(chunk + 1), stride);
      last = finished.fetch_add(1) + 1 == chunks;
    }
    return last;
  }
  int rowOf(int chunk) const { return int(qint64(height) * chunk / chunks); }
};

}  // namespace

void fillOpaque(uchar* bits, int width, int height, qsizetype stride) {
  if (!bits || width <= 0 || height <= 0) return;
  const qsizetype bytes = qsizetype(width) * 4 * height;
  if (bytes < kSplitBytes || height < 2 || QThread::idealThreadCount() < 2) {
    fillRows(bits, width, 0, height, stride);
    return;
  }
  auto job = std::make_shared<Job>();
  job->bits = bits;
  job->width = width;
  job->height = height;
  job->stride = stride;
  job->chunks = std::min(kChunks, height);
  const int helpers = int(std::min<qsizetype>(helperPool().maxThreadCount(), bytes / kSplitBytes));
  for (int i = 0; i < helpers; ++i)
    helperPool().start([job] {
      if (job->work()) job->finished.notify_all();
    });
  job->work();
  // Helpers may still be inside chunks they took; a helper that starts after this returns finds
  // nothing left and never touches the pixels.
  for (int done; (done = job->finished.load()) < job->chunks;) job->finished.wait(done);
}

}  // namespace orvixel::xcb
