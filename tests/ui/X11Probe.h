#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QTest>

#include <functional>

namespace orvixel::test {

// Reads window properties the way another program sees them, through xprop.
inline QString xprop(const QStringList& args) {
  QProcess p;
  p.start("xprop", args);
  p.waitForFinished(5000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

inline QString windowState(WId window) {
  return xprop({"-id", QString::number(window), "_NET_WM_STATE"});
}

// Client windows from bottom to top, as the window manager stacks them.
inline QList<WId> clientStacking() {
  const QString out = xprop({"-root", "_NET_CLIENT_LIST_STACKING"});
  QList<WId> ids;
  const int hash = out.indexOf('#');
  if (hash < 0) return ids;
  for (const QString& part : out.mid(hash + 1).split(',', Qt::SkipEmptyParts))
    ids << part.trimmed().toULongLong(nullptr, 16);
  return ids;
}

// Keeps the event loop running until `done` holds or the time runs out; returns `done()`.
inline bool eventually(const std::function<bool()>& done, int ms = 3000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QTest::qWait(25);
  }
  return true;
}

}  // namespace orvixel::test
