/*
 * Builds the about pane once, top to bottom, from build information read through info() and from
 * the callbacks in hooks_. The header band shows the identity and the update controls, the privacy
 * band holds two stored switches, and the last band opens links. Effects outside the pane go
 * through optional hooks, each checked before its call, except that switching statistics off
 * erases stored values directly. The helpers return widgets without a parent, which the layouts
 * then adopt.
 */
#include "Orvixel/settings/AboutTab.h"

#include "Orvixel/core/Icon.h"
#include "Orvixel/core/Prefs.h"
#include "Orvixel/settings/Bindings.h"
#include "Orvixel/settings/Page.h"
#include "platform/defaults/Defaults.h"
#include "platform/info/Info.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvixel::settings {
namespace {

// Stands in for a missing value, so a build without either number reads "0 (0)" and not " ()".
QString orZero(const QString& key) {
  const QString value = info().string(key);
  return value.isEmpty() ? QStringLiteral("0") : value;
}

// Takes the colour of `role` but stores it under WindowText, the role a label draws its text with.
// Plain text keeps characters such as "<" in a build value from being read as markup.
QLabel* tinted(const QString& text, QPalette::ColorRole role, qreal alpha) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  QPalette palette = label->palette();
  QColor color = palette.color(role);
  color.setAlphaF(alpha);
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

QFrame* divider() {
  auto* line = new QFrame();
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

// setLayout makes the holder the owner of the layout and the parent of its widgets, so `content`
// must not belong to another widget yet. The padding replaces whatever margins the caller had set.
QWidget* band(QLayout* content, int padding) {
  auto* holder = new QWidget();
  content->setContentsMargins(padding, padding, padding, padding);
  holder->setLayout(content);
  return holder;
}

// The running program's icon, else the program's camera artwork.
QLabel* appIcon() {
  auto* label = new QLabel();
  label->setObjectName(QStringLiteral("appIcon"));
  label->setFixedSize(128, 128);
  label->setAlignment(Qt::AlignCenter);
  const QIcon icon = QApplication::windowIcon();
  // The pixmap is asked for at the screen's density: at scale 2, an icon of 128 points may use up
  // to 256 pixels. The camera artwork is asked for at 96 and sits centred in the same 128-point
  // label.
  const qreal scale = label->devicePixelRatioF();
  QPixmap pixmap = icon.isNull() ? iconPixmap(QStringLiteral("camera"), 96,
                                              label->palette().color(QPalette::WindowText), scale)
                                 : icon.pixmap(QSize(128, 128), scale);
  label->setPixmap(pixmap);
  return label;
}

}  // namespace

QString AboutTab::versionLine() {
  // Version 2.1 with build 340 reads "2.1 (340)".
  return orZero(InfoKey::version) + QStringLiteral(" (") + orZero(InfoKey::build) + ')';
}

QUrl AboutTab::contactURL() {
  const QString address = info().string(InfoKey::contact);
  // Without this a missing address would become a bare "mailto:" link; the button in links() takes
  // the empty URL as nothing to open.
  if (address.isEmpty()) return {};
  return QUrl(address.startsWith(QLatin1String("mailto:")) ? address
                                                           : QStringLiteral("mailto:") + address);
}

// hooks_ is a copy, filled before the body runs, because header() already asks it for the updater
// and the click handlers use it for as long as the pane lives.
AboutTab::AboutTab(const SettingsHooks& hooks, QWidget* parent) : QWidget(parent), hooks_(hooks) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  stack->addWidget(header());
  stack->addWidget(divider());
  stack->addWidget(privacy());
  stack->addWidget(divider());
  stack->addWidget(links());
}

QWidget* AboutTab::header() {
  auto* text = new QVBoxLayout();
  text->setContentsMargins(0, 0, 0, 0);
  text->setSpacing(10);
  auto* name = new QLabel(QStringLiteral("Orvixel"));
  QFont large = name->font();
  // The sizes are the platform's text styles relative to its 13-point body text.
  large.setPointSizeF(large.pointSizeF() * 34.0 / 13.0);
  large.setWeight(QFont::Normal);
  name->setFont(large);
  text->addWidget(name);
  QLabel* version = tinted(versionLine(), QPalette::WindowText, 0.6);
  version->setObjectName(QStringLiteral("versionLine"));
  QFont title3 = version->font();
  // Scaled from the label's own font, so a 10-point default gives about 15.4 points.
  title3.setPointSizeF(title3.pointSizeF() * 20.0 / 13.0);
  version->setFont(title3);
  text->addWidget(version);
  text->addWidget(updateControls());
  QLabel* copyright = tinted(info().string(InfoKey::copyright), QPalette::WindowText, 0.4);
  copyright->setObjectName(QStringLiteral("copyright"));
  QFont callout = copyright->font();
  callout.setPointSizeF(callout.pointSizeF() * 0.92);
  copyright->setFont(callout);
  text->addWidget(copyright);
  text->addStretch(1);

  auto* row = new QHBoxLayout();
  row->setSpacing(28);
  row->addWidget(appIcon(), 0, Qt::AlignTop);
  row->addLayout(text, 1);
  return band(row, 32);
}

// Read once: a change of the updater's flag made elsewhere shows when the pane is made again.
QWidget* AboutTab::updateControls() {
  // A missing hook and a hook that returns nothing come to the same: no controls, only the note
  // below.
  const std::optional<SettingsHooks::UpdaterControls> updater =
      hooks_.updater ? hooks_.updater() : std::nullopt;
  if (!updater) {
    QLabel* off =
        tinted(QStringLiteral("Updates are off in development builds."), QPalette::WindowText, 0.6);
    off->setObjectName(QStringLiteral("updatesOff"));
    return off;
  }
  auto* check = new QPushButton(tr("Check for Updates"));
  check->setObjectName(QStringLiteral("checkForUpdates"));
  // The controls are captured by value, since the local optional is gone by the time of a click.
  connect(check, &QPushButton::clicked, this, [updater] {
    if (updater->checkNow) updater->checkNow();
  });
  auto* automatic = new QCheckBox(tr("Automatically download and install updates"));
  automatic->setObjectName(QStringLiteral("autoUpdate"));
  // Set before the connection is made, and `clicked` fires only for the user's own clicks, so
  // showing the state never writes it back. A missing getter shows as off.
  automatic->setChecked(updater->automaticChecks && updater->automaticChecks());
  // One box sets both flags, checks first and then downloads; its starting state comes from the
  // checks flag.
  connect(automatic, &QCheckBox::clicked, this, [updater](bool on) {
    if (updater->setAutomaticChecks) updater->setAutomaticChecks(on);
    if (updater->setAutomaticDownloads) updater->setAutomaticDownloads(on);
  });
  return makeStack({check, automatic}, 10);
}

QWidget* AboutTab::privacy() {
  QCheckBox* crash = boundToggle(tr("Send crash reports"), key::crashReports, true);
  // The binding stores the value before these run, so the reporter and the upload see it.
  connect(crash, &QCheckBox::clicked, this, [this](bool on) {
    if (hooks_.setCrashReporting) hooks_.setCrashReporting(on);
  });
  QCheckBox* stats = boundToggle(tr("Share my usage statistics"), key::usageStats, true);
  // Reacts to clicks only, so building the pane neither sends nor erases anything. Switching on
  // flushes at once and returns, which keeps the removals below for switching off.
  connect(stats, &QCheckBox::clicked, this, [this](bool on) {
    if (on) {
      if (hooks_.flushUsage) hooks_.flushUsage();
      return;
    }
    // Forgetting the statistics: the counts and the install identifier go.
    defaults().remove(key::usageCounts);
    defaults().remove(key::usageInstallId);
  });
  auto* column = new QVBoxLayout();
  column->setSpacing(12);
  // Each switch is stacked 4 points above its own hint and 12 from the next pair, so the hint
  // reads as part of its switch.
  column->addWidget(makeStack(
      {crash, makeHint(QStringLiteral("When Orvixel crashes or freezes, send a technical "
                                      "report so we can fix it. No screenshots or files."))},
      4));
  column->addWidget(makeStack(
      {stats, makeHint(QStringLiteral("Help us improve Orvixel by sending completely anonymous "
                                      "counts of which features you use, once a day."))},
      4));
  return band(column, 24);
}

QWidget* AboutTab::links() {
  auto* website = new QPushButton(tr("Visit our Website"));
  website->setObjectName(QStringLiteral("visitWebsite"));
  connect(website, &QPushButton::clicked, this, [this] {
    // Looked up at the click. A build without a website gives an empty URL, and the click then
    // does nothing.
    const QUrl url(info().string(InfoKey::website));
    if (url.isValid() && !url.isEmpty() && hooks_.openUrl) hooks_.openUrl(url);
  });
  auto* contact = new QPushButton(tr("Contact Us"));
  contact->setObjectName(QStringLiteral("contactUs"));
  connect(contact, &QPushButton::clicked, this, [this] {
    const QUrl url = contactURL();
    if (url.isValid() && !url.isEmpty() && hooks_.openUrl) hooks_.openUrl(url);
  });
  auto* row = new QHBoxLayout();
  // The stretch takes the spare width and pushes both buttons to the trailing side.
  row->addStretch(1);
  row->addWidget(website);
  row->addWidget(contact);
  return band(row, 20);
}

}  // namespace orvixel::settings
