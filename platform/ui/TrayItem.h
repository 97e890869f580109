#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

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
class TrayItem : public QObject {
  Q_OBJECT

 public:
  using MenuBuilder = std::function<void(QMenu& menu)>;

  explicit TrayItem(QObject* parent = nullptr);
  ~TrayItem() override;

  // Whether the desktop currently hosts tray items.
  static bool hostAvailable();

  void setIcon(const QIcon& icon);
  void setToolTip(const QString& text);
  // Called with the emptied menu every time the menu is about to open.
  void setMenuBuilder(MenuBuilder builder);

  // Inserts (true) or removes (false) the item.
  void setVisible(bool visible);
  bool isVisible() const;

  QMenu* menu() const { return menu_.get(); }
  // Fills the menu the way opening it does; for callers that show the menu themselves.
  void rebuildMenu();

 signals:
  // A primary click on the item (many hosts open the menu instead).
  void activated();

 private:
  std::unique_ptr<QMenu> menu_;
  QSystemTrayIcon* icon_ = nullptr;
  MenuBuilder builder_;
};

}  // namespace orvixel
