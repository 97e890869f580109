#pragma once

#include "Orvixel/settings/SettingsHooks.h"

#include <QWidget>

#include <optional>

class QLabel;
class QProgressBar;
class QStackedWidget;

namespace orvixel::settings {

// The cloud account (sign in or out, who is signed in, plan and storage) above the upload
// options. The account shown is fetched each time the pane is shown and whenever the signed-in
// flag changes while it is; the pane keeps it only while it lives.
class CloudTab : public QWidget {
  Q_OBJECT

 public:
  using Me = api::Components::Schemas::Me;

  explicit CloudTab(const SettingsHooks& hooks, QWidget* parent = nullptr);

  // Up to two letters: the first of each of the first two words of `name`, upper case.
  static QString initials(const QString& name);
  // "<Plan> plan, <used> of <limit> used", the plan's words capitalised.
  static QString usageLine(const Me& me);
  // The progress of the storage bar in thousandths: used over limit, or over 1 when the limit is
  // below 1.
  static int usagePermille(const Me& me);

  const std::optional<Me>& account() const { return me_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* accountBox();
  QWidget* signInRow();
  QWidget* options();
  void openCloudPage(const QString& path);
  void showSignedIn();
  void showAccount();
  void startRefresh();
  void startSignOut();

  SettingsHooks::CloudControls cloud_;
  std::function<void(const QUrl&)> openUrl_;
  std::optional<Me> me_;
  // Each refresh run carries the number it started with; a later run makes its result stale.
  int refreshRun_ = 0;
  QStackedWidget* header_ = nullptr;
  QLabel* avatar_ = nullptr;
  QLabel* name_ = nullptr;
  QLabel* email_ = nullptr;
  QWidget* usageRow_ = nullptr;
  QProgressBar* usageBar_ = nullptr;
  QLabel* usageText_ = nullptr;
};

}  // namespace orvixel::settings
