// A second X11 client for the drag-out tests: an ordinary top-level window that accepts file
// drops and reports what it was handed, so a test can check a real drop between two processes.
//
// usage: quickaccess_drop_target X Y WIDTH HEIGHT
// Prints, one line each, flushed at once:
//   ready X Y WIDTH HEIGHT        once the window is mapped and exposed (its global geometry)
//   enter <proposed> <possible>   when a drag enters the window
//   over <count>                  on every position update inside the window
//   drop <proposed> <possible>    at the drop, followed by, per URL:
//   url <encoded URL>
//   file <size> <sha256 hex>      the bytes read from that URL's local file, or "file unreadable"
//   accepted <action>             the action the drop was accepted with
// and then stays until it is killed.

#include <QApplication>
#include <QCryptographicHash>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace {

void say(const QString& line) {
  std::fputs(qPrintable(line + '\n'), stdout);
  std::fflush(stdout);
}

QString actionName(Qt::DropAction action) {
  switch (action) {
    case Qt::CopyAction:
      return "copy";
    case Qt::MoveAction:
      return "move";
    case Qt::LinkAction:
      return "link";
    default:
      return "none";
  }
}

QString actionNames(Qt::DropActions actions) {
  QStringList names;
  for (Qt::DropAction action : {Qt::CopyAction, Qt::MoveAction, Qt::LinkAction})
    if (actions & action) names << actionName(action);
  return names.isEmpty() ? QStringLiteral("none") : names.join(',');
}

class Target : public QWidget {
 public:
  Target() {
    setAcceptDrops(true);
    setWindowTitle("Drop target");
  }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override {
    say("enter " + actionName(event->proposedAction()) + ' ' +
        actionNames(event->possibleActions()));
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* event) override {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
    say("over " + QString::number(++moves_));
  }
  void dropEvent(QDropEvent* event) override {
    say("drop " + actionName(event->proposedAction()) + ' ' +
        actionNames(event->possibleActions()));
    for (const QUrl& url : event->mimeData()->urls()) {
      say("url " + QString::fromLatin1(url.toEncoded()));
      QFile file(url.toLocalFile());
      if (!url.isLocalFile() || !file.open(QIODevice::ReadOnly)) {
        say("file unreadable");
        continue;
      }
      const QByteArray bytes = file.readAll();
      say("file " + QString::number(bytes.size()) + ' ' +
          QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    say("accepted " + actionName(event->dropAction()));
  }

 private:
  int moves_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() != 5) {
    std::fputs("usage: quickaccess_drop_target X Y WIDTH HEIGHT\n", stderr);
    return 2;
  }
  Target target;
  target.setGeometry(args[1].toInt(), args[2].toInt(), args[3].toInt(), args[4].toInt());
  target.show();
  // The window manager may still move the window while it frames it; report once it is exposed
  // and its geometry has held still for a moment.
  QTimer poll;
  QRect last;
  int steady = 0;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWindow* window = target.windowHandle();
    if (!window || !window->isExposed()) return;
    const QRect now(target.mapToGlobal(QPoint(0, 0)), target.size());
    steady = now == last ? steady + 1 : 0;
    last = now;
    if (steady < 3) return;
    poll.stop();
    say(QString("ready %1 %2 %3 %4").arg(now.x()).arg(now.y()).arg(now.width()).arg(now.height()));
  });
  poll.start(20);
  return app.exec();
}
