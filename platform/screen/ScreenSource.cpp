#include "platform/screen/ScreenSource.h"

#include "platform/screen/XcbScreenSource.h"

#include <QCoreApplication>

namespace orvixel {
namespace {

std::unique_ptr<ScreenSource>& slot() {
  static std::unique_ptr<ScreenSource> source;
  return source;
}

// The source is a QObject with socket notifiers: it must go before the application does.
void dropWithApplication() {
  static bool connected = false;
  if (connected || !QCoreApplication::instance()) return;
  connected = true;
  QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [] { slot().reset(); });
}

}  // namespace

ScreenSource& screenSource() {
  auto& source = slot();
  if (!source) source = std::make_unique<XcbScreenSource>();
  dropWithApplication();
  return *source;
}

std::unique_ptr<ScreenSource> setScreenSource(std::unique_ptr<ScreenSource> source) {
  dropWithApplication();
  return std::exchange(slot(), std::move(source));
}

}  // namespace orvixel
