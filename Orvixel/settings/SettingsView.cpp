#include "Orvixel/settings/SettingsView.h"

#include "Orvixel/core/Icon.h"
#include "Orvixel/core/Prefs.h"
#include "Orvixel/core/Usage.h"
#include "Orvixel/settings/AboutTab.h"
#include "Orvixel/settings/AdvancedTab.h"
#include "Orvixel/settings/AnnotateTab.h"
#include "Orvixel/settings/Bindings.h"
#include "Orvixel/settings/CloudTab.h"
#include "Orvixel/settings/GeneralTab.h"
#include "Orvixel/settings/Page.h"
#include "Orvixel/settings/QuickAccessTab.h"
#include "Orvixel/settings/RecordingTab.h"
#include "Orvixel/settings/ScreenshotsTab.h"
#include "Orvixel/settings/ShortcutsTab.h"
#include "Orvixel/settings/WallpaperTab.h"
#include "platform/defaults/Defaults.h"

#include <QButtonGroup>
#include <QDesktopServices>
#include <QFileDialog>
#include <QImageReader>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvixel::settings {
namespace {

struct PaneSpec {
  const char* tag;
  const char* label;
  const char* icon;
};

// The Shortcuts pane's tag is ours to choose; the others are fixed.
constexpr PaneSpec kPanes[] = {
    {"general", "General", "settings"},    {"wallpaper", "Wallpaper", "wallpaper"},
    {"shortcuts", "Shortcuts", "command"}, {"quick", "Quick Access", "overlay"},
    {"recording", "Recording", "record"},  {"screenshots", "Screenshots", "camera"},
    {"annotate", "Annotate", "annotate"},  {"cloud", "Cloud", "cloud"},
    {"advanced", "Advanced", "wrench"},    {"about", "About", "info"},
};

// Panes still to be built show a line saying so rather than leaving a blank tab.
QWidget* notYet() {
  auto* page = new Page();
  page->addRow(makeHint(QStringLiteral("These settings are not available yet.")));
  return page;
}

// A pane button of the toolbar. Only the shown pane's button stands out: the hover bevel of an
// auto-raised button looks like the selected one, so a pointer resting on another button (as
// when the window opens under it) would show two panes selected.
class PaneButton : public QToolButton {
 public:
  using QToolButton::QToolButton;

 protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.state &= ~QStyle::State_MouseOver;
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
  }
};

QWidget* makePane(const QString& tag, const SettingsHooks& hooks) {
  if (tag == QLatin1String("general")) return new GeneralTab(hooks);
  if (tag == QLatin1String("wallpaper")) return new WallpaperTab(hooks);
  if (tag == QLatin1String("quick")) return new QuickAccessTab(hooks);
  if (tag == QLatin1String("recording")) return new RecordingTab(hooks);
  if (tag == QLatin1String("screenshots")) return new ScreenshotsTab();
  if (tag == QLatin1String("annotate")) return new AnnotateTab(hooks);
  if (tag == QLatin1String("cloud")) return new CloudTab(hooks);
  if (tag == QLatin1String("advanced")) return new AdvancedTab(hooks);
  if (tag == QLatin1String("about")) return new AboutTab(hooks);
  if (tag == QLatin1String("shortcuts") && !hooks.shortcutNames.isEmpty())
    return new ShortcutsTab(hooks);
  return notYet();
}

}  // namespace

SettingsHooks desktopHooks() {
  SettingsHooks hooks;
  hooks.chooseFolder = [](const QString& start) {
    return QFileDialog::getExistingDirectory(nullptr, QObject::tr("Choose"), start,
                                             QFileDialog::ShowDirsOnly);
  };
  hooks.chooseImage = [] {
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
      patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return QFileDialog::getOpenFileName(
        nullptr, QObject::tr("Choose a wallpaper"), QString(),
        QObject::tr("Images (%1)").arg(patterns.join(QLatin1Char(' '))));
  };
  hooks.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  hooks.flushUsage = [] { Usage::flush(); };
  return hooks;
}

QIcon settingsTabIcon(const QString& name, const QColor& color) {
  if (!hasIcon(name)) return {};
  QIcon icon;
  for (const qreal scale : {1.0, 2.0}) {
    QPixmap canvas(QSize(24, 24) * scale);
    canvas.fill(Qt::transparent);
    canvas.setDevicePixelRatio(scale);
    QPainter painter(&canvas);
    painter.drawPixmap(QPointF(3, 3), iconPixmap(name, 18, color, scale));
    painter.end();
    icon.addPixmap(canvas);
  }
  return icon;
}

const QStringList& SettingsView::tags() {
  static const QStringList list = [] {
    QStringList out;
    for (const PaneSpec& pane : kPanes) out << QString::fromLatin1(pane.tag);
    return out;
  }();
  return list;
}

SettingsView::SettingsView(SettingsHooks hooks, QWidget* parent)
    : QWidget(parent), hooks_(std::move(hooks)), tabs_(new QTabWidget(this)) {
  setObjectName(QStringLiteral("SettingsView"));
  setFixedWidth(kWidth);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(makeToolbar());
  layout->addWidget(tabs_);
  tabs_->setDocumentMode(true);
  // The toolbar above is the tab strip: ten labelled icons fit the width where a tab bar's
  // side-by-side labels would scroll.
  tabs_->tabBar()->hide();
  const QColor ink = palette().color(QPalette::WindowText);
  // Each pane is made the first time it is shown, so opening the window builds one pane only.
  for (const PaneSpec& pane : kPanes) {
    auto* holder = new QWidget();
    holder->setObjectName(QString::fromLatin1(pane.tag));
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    tabs_->addTab(holder, settingsTabIcon(QString::fromLatin1(pane.icon), ink), tr(pane.label));
  }
  select(storedTag());
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
    if (index >= 0) defaults().setValue(key::settingsTab, tags().at(index));
    if (QAbstractButton* button = buttons_->button(index)) button->setChecked(true);
    fitHeight();
  });
  connect(&defaults(), &Defaults::changed, this, [this](const QString& changed) {
    if (changed == QLatin1String(key::settingsTab)) select(storedTag());
  });
  addToolbarButtons();
  fitHeight();
}

QWidget* SettingsView::makeToolbar() {
  toolbar_ = new QWidget(this);
  toolbar_->setObjectName(QStringLiteral("settingsToolbar"));
  toolbar_->setAutoFillBackground(true);
  auto* row = new QHBoxLayout(toolbar_);
  row->setContentsMargins(4, 6, 4, 6);
  row->setSpacing(0);
  buttons_ = new QButtonGroup(toolbar_);
  buttons_->setExclusive(true);
  connect(buttons_, &QButtonGroup::idClicked, tabs_, &QTabWidget::setCurrentIndex);
  return toolbar_;
}

void SettingsView::addToolbarButtons() {
  auto* row = static_cast<QHBoxLayout*>(toolbar_->layout());
  QFont small = font();
  small.setPointSizeF(small.pointSizeF() * 0.9);
  for (int i = 0; i < tabs_->count(); ++i) {
    auto* button = new PaneButton(toolbar_);
    button->setObjectName(QStringLiteral("tab-") + tags().at(i));
    button->setText(tabs_->tabText(i));
    button->setIcon(tabs_->tabIcon(i));
    button->setIconSize(QSize(24, 24));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setCheckable(true);
    // Ctrl+Tab inside the pane switches panes; a focused button would look selected.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFont(small);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    buttons_->addButton(button, i);
    row->addWidget(button);
  }
  if (QAbstractButton* current = buttons_->button(tabs_->currentIndex())) current->setChecked(true);
}

QString SettingsView::storedTag() {
  return storedValue(key::settingsTab, QString::fromLatin1(kDefaultSettingsTab)).toString();
}

QString SettingsView::currentTag() const {
  const int index = tabs_->currentIndex();
  return index >= 0 ? tags().at(index) : QString();
}

// A tag that names no pane (only an edit from outside writes one) shows General.
void SettingsView::select(const QString& tag) {
  const int index = tags().indexOf(tag);
  const int wanted = index >= 0 ? index : 0;
  if (tabs_->currentIndex() != wanted) tabs_->setCurrentIndex(wanted);
}

// The tab view is as tall as its tallest pane by default; the window follows the shown one.
void SettingsView::ensurePane(int index) {
  QWidget* holder = tabs_->widget(index);
  if (!holder || !holder->layout()->isEmpty()) return;
  QWidget* pane = makePane(tags().at(index), hooks_);
  holder->layout()->addWidget(pane);
  // A pane whose content changes size (the recording sections) refits the window.
  pane->installEventFilter(this);
  // Shown now rather than on the next turn of the event loop, so the height fits it at once.
  pane->show();
}

void SettingsView::fitHeight() {
  for (int i = 0; i < tabs_->count(); ++i) {
    QWidget* pane = tabs_->widget(i);
    pane->setSizePolicy(QSizePolicy::Preferred,
                        i == tabs_->currentIndex() ? QSizePolicy::Preferred : QSizePolicy::Ignored);
  }
  QWidget* shown = tabs_->currentWidget();
  if (!shown) return;
  ensurePane(tabs_->currentIndex());
  const int height = toolbar_->sizeHint().height() + shown->sizeHint().height();
  setFixedHeight(height);
  if (QWidget* top = window(); top != this) top->adjustSize();
}

bool SettingsView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::LayoutRequest && tabs_->currentWidget() &&
      watched->parent() == tabs_->currentWidget())
    fitHeight();
  return QWidget::eventFilter(watched, event);
}

void SettingsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  fitHeight();
  focusFirstControl();
}

// The pane buttons take no focus, so a window opened from outside (a URL, a second start) would
// have no focused control, and keys (Tab, Space, Ctrl+Tab) would reach nothing until a click.
void SettingsView::focusFirstControl() {
  QWidget* shown = tabs_->currentWidget();
  if (!shown || window()->focusWidget()) return;
  for (QWidget* w = shown->nextInFocusChain(); w && w != shown; w = w->nextInFocusChain()) {
    if (shown->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() &&
        w->isVisibleTo(window())) {
      w->setFocus(Qt::TabFocusReason);
      return;
    }
  }
}

}  // namespace orvixel::settings
