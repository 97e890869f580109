/*
 * Lays out the global shortcuts as a scrolling form driven by a constant row table, with recorders
 * for the keys that can be changed and plain key boxes for the rest. Recorders, the reset button
 * and the system-keys sheet all act on the one object returned by facility(). After any of them
 * makes a change, refreshUnavailable() asks that object which names are taken and shows or hides
 * the warning under each recorder. The sheet works on its own list of names and reports back
 * through a callback, so it needs no knowledge of the pane.
 */
#include "Orvixel/settings/ShortcutsTab.h"

#include "Orvixel/settings/KeyBox.h"
#include "Orvixel/settings/Page.h"
#include "Orvixel/settings/Soon.h"
#include "platform/input/ShortcutRecorder.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace orvixel::settings {
namespace {

// The kind decides how the constructor builds a row: a heading across the form, an editable
// recorder, a key that is only displayed, or a placeholder for a command without a shortcut yet.
enum class RowKind { section, recorder, fixed, soon };

// The title is read for every row, so it must not be null. The detail is read only for recorder
// and fixed rows; section and soon rows leave it null.
struct Row {
  RowKind kind;
  const char* title;
  const char* detail;  // the shortcut name of a recorder, the key of a fixed row
};

// The pane's rows in order; the annotate tool keys follow at the end.
constexpr Row kRows[] = {
    {RowKind::section, "General", nullptr},
    {RowKind::soon, "All-In-One", nullptr},
    {RowKind::recorder, "Toggle Desktop Icons", "toggleDesktopIcons"},
    {RowKind::recorder, "Open Capture History", "openHistory"},
    {RowKind::recorder, "Restore Last Capture", "restoreLast"},
    {RowKind::section, "Screenshots", nullptr},
    {RowKind::recorder, "Capture Area", "captureArea"},
    {RowKind::recorder, "Capture Previous Area", "capturePrevious"},
    {RowKind::recorder, "Capture Fullscreen", "captureFullscreen"},
    {RowKind::recorder, "Capture Window", "captureWindow"},
    {RowKind::recorder, "Self-Timer", "selfTimer"},
    {RowKind::recorder, "Capture Area & Copy to Clipboard", "areaCopy"},
    {RowKind::recorder, "Capture Area & Save", "areaSave"},
    {RowKind::recorder, "Capture Area & Upload to Cloud", "areaUpload"},
    {RowKind::recorder, "Capture Area & Annotate", "areaAnnotate"},
    {RowKind::soon, "Capture Area & Pin to the Screen", nullptr},
    {RowKind::section, "Screen Recording", nullptr},
    {RowKind::recorder, "Record Screen / Stop Recording", "recordArea"},
    {RowKind::fixed, "Select Window", "Space"},
    {RowKind::fixed, "Start Video Recording", "↩"},
    {RowKind::fixed, "Start GIF Recording", "Alt+↩"},
    {RowKind::recorder, "Pause/Resume Recording", "pauseRecording"},
    {RowKind::recorder, "Restart Recording", "restartRecording"},
    {RowKind::soon, "Toggle Camera Fullscreen", nullptr},
    {RowKind::section, "Scrolling Capture", nullptr},
    {RowKind::recorder, "Scrolling Capture", "scrollingCapture"},
    {RowKind::fixed, "Finish Capturing", "↩"},
    {RowKind::section, "OCR", nullptr},
    {RowKind::recorder, "Capture Text", "ocr"},
    {RowKind::recorder, "Capture Text With Line Breaks", "ocrLineBreaks"},
    {RowKind::recorder, "Capture Text Without Line Breaks", "ocrOneLine"},
    {RowKind::section, "Quick Access Overlay", nullptr},
    {RowKind::recorder, "Hide/Show Overlays", "toggleOverlays"},
    {RowKind::recorder, "Save All Overlays", "saveOverlays"},
    {RowKind::recorder, "Close All Overlays", "closeOverlays"},
    {RowKind::section, "Pin", nullptr},
    {RowKind::soon, "Choose and Pin an Image", nullptr},
    {RowKind::soon, "Toggle Pins Visibility", nullptr},
    {RowKind::soon, "Close All Pins", nullptr},
    {RowKind::soon, "Pin Last Screenshot", nullptr},
    {RowKind::section, "Annotate", nullptr},
    {RowKind::recorder, "Open File", "annotateFile"},
    {RowKind::recorder, "Open From Clipboard", "annotateClipboard"},
    {RowKind::recorder, "Annotate Last Screenshot", "annotateLast"},
    {RowKind::fixed, "Duplicate Object", "Ctrl+D"},
    {RowKind::fixed, "Save", "Ctrl+S"},
    {RowKind::fixed, "Save as", "Shift+Ctrl+S"},
    {RowKind::fixed, "Copy Screenshot to Clipboard", "Ctrl+C"},
    {RowKind::fixed, "Upload to Cloud", "Ctrl+U"},
    {RowKind::soon, "Copy Object to Clipboard", nullptr},
    {RowKind::soon, "Print", nullptr},
    {RowKind::soon, "Pin to the Screen", nullptr},
    {RowKind::soon, "Add New Screenshot", nullptr},
    {RowKind::soon, "Add Screenshot From File", nullptr},
    {RowKind::section, "Annotate tools", nullptr},
};

// The result points into the given list, so it is valid only while that list lives unchanged. An
// unknown name gives null, which callers must check.
const ShortcutName* findName(const QList<ShortcutName>& names, const QString& name) {
  for (const ShortcutName& candidate : names)
    if (candidate.name() == name) return &candidate;
  return nullptr;
}

// The form layout makes each label the buddy of its field, and there a single ampersand marks a
// mnemonic and is not drawn. Doubling it keeps it visible: "Capture Area & Save" becomes "Capture
// Area && Save:", shown with one ampersand.
QString rowLabel(const QString& title) {
  QString label = title + QLatin1Char(':');
  return label.replace(QLatin1Char('&'), QLatin1String("&&"));
}

QLabel* sectionTitle(const QString& text) {
  auto* title = new QLabel(text);
  QFont bold = title->font();
  bold.setWeight(QFont::DemiBold);
  title->setFont(bold);
  title->setContentsMargins(0, 10, 0, 2);
  return title;
}

// Key boxes line up with the recorders at the trailing edge.
QWidget* trailing(std::initializer_list<QWidget*> items) {
  auto* row = new QWidget();
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  // The stretch comes first and takes all spare width, which pushes the items to the right.
  layout->addStretch(1);
  for (QWidget* item : items) layout->addWidget(item, 0, Qt::AlignVCenter);
  return row;
}

// The desktop's keyboard settings, where one is installed.
QStringList keyboardSettingsCommand() {
  // The first program found wins, so a machine with both installed opens the GNOME one. The result
  // holds the program path followed by its argument.
  if (const QString gnome = QStandardPaths::findExecutable(QStringLiteral("gnome-control-center"));
      !gnome.isEmpty())
    return {gnome, QStringLiteral("keyboard")};
  if (const QString kde = QStandardPaths::findExecutable(QStringLiteral("systemsettings"));
      !kde.isEmpty())
    return {kde, QStringLiteral("kcm_keys")};
  // An empty list tells the sheet to leave out its button for opening the settings.
  return {};
}

}  // namespace

// These keys are for display only here: the constructor turns each pair into a fixed key box, not
// a recorder. The list is built once, so the returned reference stays valid.
const std::vector<std::pair<QString, QString>>& ShortcutsTab::annotateToolKeys() {
  static const std::vector<std::pair<QString, QString>> keys{
      {"Increase Tool Size", "="}, {"Decrease Tool Size", "-"},
      {"Background Tool", "B"},    {"Move Tool", "V"},
      {"Crop & Resize Tool", "K"}, {"Draw Tool", "D"},
      {"Highlighter Tool", "M"},   {"Line Tool", "L"},
      {"Text Tool", "T"},          {"Arrow Tool", "A"},
      {"Counter Tool", "C"},       {"Ellipse Tool", "E"},
      {"Redaction Tool", "P"},     {"Spotlight Tool", "H"},
      {"Rectangle Tool", "R"},     {"Filled Rectangle Tool", "F"},
  };
  return keys;
}

ShortcutsTab::ShortcutsTab(const SettingsHooks& hooks, QWidget* parent)
    : QWidget(parent), hooks_(hooks) {
  auto* rows = new QWidget();
  auto* form = new QFormLayout(rows);
  form->setContentsMargins(20, 8, 20, 8);
  form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Fields must grow to the full column width, or the stretch in trailing() would have no spare
  // room to push the key boxes to the edge.
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  for (const Row& row : kRows) {
    const QString title = QString::fromUtf8(row.title);
    switch (row.kind) {
      case RowKind::section:
        // A row added without a label spans both columns, so the heading starts at the left edge
        // of the form.
        form->addRow(sectionTitle(title));
        break;
      case RowKind::recorder:
        // The detail is the lookup name and must match a name in the hooks' list exactly,
        // including case.
        form->addRow(rowLabel(title), recorderRow(QString::fromLatin1(row.detail), title));
        break;
      case RowKind::fixed:
        // Decoded as UTF-8 because some fixed keys contain a return arrow, which Latin-1 decoding
        // would garble.
        form->addRow(rowLabel(title), trailing({new KeyBox(QString::fromUtf8(row.detail))}));
        break;
      case RowKind::soon:
        form->addRow(rowLabel(title),
                     trailing({new Soon(), new KeyBox(QStringLiteral("Record shortcut"), true)}));
        break;
    }
  }
  for (const auto& [title, key] : annotateToolKeys())
    form->addRow(rowLabel(title), trailing({new KeyBox(key)}));

  auto* scroll = new QScrollArea();
  scroll->setWidget(rows);
  // The rows follow the width of the viewport, which matters because the horizontal scroll bar is
  // off and wider content could not be reached.
  scroll->setWidgetResizable(true);
  // Only the rows scroll within this height; the two buttons below are outside the scroll area and
  // stay in view.
  scroll->setFixedHeight(460);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFrameShape(QFrame::NoFrame);

  auto* useSystem = new QPushButton(tr("Use System Default Shortcuts…"));
  useSystem->setObjectName(QStringLiteral("useSystemShortcuts"));
  connect(useSystem, &QPushButton::clicked, this, &ShortcutsTab::askSystem);
  auto* restore = new QPushButton(tr("Restore Defaults"));
  restore->setObjectName(QStringLiteral("restoreShortcuts"));
  connect(restore, &QPushButton::clicked, this, &ShortcutsTab::restoreDefaults);
  auto* buttons = new QHBoxLayout();
  buttons->setContentsMargins(20, 0, 20, 16);
  buttons->addStretch(1);
  buttons->addWidget(useSystem);
  buttons->addWidget(restore);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  layout->addWidget(scroll);
  layout->addLayout(buttons);
}

// Resolved on each call rather than cached, so the pane's queries, resets and recorders go through
// the same choice.
GlobalShortcuts& ShortcutsTab::facility() const {
  return hooks_.shortcuts ? *hooks_.shortcuts : globalShortcuts();
}

// Builds the field for one changeable shortcut: the recorder with its warning label stacked below.
// The label is also registered under the shortcut's name so that refreshUnavailable() can find it
// later.
QWidget* ShortcutsTab::recorderRow(const QString& name, const QString& title) {
  const ShortcutName* shortcut = findName(hooks_.shortcutNames, name);
  // A name the shell did not supply gets an empty field next to its title and no entry among the
  // warnings, so later refreshes pass it by.
  if (!shortcut) return new QLabel();
  auto* recorder = new ShortcutRecorder(*shortcut, facility());
  recorder->setObjectName(name);
  recorder->setAccessibleName(rowLabel(title));
  // A change in one recorder rechecks all names, so a warning on another row is updated too.
  connect(recorder, &ShortcutRecorder::changed, this, &ShortcutsTab::refreshUnavailable);
  auto* warning = new QLabel(
      QStringLiteral("Another app uses this shortcut, so it won't work. Pick a different one."));
  // The suffix keeps the object names distinct: the recorder is "captureArea", its warning
  // "captureArea-taken".
  warning->setObjectName(name + QStringLiteral("-taken"));
  QFont caption = warning->font();
  caption.setPointSizeF(caption.pointSizeF() * 0.85);
  warning->setFont(caption);
  warning->setStyleSheet(QStringLiteral("color: #e67e00;"));
  warning->setWordWrap(true);
  // The constructor does not fill this set, so a warning starts hidden. Hiding it explicitly keeps
  // it hidden when its parent is shown, until a refresh turns it on.
  warning->setVisible(unavailable_.contains(name));
  warnings_.insert(name, warning);

  auto* stack = new QWidget();
  auto* column = new QVBoxLayout(stack);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  column->addWidget(recorder, 0, Qt::AlignRight);
  column->addWidget(warning, 0, Qt::AlignRight);
  return stack;
}

// The set is replaced rather than added to, so a name that has become available again loses its
// warning. Each label is then set either way, which makes repeated calls harmless.
void ShortcutsTab::refreshUnavailable() {
  const QStringList taken = facility().unavailableNames(hooks_.shortcutNames);
  unavailable_ = QSet<QString>(taken.begin(), taken.end());
  for (auto it = warnings_.begin(); it != warnings_.end(); ++it)
    it.value()->setVisible(unavailable_.contains(it.key()));
}

void ShortcutsTab::restoreDefaults() {
  facility().reset(hooks_.shortcutNames);
  // Must follow the reset, since the answer depends on the combinations now in force.
  refreshUnavailable();
}

void ShortcutsTab::askSystem() {
  // open() returns at once, so the sheet has to live on the heap and deletes itself when closed.
  // It is also a child of the pane, so it cannot outlive the pane that its callback captures.
  auto* sheet = new SystemShortcutsSheet(
      facility(), hooks_.shortcutNames, [this] { refreshUnavailable(); }, this);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->open();
}

// Other programs may take or release keys while the pane is hidden, so availability is asked again
// at each showing.
void ShortcutsTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  refreshUnavailable();
}

// Building the sheet changes no shortcut. The combinations are set only in use(), so cancelling
// leaves them as they were.
SystemShortcutsSheet::SystemShortcutsSheet(GlobalShortcuts& facility, QList<ShortcutName> names,
                                           std::function<void()> done, QWidget* parent)
    : QDialog(parent), facility_(facility), names_(std::move(names)), done_(std::move(done)) {
  setObjectName(QStringLiteral("systemShortcutsSheet"));
  setWindowModality(Qt::WindowModal);
  setFixedWidth(460);
  auto* title = new QLabel(tr("Use Print, Shift+Print and Alt+Print"));
  QFont headline = title->font();
  headline.setWeight(QFont::Bold);
  title->setFont(headline);
  QLabel* hint = makeHint(QStringLiteral(
      "Your desktop owns these shortcuts. First turn off its screenshot shortcuts in your "
      "desktop's settings → Keyboard → Shortcuts, then click Use."));

  auto* buttons = new QDialogButtonBox();
  const QStringList command = keyboardSettingsCommand();
  // With no known settings program installed the button is left out, and the hint text alone tells
  // the user what to do.
  if (!command.isEmpty()) {
    QPushButton* open =
        buttons->addButton(tr("Open Keyboard Shortcuts…"), QDialogButtonBox::ActionRole);
    // The sheet stays open while the user changes the desktop's keys.
    connect(open, &QPushButton::clicked, this,
            [command] { QProcess::startDetached(command.first(), command.mid(1)); });
  }
  buttons->addButton(QDialogButtonBox::Cancel);
  QPushButton* use = buttons->addButton(tr("Use"), QDialogButtonBox::AcceptRole);
  use->setObjectName(QStringLiteral("use"));
  // Pressing Enter in the sheet triggers this button.
  use->setDefault(true);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Connected to the button itself, not to the box's accepted signal, so the dialog closes only
  // when use() calls accept() after setting the keys.
  connect(use, &QPushButton::clicked, this, &SystemShortcutsSheet::use);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(12);
  layout->addWidget(title);
  layout->addWidget(hint);
  layout->addWidget(buttons);
}

// Assigns the three Print combinations: Print alone captures the full screen, with Shift an area,
// with Alt a window.
void SystemShortcutsSheet::use() {
  const std::pair<const char*, KeyCombination> takeOver[] = {
      {"captureFullscreen", KeyCombination(Qt::Key_Print, Qt::NoModifier)},
      {"captureArea", KeyCombination(Qt::Key_Print, Qt::ShiftModifier)},
      {"captureWindow", KeyCombination(Qt::Key_Print, Qt::AltModifier)},
  };
  // A name missing from the list is skipped and the others are still assigned.
  for (const auto& [name, combination] : takeOver)
    if (const ShortcutName* shortcut = findName(names_, QString::fromLatin1(name)))
      facility_.setCombination(combination, *shortcut);
  // Runs after all assignments, so the pane's refresh sees the final combinations. The check is
  // needed because calling an empty std::function throws.
  if (done_) done_();
  accept();
}

}  // namespace orvixel::settings
