/*
 * Swaps in whole card lists and looks cards up by capture id, passing over cards that have no
 * record yet.
 */
#include "Orvixel/libraryui/QuickAccessModel.h"

namespace orvixel {

void QuickAccessModel::setItems(QList<Card> items) {
  assignAndNotify(items_, std::move(items), this, &QuickAccessModel::itemsChanged);
}

Card QuickAccessModel::cardForCapture(const QString& captureId) const {
  for (const Card& card : items_)
    if (card->record() && card->record()->id == captureId) return card;
  return nullptr;
}

}  // namespace orvixel
