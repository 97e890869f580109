/*
 * Builds the general options as rows of controls bound to the defaults, with a table below them of
 * what happens after a capture. The table comes from kAfterActions, one row per action and one
 * cell per kind of capture. What reaches beyond the defaults, such as the startup row, the sound
 * preview and the folder dialog, goes through hooks_, each tested before its call. Where a control
 * depends on the key of another, it follows that key through followKeys rather than the other
 * control's signals.
 */
#include "Orvixel/settings/GeneralTab.h"

#include "Orvixel/core/Prefs.h"
#include "Orvixel/settings/Bindings.h"
#include "Orvixel/settings/Soon.h"
#include "platform/defaults/Defaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QUrl>

namespace orvixel::settings {
namespace {

// "Play sounds" is on while either sound key is; using it moves both together.
bool soundsOn() {
  return storedValue(key::captureSound, true).toBool() ||
         storedValue(key::playSounds, true).toBool();
}

// The keys are written one after the other. When switching off, a refresh after the first write
// may still find playSounds true; the one after the second write settles the box on unchecked.
void setSounds(bool on) {
  defaults().setValue(key::captureSound, on);
  defaults().setValue(key::playSounds, on);
}

QLabel* dash() {
  auto* label = new QLabel(QString(QChar(0x2014)));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
  label->setPalette(palette);
  return label;
}

// A cell of the grid: the action's toggle for that kind of capture, or a dash where it does not
// apply.
QWidget* cell(const char* key, const QString& action) {
  if (!key) return dash();
  auto* toggle = new QCheckBox();
  // The checkbox has no text of its own, so screen readers get the action's name from here.
  toggle->setAccessibleName(action);
  toggle->setObjectName(QString::fromLatin1(key));
  // Only the Quick Access card follows a capture unless the user asks for more.
  const bool fallback = QByteArray(key).startsWith("quickAccess");
  bindToggle(toggle, QString::fromLatin1(key), fallback);
  return toggle;
}

// One row of the table. A null key means the action does not apply to that kind of capture and
// shows as a dash. The soon flag only adds a badge beside the text; it does not disable the
// toggles.
struct AfterAction {
  const char* text;
  const char* shotKey;
  const char* recordingKey;
  bool soon;
};

// The rows appear in this order. cell() derives the default from the key's text, on when it begins
// with "quickAccess" and off otherwise, so renaming a key can change its default.
constexpr AfterAction kAfterActions[] = {
    {"Show Quick Access Overlay", key::quickAccessAfterShot, key::quickAccessAfterRecording, false},
    {"Copy file to clipboard", key::copyAfterCapture, key::copyAfterRecording, false},
    {"Save", key::autoSave, key::saveAfterRecording, false},
    {"Upload to Cloud & copy link", key::autoUpload, key::uploadAfterRecording, false},
    {"Open Annotate tool", key::annotateAfterShot, nullptr, false},
    {"Pin to the screen", key::soonAfterPinShot, nullptr, true},
    {"Open Video Editor", nullptr, key::soonAfterVideoEditorRec, true},
};

QLabel* header(const QString& text) {
  auto* label = new QLabel(text);
  QFont font = label->font();
  font.setWeight(QFont::Medium);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
  label->setPalette(palette);
  return label;
}

}  // namespace

QWidget* makeAfterCaptureTable() {
  auto* table = new QFrame();
  table->setObjectName(QStringLiteral("afterCaptureTable"));
  table->setFrameShape(QFrame::StyledPanel);
  auto* grid = new QGridLayout(table);
  grid->setContentsMargins(14, 14, 14, 14);
  grid->setHorizontalSpacing(24);
  grid->setVerticalSpacing(10);
  grid->addWidget(header(QObject::tr("Screenshot")), 0, 0, Qt::AlignHCenter);
  grid->addWidget(header(QObject::tr("Recording")), 0, 1, Qt::AlignHCenter);
  grid->addWidget(header(QObject::tr("Action")), 0, 2, Qt::AlignLeft);
  auto* divider = new QFrame(table);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Sunken);
  grid->addWidget(divider, 1, 0, 1, 3);
  // Rows 0 and 1 hold the headings and the divider.
  int row = 2;
  for (const AfterAction& action : kAfterActions) {
    const QString text = QString::fromUtf8(action.text);
    grid->addWidget(cell(action.shotKey, text), row, 0, Qt::AlignHCenter);
    grid->addWidget(cell(action.recordingKey, text), row, 1, Qt::AlignHCenter);
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    QWidget* actionCell = action.soon ? makeRow({label, new Soon()}, 6) : label;
    grid->addWidget(actionCell, row, 2, Qt::AlignLeft);
    ++row;
  }
  return table;
}

GeneralTab::GeneralTab(const SettingsHooks& hooks, QWidget* parent) : Page(parent), hooks_(hooks) {
  // The row is left out both when there is no hook and when the hook returns null.
  if (hooks_.startupRow) {
    if (QWidget* startup = hooks_.startupRow()) addRow(tr("Startup:"), startup);
  }
  addRow(tr("Sounds:"), soundsRow());
  addRow(tr("Menu bar:"), menuBarRow());
  addRule();
  addRow(tr("Export location:"), exportButton());
  auto* hideIcons = new QCheckBox(tr("Hide while capturing"));
  hideIcons->setObjectName(QString::fromLatin1(key::hideDesktopIcons));
  bindToggle(hideIcons, key::hideDesktopIcons, false);
  addRow(tr("Desktop icons:"), hideIcons);
  addRule();
  addRow(tr("After capture:"),
         makeHint(QStringLiteral("Here you can decide what should happen after taking a "
                                 "screenshot or recording your screen.")));
  addRow(makeAfterCaptureTable());
}

QString GeneralTab::abbreviatedPath(const QString& path) {
  const QString home = QDir::homePath();
  if (path == home) return QStringLiteral("~");
  // The slash belongs to the comparison, so only paths inside the home folder are shortened: with
  // home /home/me, /home/me/Pictures becomes ~/Pictures while /home/me2 stays whole.
  if (path.startsWith(home + QLatin1Char('/'))) return QLatin1Char('~') + path.mid(home.size());
  return path;
}

QWidget* GeneralTab::soundsRow() {
  auto* play = new QCheckBox(tr("Play sounds"));
  play->setObjectName(QStringLiteral("playSounds"));
  // Connected by hand because the box stands for two keys, while bindToggle handles one.
  connect(play, &QCheckBox::clicked, play, [](bool on) { setSounds(on); });

  auto* picker = new QComboBox();
  picker->setObjectName(QString::fromLatin1(key::shutterSound));
  picker->setAccessibleName(tr("Shutter sound:"));
  bindChoice(picker, key::shutterSound,
             {{tr("Default"), QStringLiteral("default")},
              {tr("Soft"), QStringLiteral("soft")},
              {tr("Classic"), QStringLiteral("classic")}},
             QStringLiteral("default"));
  // A preview follows each choice the user makes, never the value the pane starts with.
  connect(picker, &QComboBox::activated, picker, [this] {
    // bindChoice connected its handler to the same signal earlier, and Qt calls handlers in the
    // order of connection, so the key already holds the new choice here.
    if (hooks_.playShutterSound)
      hooks_.playShutterSound(storedValue(key::shutterSound, "default").toString());
  });
  QWidget* shutter = makeRow({new QLabel(tr("Shutter sound:")), picker});

  // The box shows either key, but the shutter row depends on captureSound alone: with captureSound
  // off and playSounds on, the box is checked and the row disabled. setChecked needs no blocker,
  // since storing hangs on clicked.
  followKeys(play, {key::captureSound, key::playSounds}, [play, shutter] {
    play->setChecked(soundsOn());
    shutter->setEnabled(storedValue(key::captureSound, true).toBool());
  });
  return makeStack({play, shutter}, 8);
}

QWidget* GeneralTab::menuBarRow() {
  auto* show = new QCheckBox(tr("Show icon"));
  show->setObjectName(QString::fromLatin1(key::showMenuBarIcon));
  bindToggle(show, key::showMenuBarIcon, true);
  QLabel* hint =
      makeHint(QStringLiteral("To get back here, open Orvixel again from your applications menu."));
  hint->setObjectName(QStringLiteral("menuBarHint"));
  // A second follower of the same key, so the hint appears only while the icon is switched off,
  // whoever changed it.
  followKeys(hint, {key::showMenuBarIcon},
             [hint] { hint->setVisible(!storedValue(key::showMenuBarIcon, true).toBool()); });
  return makeStack({show, hint}, 4);
}

QToolButton* GeneralTab::exportButton() {
  auto* button = new QToolButton();
  button->setObjectName(QString::fromLatin1(key::saveFolder));
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // A press opens the menu straight away; the button has no action of its own.
  button->setPopupMode(QToolButton::InstantPopup);
  button->setIcon(QIcon::fromTheme(QStringLiteral("folder")));
  auto* menu = new QMenu(button);
  menu->addAction(tr("Choose…"), this, &GeneralTab::chooseFolder);
  menu->addAction(tr("Show in Folder"), this, [this] {
    if (hooks_.openUrl)
      hooks_.openUrl(QUrl::fromLocalFile(storedValue(key::saveFolder, QString()).toString()));
  });
  button->setMenu(menu);
  // The label follows the key, so chooseFolder only has to store the folder. While none is stored
  // the text is empty.
  followKeys(button, {key::saveFolder}, [button] {
    button->setText(abbreviatedPath(storedValue(key::saveFolder, QString()).toString()));
  });
  return button;
}

void GeneralTab::chooseFolder() {
  if (!hooks_.chooseFolder) return;
  // Trailing slashes are then cut, so "/data/shots//" is stored as "/data/shots", while the root
  // "/" is kept by the length check. An empty result leaves the stored folder as it was.
  QString folder = hooks_.chooseFolder(storedValue(key::saveFolder, QString()).toString());
  while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  if (!folder.isEmpty()) defaults().setValue(key::saveFolder, folder);
}

}  // namespace orvixel::settings
