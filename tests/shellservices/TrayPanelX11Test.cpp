/*
 * Shows the tray item on a real tint2 panel and checks on screenshots that it can be told from the
 * background. For each of three panel colours it starts tint2 with a generated configuration,
 * waits until the panel owns the tray and is painted, then puts up first the icon and then the
 * recording label. Each step polls, because tint2 is a separate process that starts and draws in
 * its own time.
 */
#include "Orvixel/app/MenuBarLabel.h"

#include "platform/ui/TrayItem.h"
#include "platform/ui/X11.h"
#include "tests/support/Eventually.h"
#include "tests/support/PanelContrast.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

namespace orvixel {
namespace {

using State = shell::RecordingController::State;
// Used for both the panel's configured size and the height of the screenshot, so the strip covers
// exactly the panel.
constexpr int kPanelHeight = 30;

// A real XEmbed tray: a tint2 panel along the top of the screen holding only the tray, in one
// flat colour, which leaves its icons as they are drawn.
class Tint2Panel {
 public:
  explicit Tint2Panel(QColor background) {
    const QString rc = folder_.filePath("tint2rc");
    QFile file(rc);
    // Leaves tint2 unstarted; hosting() then stays false and the test fails while waiting for it.
    if (!file.open(QIODevice::WriteOnly)) return;
    // Each arg() fills the lowest marker left, so the colour goes to %1 and the height to %2,
    // giving "panel_size = 100% 30"; the bare percent sign before the space is no marker.
    file.write(QStringLiteral("rounded = 0\n"
                              "border_width = 0\n"
                              "background_color = %1 100\n"
                              "border_color = #000000 0\n"
                              "panel_items = S\n"
                              "panel_size = 100% %2\n"
                              "panel_margin = 0 0\n"
                              "panel_padding = 0 0 0\n"
                              "panel_background_id = 1\n"
                              "panel_position = top center horizontal\n"
                              "panel_layer = top\n"
                              "panel_monitor = all\n"
                              "autohide = 0\n"
                              "systray_padding = 4 4 4\n"
                              "systray_background_id = 0\n"
                              "systray_icon_size = 22\n"
                              "systray_icon_asb = 100 0 0\n")
                   .arg(background.name())
                   .arg(kPanelHeight)
                   .toUtf8());
    // Closing writes the buffered text out before tint2 opens the file.
    file.close();
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral("tint2"), {QStringLiteral("-c"), rc});
  }
  ~Tint2Panel() {
    process_.terminate();
    // Asks politely first and kills after three seconds, so a hanging panel cannot keep the tray
    // from the next one.
    if (!process_.waitForFinished(3000)) process_.kill();
    process_.waitForFinished(1000);
  }

  // Whether tint2 runs and owns the tray selection.
  bool hosting() const {
    // A running process is not enough, since tint2 needs a moment to claim the selection, and an
    // owner alone could be another tray.
    if (process_.state() != QProcess::Running) return false;
    xcb_connection_t* c = x11::connection();
    const xcb_atom_t tray = x11::atom("_NET_SYSTEM_TRAY_S0");
    x11::Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, tray), nullptr));
    return owner && owner->owner != XCB_NONE;
  }

 private:
  // Declared before the process, so the folder with the configuration is deleted after the process
  // object is gone.
  QTemporaryDir folder_;
  QProcess process_;
};

// The panel as it shows on screen.
QImage panelStrip() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen->grabWindow(0, 0, 0, screen->geometry().width(), kPanelHeight).toImage();
}

TEST(TrayOnAPanel, TheIconAndTheRecordingLabelShowOnLightAndDarkPanels) {
  ASSERT_FALSE(QStandardPaths::findExecutable("tint2").isEmpty()) << "tint2 is a test need";
  ASSERT_NE(x11::connection(), nullptr);
  const struct {
    const char* what;
    MenuBarLabelContent content;
  } labels[] = {{"icon", menuBarLabelContent(State::idle, 0, true)},
                {"recording", menuBarLabelContent(State::recording, 61, true)}};
  for (QColor panel : {QColor(0x22, 0x22, 0x22), QColor(Qt::black), QColor(0xee, 0xee, 0xee)}) {
    SCOPED_TRACE(panel.name().toStdString());
    // Lives for one round of the loop, so this panel has ended before the next colour starts its
    // own.
    Tint2Panel tint2(panel);
    ASSERT_TRUE(test::eventually([&] { return tint2.hosting(); }));
    // Waits for the paint at the left edge; before that, whatever else is on screen would count as
    // standing out.
    ASSERT_TRUE(test::eventually([&] { return panelStrip().pixelColor(0, 10) == panel; }))
        << "the panel shows in its colour";
    for (const auto& label : labels) {
      SCOPED_TRACE(label.what);
      ASSERT_TRUE(TrayItem::hostAvailable());
      TrayItem item;
      // The icon and the label take the same path to the tray: content that does not show the icon
      // is drawn to an image and set as one.
      item.setIcon(label.content.showsIcon
                       ? menuBarIcon()
                       : QIcon(QPixmap::fromImage(renderMenuBarLabel(label.content))));
      item.setVisible(true);
      // Kept outside the lambda so the failure message can give the last number measured.
      int standingOut = 0;
      EXPECT_TRUE(test::eventually([&] {
        standingOut = test::pixelsStandingOut(panelStrip(), panel);
        return standingOut >= 12;
      })) << standingOut
          << " pixels of the tray item stand out from the panel";
    }
  }
}

}  // namespace
}  // namespace orvixel
