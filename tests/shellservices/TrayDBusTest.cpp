/*
 * Plays the desktop's side of the tray protocol over the session bus: it hosts a fake watcher,
 * lets a TrayItem register with it, then reads the icon and menu as a panel would. The menu is
 * built from MenuContent for three recording states and compared as lines of text, and a simulated
 * click must reach the capture fake. Item and panel share this process but use separate bus
 * connections, so calls to the item are sent asynchronously while the event loop keeps running.
 * The fake watcher answers from a thread of its own.
 */
#include "Orvixel/app/MenuBarLabel.h"
#include "Orvixel/app/MenuContent.h"

#include "platform/defaults/MemoryDefaults.h"
#include "platform/input/FakeKeyGrabber.h"
#include "platform/input/GlobalShortcuts.h"
#include "platform/ui/TrayItem.h"
#include "tests/shellservices/ShellFakes.h"
#include "tests/support/FakeTrayHost.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QMutex>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace orvixel {
namespace {

using test::FakeWatcher;

// One menu entry as it came over the bus; enabled starts as true because the menu protocol omits
// properties that hold their default value.
struct MenuNode {
  int id = 0;
  QString label;
  bool enabled = true;
  bool separator = false;
  QStringList shortcut;
  std::vector<MenuNode> children;
};

// Turns one layout entry into a MenuNode and calls itself for the children. Each entry is a
// structure of id, property map and child list, and must be read in that order.
MenuNode readNode(const QDBusArgument& argument) {
  MenuNode node;
  int id = 0;
  QVariantMap properties;
  QVariantList children;
  argument.beginStructure();
  argument >> id >> properties >> children;
  argument.endStructure();
  node.id = id;
  // An underscore marks the access key in a label, so it is dropped before comparing.
  node.label = properties.value("label").toString().remove('_');
  node.enabled = properties.value("enabled", true).toBool();
  node.separator = properties.value("type").toString() == "separator";
  if (properties.contains("shortcut")) {
    // The property is a list of key presses, each a list of key names: Alt, Shift and 4 become
    // "Alt+Shift+4".
    const QDBusArgument keys = properties.value("shortcut").value<QDBusArgument>();
    keys.beginArray();
    while (!keys.atEnd()) {
      QStringList chord;
      keys >> chord;
      node.shortcut << chord.join('+');
    }
    keys.endArray();
  }
  for (QVariant child : children) {
    // Children travel as variants, so the wrapper is taken off before the structure inside can be
    // read.
    if (child.canConvert<QDBusVariant>()) child = child.value<QDBusVariant>().variant();
    node.children.push_back(readNode(child.value<QDBusArgument>()));
  }
  return node;
}

TEST(TrayOverDBus, TheDesktopReadsTheMenuAsBuiltForTheRecordingState) {
  if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "needs a session bus";
  // Stops its event loop and waits before it is destroyed, so the thread also ends properly when a
  // failed ASSERT leaves the test early.
  struct Thread : QThread {
    ~Thread() override {
      quit();
      wait();
    }
  } thread;
  FakeWatcher watcher;
  QDBusConnection panel = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "panel");
  ASSERT_TRUE(panel.registerObject("/StatusNotifierWatcher", &watcher,
                                   QDBusConnection::ExportAllSlots |
                                       QDBusConnection::ExportAllProperties |
                                       QDBusConnection::ExportAllSignals));
  // Calls to the watcher are now handled in the other thread, so it can answer even while the
  // test's thread is blocked in a bus call.
  watcher.moveToThread(&thread);
  thread.start();
  // The name is claimed after the object is registered, so whoever sees the name appear can call
  // the object at once.
  ASSERT_TRUE(panel.registerService("org.kde.StatusNotifierWatcher"))
      << "another watcher runs on the test bus";

  auto previous = setDefaults(std::make_unique<MemoryDefaults>());
  defaults().registerDefaults({{"cloudRecent", true}, {"usageStats", true}});
  test::CallLog log;
  test::FakeCaptureController capture(log);
  test::FakeRecordingController recording(log);
  GlobalShortcuts shortcuts(std::make_unique<FakeKeyGrabber>(), defaults());
  const MenuContent content(capture, recording, shortcuts, {});
  {
    // The inner block destroys the tray before the watcher's service and object are withdrawn
    // below.
    TrayItem tray;
    tray.setMenuBuilder([&content](QMenu& menu) { content.build(menu); });
    tray.setIcon(menuBarIcon());
    tray.setVisible(true);
    // The watcher was set up before the item, so the item must be a status-notifier item.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.items().isEmpty(); }, 5000))
        << "the tray did not use the status-notifier protocol";
    const QString service = watcher.items().first();

    auto call = [&](const QString& method, const QVariantList& args,
                    const QString& path = "/MenuBar",
                    const QString& interface = "com.canonical.dbusmenu") {
      QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
      message.setArguments(args);
      // The program answers from its own event loop, so the call must not block it.
      QDBusPendingCall pending = panel.asyncCall(message, 5000);
      (void)QTest::qWaitFor([&] { return pending.isFinished(); }, 6000);
      // The wait of 6000 ms outlasts the call's own limit of 5000 ms, so a call that nobody
      // answered has already finished with an error reply.
      return pending.reply();
    };
    // A host that recolours symbolic icons finds ours by name; others get the images.
    auto itemProperty = [&](const char* name) {
      const QDBusMessage reply = call("Get", {"org.kde.StatusNotifierItem", name},
                                      "/StatusNotifierItem", "org.freedesktop.DBus.Properties");
      // An error reply has no usable value and yields an empty variant, so the icon name check
      // fails instead of crashing.
      return reply.arguments().value(0).value<QDBusVariant>().variant();
    };
    EXPECT_EQ(itemProperty("IconName").toString(), "app.orvixel.Orvixel-symbolic");
    const QDBusArgument pixmaps = itemProperty("IconPixmap").value<QDBusArgument>();
    int images = 0;
    pixmaps.beginArray();
    while (!pixmaps.atEnd()) {
      int width = 0, height = 0;
      QByteArray bytes;
      pixmaps.beginStructure();
      pixmaps >> width >> height >> bytes;
      pixmaps.endStructure();
      // Pixels take four bytes each, so a 22 by 22 image counts if it brings 1936 bytes.
      if (width > 0 && bytes.size() == width * height * 4) ++images;
    }
    pixmaps.endArray();
    EXPECT_GT(images, 0);

    // The panel opens the menu (it is built afresh) and reads it.
    auto readMenu = [&] {
      call("AboutToShow", {0});
      // Asks for the root entry, 0, with depth -1 for the whole tree, and for the properties that
      // readNode evaluates.
      const QDBusMessage layout =
          call("GetLayout", {0, -1, QStringList({"label", "enabled", "type", "shortcut"})});
      EXPECT_EQ(layout.type(), QDBusMessage::ReplyMessage) << layout.errorMessage().toStdString();
      // Stays empty when the call fails, so the comparisons report a difference. In a good reply
      // the layout is the second argument, after the revision number.
      MenuNode root;
      if (layout.arguments().size() > 1)
        root = readNode(layout.arguments().at(1).value<QDBusArgument>());
      return root;
    };
    // Covers the top level only. A disabled entry with a key reads "Pause [off] Alt+Shift+P"; one
    // without a key gets no trailing space.
    auto describe = [](const MenuNode& root) {
      QStringList lines;
      for (const auto& node : root.children)
        lines << (node.separator
                      ? QStringLiteral("-")
                      : node.label + (node.enabled ? "" : " [off]") +
                            (node.shortcut.isEmpty() ? "" : " " + node.shortcut.join(' ')));
      return lines;
    };
    // The entries that follow the recording block in both the paused and the saving state. The
    // menu protocol spells the Ctrl key "Control".
    const QStringList tail = {"Capture Area Alt+Shift+4",
                              "Capture Window Alt+Shift+5",
                              "Capture Fullscreen Alt+Shift+3",
                              "Capture Previous Area Alt+Shift+6",
                              "Capture Text (OCR) Alt+Shift+2",
                              "Self-Timer",
                              "Scrolling Capture",
                              "-",
                              "History…",
                              "Settings… Control+,",
                              "-",
                              "Quit Orvixel Control+Q"};

    recording.setState(shell::RecordingController::State::paused);
    const MenuNode paused = readMenu();
    EXPECT_EQ(describe(paused), QStringList({"Stop Recording Alt+Shift+R", "Resume Alt+Shift+P",
                                             "Restart", "Discard", "-"}) +
                                    tail);

    // While saving, the four recording entries stay in the menu but are switched off, and the
    // second one reads Pause again instead of Resume.
    recording.setState(shell::RecordingController::State::saving);
    EXPECT_EQ(describe(readMenu()),
              QStringList({"Saving recording… [off] Alt+Shift+R", "Pause [off] Alt+Shift+P",
                           "Restart [off]", "Discard [off]", "-"}) +
                  tail);

    // A click in the panel runs the item's action.
    recording.setState(shell::RecordingController::State::idle);
    // The click below needs an id from this latest read, since the menu was rebuilt on opening.
    // With no recording block in the idle state, Capture Area comes first.
    const MenuNode idle = readMenu();
    ASSERT_GE(idle.children.size(), 1u);
    EXPECT_EQ(describe(idle).mid(0, 1), QStringList{"Capture Area Alt+Shift+4"});
    // Building the menu may log calls too; clearing them makes the wait below end on the click.
    log.calls.clear();
    // The last two arguments are the event's data and its timestamp; the timestamp must be
    // unsigned to match the method's signature.
    call("Event", {idle.children[0].id, QStringLiteral("clicked"),
                   QVariant::fromValue(QDBusVariant(0)), 0u});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !log.calls.isEmpty(); }, 3000));
    EXPECT_EQ(log.calls, QStringList{"captureArea(standard)"});
  }
  setDefaults(std::move(previous));
  panel.unregisterService("org.kde.StatusNotifierWatcher");
  panel.unregisterObject("/StatusNotifierWatcher");
  QDBusConnection::disconnectFromBus("panel");
}

}  // namespace
}  // namespace orvixel
