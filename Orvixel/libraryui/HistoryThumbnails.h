#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>
#include <memory>

namespace orvixel {

// The History cells' thumbnails: decoded from the library's small thumbnail files on a pool
// thread, only when a cell asks (the view paints only visible cells), and kept in a bounded cache
// so scrolling through thousands of captures keeps memory flat. Main thread.
class HistoryThumbnails : public QObject {
  Q_OBJECT

 public:
  // Decodes a thumbnail file at the given longest side; a null image when it cannot.
  using Loader = std::function<QImage(const QString& path, int longestSide)>;

  explicit HistoryThumbnails(QObject* parent = nullptr, Loader loader = {});
  ~HistoryThumbnails() override;

  // Pictures are kept at most this tall (in points, at that pixel ratio), scaled once on the pool
  // thread, so painting a cell copies them without scaling.
  void setDisplayHeight(int points, qreal devicePixelRatio);

  // The loaded picture of capture `id`, or a null image: then a load from `path` starts unless
  // one runs or the file was found unreadable already.
  QImage request(const QString& id, const QString& path);
  // Forgets what is known of `id`, so the next request reads the file again.
  void forget(const QString& id);
  void clear();

  int pendingCount() const { return int(pending_.size()); }
  // How many file reads were started so far (requests dropped before their turn not counted).
  int loadsStarted() const { return loadsStarted_; }

 signals:
  // A load finished with a picture.
  void loaded(const QString& id);

 private:
  void pump();
  void load(const QString& id, const QString& path);

  Loader loader_;
  std::deque<std::pair<QString, QString>> queue_;  // id, path; newest first
  int inFlight_ = 0;
  QCache<QString, QImage> cache_;
  QSet<QString> pending_;
  QSet<QString> unreadable_;
  int loadsStarted_ = 0;
  int displayHeight_ = 0;
  qreal devicePixelRatio_ = 1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orvixel
