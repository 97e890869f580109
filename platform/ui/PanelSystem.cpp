/*
 * Keeps one process-wide panel system in slot(): panelSystem() supplies the X11 factory to get(),
 * and setPanelSystem() swaps the held object through exchange().
 */
#include "platform/ui/PanelSystem.h"

#include "platform/core/ProcessWide.h"
#include "platform/ui/X11PanelSystem.h"

namespace orvixel {
namespace {

ProcessWide<PanelSystem>& slot() {
  static ProcessWide<PanelSystem> system;
  return system;
}

}  // namespace

PanelSystem& panelSystem() {
  return slot().get([] { return std::make_unique<X11PanelSystem>(); });
}

std::unique_ptr<PanelSystem> setPanelSystem(std::unique_ptr<PanelSystem> next) {
  return slot().exchange(std::move(next));
}

}  // namespace orvixel
