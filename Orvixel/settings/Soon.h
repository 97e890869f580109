#pragma once

#include <QLabel>
#include <QString>

namespace orvixel::settings {

// The badge beside an option the program offers but does not carry out yet: "Soon" on a capsule.
class Soon : public QLabel {
  Q_OBJECT

 public:
  explicit Soon(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A placeholder toggle with its badge. Its key (starting "soon.") is read by nothing else: the
// toggle only stores what the user sets.
QWidget* soonToggle(const QString& title, const QString& key, bool fallback);

}  // namespace orvixel::settings
