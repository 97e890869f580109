#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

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

  // The loaded picture of capture `id`, or a null image: then a load from `path` starts unless
  // one runs or the file was found unreadable already.
  QImage request(const QString& id, const QString& path);
  // Forgets what is known of `id`, so the next request reads the file again.
  void forget(const QString& id);
  void clear();

  int pendingCount() const { return int(pending_.size()); }
  // How many file reads were started so far.
  int loadsStarted() const { return loadsStarted_; }

 signals:
  // A load finished with a picture.
  void loaded(const QString& id);

 private:
  Loader loader_;
  QCache<QString, QImage> cache_;
  QSet<QString> pending_;
  QSet<QString> unreadable_;
  int loadsStarted_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orvixel
