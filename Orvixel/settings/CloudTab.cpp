/*
 * Shows the cloud account above the upload options, with the signed-out and signed-in headers as
 * two pages of a stacked widget. The constructor builds both pages before it calls showSignedIn
 * and showAccount, which write to the widgets made there. Showing the pane, or a change of the
 * signed-in flag while it is visible, leads to startRefresh, whose result passes through me_ into
 * showAccount. Refresh and sign-out are coroutines that can outlive the pane, so they check a
 * QPointer before touching it after a wait. The hooks may be empty and are tested before use.
 */
#include "Orvixel/settings/CloudTab.h"

#include "Orvixel/core/FileSize.h"
#include "Orvixel/core/Prefs.h"
#include "Orvixel/settings/Bindings.h"
#include "Orvixel/settings/Page.h"
#include "Orvixel/settings/Soon.h"
#include "OrvixelAPI/Account.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace orvixel::settings {
namespace {

// The account's initials on a purple disc.
class Avatar : public QLabel {
 public:
  Avatar() {
    setObjectName(QStringLiteral("avatar"));
    setFixedSize(64, 64);
    setAlignment(Qt::AlignCenter);
    QFont font = this->font();
    // Doubles the inherited size, so the initials scale with the application font: 10 pt becomes
    // 20 pt.
    font.setPointSizeF(font.pointSizeF() * 26.0 / 13.0);
    font.setWeight(QFont::DemiBold);
    setFont(font);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(palette);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    {
      // The inner scope ends this painter before QLabel::paintEvent opens its own, since Qt allows
      // one active painter per device. The disc comes first so that the text lies on top of it.
      QPainter painter(this);
      painter.setRenderHint(QPainter::Antialiasing);
      QColor purple(175, 82, 222);
      purple.setAlphaF(0.65);
      painter.setPen(Qt::NoPen);
      painter.setBrush(purple);
      // The half-pixel inset keeps the smoothed edge inside the widget: in 64 by 64 the disc runs
      // from 0.5 to 63.5.
      painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    QLabel::paintEvent(event);
  }
};

// A filled button in the accent colour.
QPushButton* prominent(const QString& title) {
  auto* button = new QPushButton(title);
  QPalette palette = button->palette();
  // The accent colour is copied from the palette once, when the button is made.
  palette.setColor(QPalette::Button, palette.color(QPalette::Highlight));
  palette.setColor(QPalette::ButtonText, palette.color(QPalette::HighlightedText));
  button->setPalette(palette);
  return button;
}

QString capitalisedWords(const QString& text) {
  // Empty parts are kept, so repeated spaces survive the join; "PRO annual" becomes "Pro Annual".
  QStringList words = text.split(QLatin1Char(' '));
  for (QString& word : words)
    if (!word.isEmpty()) word = word.left(1).toUpper() + word.mid(1).toLower();
  return words.join(QLatin1Char(' '));
}

// One refresh run: the account handed to `store` once it arrived.
QCoro::Task<> refreshInto(std::function<QCoro::Task<std::optional<CloudTab::Me>>()> refresh,
                          std::function<void(std::optional<CloudTab::Me>)> store) {
  store(co_await refresh());
}

}  // namespace

QString CloudTab::initials(const QString& name) {
  // Skipping empty parts keeps doubled or leading spaces from using up one of the two places: "
  // ada  king" gives "AK", and an empty name gives an empty string.
  const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  QString letters;
  for (const QString& word : words.mid(0, 2)) letters += word.left(1).toUpper();
  return letters;
}

QString CloudTab::usageLine(const Me& me) {
  return capitalisedWords(me.plan) + QStringLiteral(" plan, ") +
         formatFileSize(me.storageUsedBytes) + QStringLiteral(" of ") +
         formatFileSize(me.storageLimitBytes) + QStringLiteral(" used");
}

int CloudTab::usagePermille(const Me& me) {
  // A divisor of at least 1 rules out division by zero. The clamp then caps overuse: 1 of 3 bytes
  // gives 333, 5 of 0 gives 1000. Thousandths also fit the int of a progress bar, which large byte
  // counts would not.
  const double total = me.storageLimitBytes < 1 ? 1.0 : double(me.storageLimitBytes);
  const double share = std::clamp(double(me.storageUsedBytes) / total, 0.0, 1.0);
  return int(std::lround(share * 1000));
}

CloudTab::CloudTab(const SettingsHooks& hooks, QWidget* parent)
    : QWidget(parent), cloud_(hooks.cloud), openUrl_(hooks.openUrl) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  header_ = new QStackedWidget();
  header_->setObjectName(QStringLiteral("accountHeader"));
  // The order matters: showSignedIn picks index 0 for the sign-in row and 1 for the account box.
  header_->addWidget(signInRow());
  header_->addWidget(accountBox());
  stack->addWidget(header_);
  auto* line = new QFrame();
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  stack->addWidget(line);
  stack->addWidget(options());
  showSignedIn();
  showAccount();
  if (cloud_.watchSignedIn)
    cloud_.watchSignedIn(this, [this] {
      showSignedIn();
      // A hidden pane only switches its header here; showEvent fetches the account once it is
      // shown again.
      if (isVisible()) startRefresh();
    });
}

QWidget* CloudTab::accountBox() {
  avatar_ = new Avatar();
  name_ = new QLabel();
  name_->setObjectName(QStringLiteral("accountName"));
  // The name comes from the account, so it is shown literally; by default a QLabel would render
  // text that looks like markup.
  name_->setTextFormat(Qt::PlainText);
  QFont headline = name_->font();
  headline.setWeight(QFont::DemiBold);
  name_->setFont(headline);
  email_ = makeSecondaryLabel(QString());
  email_->setObjectName(QStringLiteral("accountEmail"));

  auto* manage = new QPushButton(tr("Manage Account"));
  manage->setObjectName(QStringLiteral("manageAccount"));
  connect(manage, &QPushButton::clicked, this,
          [this] { openCloudPage(QStringLiteral("settings")); });
  auto* signOut = new QPushButton(tr("Sign Out"));
  signOut->setObjectName(QStringLiteral("signOut"));
  connect(signOut, &QPushButton::clicked, this, &CloudTab::startSignOut);
  for (QPushButton* button : {manage, signOut}) button->setFixedWidth(150);

  auto* who = new QHBoxLayout();
  who->setSpacing(16);
  who->addWidget(avatar_, 0, Qt::AlignVCenter);
  who->addWidget(makeStack({name_, email_}, 4), 0, Qt::AlignVCenter);
  who->addStretch(1);
  auto* buttons = new QVBoxLayout();
  buttons->setSpacing(8);
  buttons->addWidget(manage, 0, Qt::AlignHCenter);
  buttons->addWidget(signOut, 0, Qt::AlignHCenter);
  who->addLayout(buttons);

  usageBar_ = new QProgressBar();
  usageBar_->setObjectName(QStringLiteral("storageBar"));
  // Matches the thousandths that usagePermille returns.
  usageBar_->setRange(0, 1000);
  usageBar_->setTextVisible(false);
  usageBar_->setFixedWidth(280);
  usageText_ = makeSecondaryLabel(QString());
  usageText_->setObjectName(QStringLiteral("usageLine"));
  QFont callout = usageText_->font();
  callout.setPointSizeF(callout.pointSizeF() * 0.92);
  usageText_->setFont(callout);
  QPushButton* upgrade = prominent(tr("Upgrade to Pro"));
  upgrade->setObjectName(QStringLiteral("upgradeToPro"));
  upgrade->setEnabled(false);
  // A widget of its own rather than a bare layout, so that showAccount can hide bar, text and
  // upgrade button in one call.
  usageRow_ = new QWidget();
  usageRow_->setObjectName(QStringLiteral("usageRow"));
  auto* usage = new QHBoxLayout(usageRow_);
  usage->setContentsMargins(0, 0, 0, 0);
  usage->addWidget(makeStack({usageBar_, usageText_}, 6), 0, Qt::AlignVCenter);
  usage->addStretch(1);
  usage->addWidget(makeRow({new Soon(), upgrade}, 6), 0, Qt::AlignVCenter);

  auto* box = new QWidget();
  box->setObjectName(QStringLiteral("accountBox"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(18);
  column->addLayout(who);
  column->addWidget(usageRow_);
  return box;
}

QWidget* CloudTab::signInRow() {
  auto* row = new QWidget();
  row->setObjectName(QStringLiteral("signInRow"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->addWidget(makeSecondaryLabel(tr("Sign in to upload captures and share links.")));
  layout->addStretch(1);
  QPushButton* signIn = prominent(tr("Sign In…"));
  signIn->setObjectName(QStringLiteral("signIn"));
  // The click only starts the sign-in. The header changes later, when the watcher set up in the
  // constructor reports the flag.
  connect(signIn, &QPushButton::clicked, this, [this] {
    if (cloud_.startSignIn) cloud_.startSignIn();
  });
  layout->addWidget(signIn);
  return row;
}

// Each picker and toggle here is bound to its key as it is made, so none needs a member or a
// handler in this class. The labels are translated while the stored values, such as "link" or
// "raw", stay fixed; changing a value would leave settings already stored without a match.
QWidget* CloudTab::options() {
  auto* page = new Page();
  page->addRow(
      tr("Screenshot quality:"),
      makeStack({boundPicker(key::cloudQuality,
                             {{tr("Optimized for sharing"), QStringLiteral("optimized")},
                              {tr("Original"), QStringLiteral("original")}},
                             QStringLiteral("optimized")),
                 makeHint(QStringLiteral("The \"Optimized for sharing\" option offers perfect "
                                         "balance between quality and loading time."))},
                4));
  page->addRow(
      tr("Copy to clipboard:"),
      makeStack({boundPicker(key::cloudCopy,
                             {{tr("Orvixel link"), QStringLiteral("link")},
                              {tr("Direct file link"), QStringLiteral("raw")}},
                             QStringLiteral("link")),
                 boundToggle(tr("Copy link when upload starts"), key::cloudCopyAtStart, true)},
                8));
  page->addRow(tr("Menu bar:"),
               boundToggle(tr("Show recently uploaded media"), key::cloudRecent, true));
  page->addRow(
      tr("Upload:"),
      makeStack({boundToggle(tr("Ask for a name before uploading"), key::cloudAskName, false),
                 boundToggle(tr("Notification after upload"), key::notifyAfterUpload, true)},
                8));
  auto* notifications = new QPushButton(tr("Choose in Orvixel Cloud…"));
  notifications->setObjectName(QStringLiteral("chooseNotifications"));
  connect(notifications, &QPushButton::clicked, this,
          [this] { openCloudPage(QStringLiteral("settings/notifications")); });
  page->addRow(tr("Notifications:"),
               makeStack({notifications,
                          makeHint(QStringLiteral("New comments, replies and first views of your "
                                                  "links arrive here and by email. Choose which, "
                                                  "and where, in Orvixel Cloud."))},
                         4));
  return page;
}

void CloudTab::openCloudPage(const QString& path) {
  // Both hooks are needed, one for the base address and one to open it. The base is asked for on
  // each click, so a changed address takes effect at once.
  if (!cloud_.cloudURL || !openUrl_) return;
  openUrl_(api::appendingPath(cloud_.cloudURL(), path));
}

void CloudTab::showSignedIn() {
  // Without a signedIn hook the pane counts as signed out.
  const bool signedIn = cloud_.signedIn && cloud_.signedIn();
  header_->setCurrentIndex(signedIn ? 1 : 0);
  // The header is as tall as the state it shows, not as its taller other state.
  for (int i = 0; i < header_->count(); ++i)
    header_->widget(i)->setSizePolicy(QSizePolicy::Preferred, i == header_->currentIndex()
                                                                  ? QSizePolicy::Preferred
                                                                  : QSizePolicy::Ignored);
  // Makes the surrounding layout ask for the header's size again after the policies have changed.
  header_->updateGeometry();
}

// Without an account the box keeps its height: a blank disc and one space on each line.
void CloudTab::showAccount() {
  avatar_->setText(initials(me_ ? me_->name : QString()));
  name_->setText(me_ ? me_->name : QStringLiteral(" "));
  email_->setText(me_ ? me_->email : QStringLiteral(" "));
  // Without an account the row is hidden, so the old bar value and text can stay in it unseen.
  usageRow_->setVisible(me_.has_value());
  if (me_) {
    usageBar_->setValue(usagePermille(*me_));
    usageText_->setText(usageLine(*me_));
  }
}

void CloudTab::startRefresh() {
  // Counted up before the checks, so a call that finds the user signed out still makes a running
  // fetch stale. With run 3 under way, such a call moves the counter to 4 and the result of run 3
  // is dropped.
  const int run = ++refreshRun_;
  if (!cloud_.signedIn || !cloud_.signedIn() || !cloud_.refreshAccount) return;
  QPointer<CloudTab> self(this);
  auto store = [self, run](std::optional<Me> me) {
    // A run that a newer one replaced (the flag changed meanwhile) shows nothing.
    if (!self || self->refreshRun_ != run) return;
    // An empty result is stored too and brings back the blank account box.
    self->me_ = std::move(me);
    self->showAccount();
  };
  std::function<void(std::optional<Me>)> storeResult = std::move(store);
  refreshInto(cloud_.refreshAccount, storeResult);
}

void CloudTab::startSignOut() {
  if (!cloud_.signOut) return;
  QPointer<CloudTab> self(this);
  SettingsHooks::CloudControls cloud = cloud_;
  // The lambda captures nothing because its closure is a temporary that is gone once the call
  // returns, while the coroutine may still be waiting. Arguments passed by value are kept in the
  // coroutine frame instead.
  [](QPointer<CloudTab> tab, SettingsHooks::CloudControls cloud) -> QCoro::Task<> {
    co_await cloud.signOut();
    // Comes before the check of the tab, so the flag is cleared even if the pane was closed during
    // the wait. It uses the copied hooks for the same reason.
    if (cloud.setSignedIn) cloud.setSignedIn(false);
    if (!tab) co_return;
    // startRefresh returns early when signed out and leaves me_ alone, so the account has to be
    // dropped here.
    tab->me_.reset();
    tab->showAccount();
  }(self, cloud);
}

void CloudTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  startRefresh();
}

}  // namespace orvixel::settings
