/*
 * Finds out whether the screen is locked by asking several screen saver services at once over the
 * session bus. The calls of one question share a Pending record, which gathers their replies and
 * gives the caller a single answer after the last one.
 */
#include "platform/session/ScreenLock.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QPointer>

namespace orvixel {
namespace {

struct Saver {
  const char* service;
  const char* path;
  const char* interface;
};

constexpr Saver kSavers[] = {
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
    {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"},
    {"org.cinnamon.ScreenSaver", "/org/cinnamon/ScreenSaver", "org.cinnamon.ScreenSaver"},
    {"org.mate.ScreenSaver", "/org/mate/ScreenSaver", "org.mate.ScreenSaver"},
};

// Collects the answers of one question.
struct Pending {
  QPointer<QObject> context;
  ScreenLock::Answer answer;
  int waiting = 0;
  bool locked = false;
};

}  // namespace

void SessionScreenLock::query(QObject* context, Answer answer) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    // Here the answer comes before query() returns, unlike the bus path, where it comes from the
    // event loop.
    answer(false);
    return;
  }
  auto pending = std::make_shared<Pending>();
  pending->context = context;
  pending->answer = std::move(answer);
  // The full count is set before the first call goes out, so no reply can bring it to zero while
  // others are still to be sent.
  pending->waiting = int(std::size(kSavers));
  for (const Saver& saver : kSavers) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(saver.service), QString::fromLatin1(saver.path),
        QString::fromLatin1(saver.interface), QStringLiteral("GetActive"));
    // A screen saver that does not answer soon counts as not there; the keys wait for this.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 500));
    // Each lambda holds a share of pending, which keeps it alive until the last watcher is
    // deleted.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, pending] {
      watcher->deleteLater();
      const QDBusMessage reply = watcher->reply();
      // Errors and timeouts leave locked as it was but still count down below. With three errors
      // and one true, the fourth reply to arrive answers true.
      if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
          reply.arguments().constFirst().toBool())
        pending->locked = true;
      if (--pending->waiting > 0) return;
      if (pending->context) pending->answer(pending->locked);
    });
  }
}

void FakeScreenLock::query(QObject* context, Answer answer) {
  ++queries_;
  if (context) answer(locked_);
}

}  // namespace orvixel
