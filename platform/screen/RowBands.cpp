#include "platform/screen/RowBands.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <memory>

namespace orvixel {
namespace {

// Below this a single pass is quicker than waking other threads.
constexpr qsizetype kSplitBytes = qsizetype(1) << 20;
constexpr int kMaxHelpers = 3;
constexpr int kChunks = 16;

// A pool of its own: bands never wait on anything, so they cannot stall behind (or stall) the
// callers' work on the shared pool, which may be the very thread running this pass.
QThreadPool& helperPool() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;
    p->setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, kMaxHelpers));
    p->setExpiryTimeout(-1);
    return p;
  }();
  return *pool;
}

// Bands are dealt out to whoever asks next, the caller included: on a busy machine where helpers
// start late, the caller simply does more of them instead of waiting.
struct Job {
  const std::function<void(int, int)>* rows;
  int height;
  int chunks;
  std::atomic<int> next{0};
  std::atomic<int> finished{0};

  // Does bands until none are left; true when this call finished the last one.
  bool work() {
    bool last = false;
    for (int chunk; (chunk = next.fetch_add(1)) < chunks;) {
      (*rows)(rowOf(chunk), rowOf(chunk + 1));
      last = finished.fetch_add(1) + 1 == chunks;
    }
    return last;
  }
  int rowOf(int chunk) const { return int(qint64(height) * chunk / chunks); }
};

}  // namespace

void forEachRowBand(int height, qsizetype bytes, const std::function<void(int, int)>& rows) {
  if (height <= 0) return;
  if (bytes < kSplitBytes || height < 2 || QThread::idealThreadCount() < 2) {
    rows(0, height);
    return;
  }
  auto job = std::make_shared<Job>();
  job->rows = &rows;
  job->height = height;
  job->chunks = std::min(kChunks, height);
  const int helpers = int(std::min<qsizetype>(helperPool().maxThreadCount(), bytes / kSplitBytes));
  for (int i = 0; i < helpers; ++i)
    helperPool().start([job] {
      if (job->work()) job->finished.notify_all();
    });
  job->work();
  // Helpers may still be inside bands they took; a helper that starts after this returns finds
  // nothing left and never calls `rows`.
  for (int done; (done = job->finished.load()) < job->chunks;) job->finished.wait(done);
}

}  // namespace orvixel
