#pragma once

#include "platform/ui/StatusItem.h"

#include <QMenu>

namespace orvixel::test {

// A status item that keeps what it was given; click() plays a primary click and openMenu() builds
// the menu as opening it would.
class FakeStatusItem : public StatusItem {
 public:
  void setIcon(const QIcon& next) override { icon = next; }
  void setToolTip(const QString& text) override { toolTip = text; }
  void setMenuBuilder(MenuBuilder next) override { builder = std::move(next); }
  void setVisible(bool next) override { visible = next; }
  bool isVisible() const override { return visible; }

  void click() { emit activated(); }
  void openMenu() {
    menu.clear();
    if (builder) builder(menu);
  }

  QIcon icon;
  QString toolTip;
  MenuBuilder builder;
  bool visible = false;
  QMenu menu;
};

}  // namespace orvixel::test
