#pragma once

#include "Orvixel/libraryui/OverlayItem.h"
#include "platform/core/Observable.h"

#include <QList>
#include <QObject>

namespace orvixel {

// The open cards, newest first, and whether the column is settling after a dismissal (no card
// shows its hover controls then, so a card sliding under a resting pointer does not flash its
// buttons). Main thread only.
class QuickAccessModel : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  const QList<Card>& items() const { return items_; }
  // Every store notifies, equal or not.
  void setItems(QList<Card> items);

  // The first card showing the capture `id`, or null.
  Card cardForCapture(const QString& captureId) const;

  ORVIXEL_OBSERVABLE(bool, settling, setSettling, false)

 signals:
  void itemsChanged();
  void settlingChanged();

 private:
  QList<Card> items_;
};

}  // namespace orvixel
