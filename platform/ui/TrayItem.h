#pragma once

#include "platform/ui/StatusItem.h"

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace orvixel {

// The program's item in the desktop's tray (StatusNotifierItem or XEmbed, whichever the desktop
// hosts): an icon image, a tooltip and a menu whose content is built afresh each time it opens.
// A tray icon cannot show text, so a label (a recording time) is drawn into the icon by the caller
// and repeated in the tooltip. Some desktops have no tray at all: hostAvailable() says so, and the
// program stays reachable by shortcut and URL. Main thread only.
class TrayItem : public StatusItem {
  Q_OBJECT

 public:
  explicit TrayItem(QObject* parent = nullptr);
  ~TrayItem() override;

  // Whether the desktop currently hosts tray items.
  static bool hostAvailable();

  void setIcon(const QIcon& icon) override;
  void setToolTip(const QString& text) override;
  void setMenuBuilder(MenuBuilder builder) override;
  void setVisible(bool visible) override;
  bool isVisible() const override;

  QMenu* menu() const { return menu_.get(); }
  // Fills the menu the way opening it does; for callers that show the menu themselves.
  void rebuildMenu();

 private:
  std::unique_ptr<QMenu> menu_;
  QSystemTrayIcon* icon_ = nullptr;
  MenuBuilder builder_;
};

}  // namespace orvixel
