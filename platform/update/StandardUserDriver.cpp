/*
 * Shows the updater's questions and notices as message boxes that stay open while the program runs
 * on. Each method builds a box, opens it and returns at once; an answer arrives later through the
 * `reply` callback, which the box's connection holds. The boxes keep no link to the driver, so
 * they can outlive it.
 */
#include "platform/update/Updater.h"

#include <QMessageBox>
#include <QPushButton>

namespace orvixel {
namespace {

// Each window is shown with open(), so the event loop keeps running; it deletes itself.
QMessageBox* makeBox(const QString& text, const QString& informative) {
  // The box has no parent and is freed by closing, so a caller must open it. Without added buttons
  // Qt supplies an OK button.
  auto* box = new QMessageBox();
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowTitle(QStringLiteral("Software Update"));
  box->setIcon(QMessageBox::Information);
  box->setText(text);
  box->setInformativeText(informative);
  return box;
}

class StandardUserDriver : public UpdateUserDriver {
 public:
  void showUpdateFound(const UpdateItem& item, const QVersionNumber& current, bool gentle,
                       std::function<void(Choice)> reply) override {
    // Both texts go into one arg() call, so a percent sign followed by a digit in the version is
    // not replaced a second time.
    QMessageBox* box = makeBox(
        QStringLiteral("A new version of Orvixel is available!"),
        QStringLiteral("Orvixel %1 is available. You have %2. Would you like to install it now?")
            .arg(item.displayVersion, current.toString()));
    QPushButton* install =
        box->addButton(QStringLiteral("Install Update"), QMessageBox::AcceptRole);
    QPushButton* skip =
        box->addButton(QStringLiteral("Skip This Version"), QMessageBox::RejectRole);
    box->addButton(QStringLiteral("Remind Me Later"), QMessageBox::RejectRole);
    box->setDefaultButton(install);
    // A gentle reminder appears without taking the focus from the window in use.
    if (gentle) box->setAttribute(Qt::WA_ShowWithoutActivating);
    QObject::connect(box, &QMessageBox::finished, box, [box, install, skip, reply] {
      const auto* clicked = box->clickedButton();
      // Custom buttons have no standard result code, so the clicked one is compared by address.
      // Whatever is neither install nor skip counts as later.
      reply(clicked == install ? Choice::install : clicked == skip ? Choice::skip : Choice::later);
    });
    box->open();
  }

  void showUpToDate(const QVersionNumber& current) override {
    makeBox(QStringLiteral("You're up to date!"),
            QStringLiteral("Orvixel %1 is the newest version available.").arg(current.toString()))
        ->open();
  }

  void showError(const QString& message) override {
    QMessageBox* box = makeBox(QStringLiteral("Update failed"), message);
    box->setIcon(QMessageBox::Warning);
    box->open();
  }

  void showReadyToInstall(const UpdateItem& item, std::function<void(bool)> reply) override {
    QMessageBox* box =
        makeBox(QStringLiteral("Orvixel %1 is ready to install").arg(item.displayVersion),
                QStringLiteral("It installs the next time you quit Orvixel."));
    QPushButton* now =
        box->addButton(QStringLiteral("Install and Relaunch"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
    // Answering false changes nothing here: the update stays pending and is installed on quit.
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, now, reply] { reply(box->clickedButton() == now); });
    box->open();
  }
};

}  // namespace

std::unique_ptr<UpdateUserDriver> makeStandardUserDriver() {
  return std::make_unique<StandardUserDriver>();
}

}  // namespace orvixel
