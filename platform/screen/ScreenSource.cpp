#include "platform/screen/ScreenSource.h"

#include "platform/core/ProcessWide.h"
#include "platform/screen/XcbScreenSource.h"

#include <QCoreApplication>

namespace orvixel {
namespace {

ProcessWide<ScreenSource>& slot() {
  static ProcessWide<ScreenSource> source;
  return source;
}

// The source is a QObject with socket notifiers: it must go before the application does.
void dropWithApplication() {
  static bool connected = false;
  if (connected || !QCoreApplication::instance()) return;
  connected = true;
  QObject::connect(QCoreApplication::instance(), &QObject::destroyed,
                   [] { slot().exchange(nullptr); });
}

}  // namespace

ScreenSource& screenSource() {
  ScreenSource& source = slot().get([] { return std::make_unique<XcbScreenSource>(); });
  dropWithApplication();
  return source;
}

std::unique_ptr<ScreenSource> setScreenSource(std::unique_ptr<ScreenSource> source) {
  dropWithApplication();
  return slot().exchange(std::move(source));
}

}  // namespace orvixel
