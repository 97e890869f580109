#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

#include <functional>

class QMenu;

namespace orvixel {

// The program's item in the desktop's status area, as the shell drives it: an icon, a tooltip and
// a menu built afresh each time it opens. TrayItem is the desktop's; tests use a double.
class StatusItem : public QObject {
  Q_OBJECT

 public:
  using MenuBuilder = std::function<void(QMenu& menu)>;
  using QObject::QObject;

  virtual void setIcon(const QIcon& icon) = 0;
  virtual void setToolTip(const QString& text) = 0;
  // Called with the emptied menu every time the menu is about to open.
  virtual void setMenuBuilder(MenuBuilder builder) = 0;
  // Inserts (true) or removes (false) the item.
  virtual void setVisible(bool visible) = 0;
  virtual bool isVisible() const = 0;

 signals:
  // A primary click on the item (many hosts open the menu instead).
  void activated();
};

}  // namespace orvixel
