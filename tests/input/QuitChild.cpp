// Usage: input_quit_child loop|no-loop
// The program's life in small: the application, the global shortcuts holding one key grab, and
// an end either through the event loop's quit ("loop") or by the application object going
// without one ("no-loop"). Prints "ended with the connection open" when the shortcuts went while
// the application's X connection was still usable, and exits 0 only then.
#include "platform/defaults/Defaults.h"
#include "platform/defaults/MemoryDefaults.h"
#include "platform/input/GlobalShortcuts.h"

#include <QApplication>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstring>

using namespace orvixel;

namespace {

bool connectionUsable() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 && x11->connection() && !xcb_connection_has_error(x11->connection());
}

}  // namespace

int main(int argc, char** argv) {
  const bool loop = argc > 1 && std::strcmp(argv[1], "loop") == 0;
  int ended = 0;  // 1: gone with the connection open, 2: gone after it closed
  {
    QApplication app(argc, argv);
    setDefaults(std::make_unique<MemoryDefaults>());
    const ShortcutName name("probe", KeyCombination(Qt::Key_F9, Qt::AltModifier));
    globalShortcuts().onKeyUp(name, [] {});
    if (!globalShortcuts().isRegistered(name)) {
      std::printf("the grab failed\n");
      return 2;
    }
    QObject::connect(&globalShortcuts(), &QObject::destroyed,
                     [&ended] { ended = connectionUsable() ? 1 : 2; });
    if (loop) {
      QTimer::singleShot(0, &app, &QCoreApplication::quit);
      app.exec();
      if (ended == 0) std::printf("still there after the event loop\n");
    }
  }
  std::printf(ended == 1   ? "ended with the connection open\n"
              : ended == 2 ? "ended after the connection closed\n"
                           : "never ended\n");
  return ended == 1 ? 0 : 3;
}
