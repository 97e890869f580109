/*
 * Checks that the retention picker shows the stored number of days, writes a newly chosen one,
 * runs its purge callback once per real change by the user, and follows the setting when it
 * changes elsewhere.
 */
#include "HistoryFixture.h"

#include "Orvixel/settings/RetentionPicker.h"

#include <QComboBox>

namespace orvixel::test {
namespace {

class RetentionPickerTest : public HistoryTest {};

TEST_F(RetentionPickerTest, ChoosingAnotherValueStoresItAndPurgesOnce) {
  int purges = 0;
  RetentionPicker picker(RetentionPicker::retentionDaysBinding(), [&] { ++purges; });
  QComboBox* combo = picker.comboBox();
  QStringList labels;
  for (int i = 0; i < combo->count(); ++i) labels << combo->itemText(i);
  EXPECT_EQ(labels, (QStringList{"7 days", "30 days", "90 days", "1 year", "Forever"}));
  EXPECT_EQ(combo->currentText(), "30 days") << "the registered default";
  EXPECT_EQ(purges, 0) << "showing the picker purges nothing";

  // Emitting `activated` by hand stands for a user's choice. "Forever" is stored as 0 days.
  emit combo->activated(combo->findText("Forever"));
  EXPECT_EQ(defaults().intValue(key::retentionDays), 0);
  emit combo->activated(combo->findText("Forever"));
  EXPECT_EQ(purges, 1) << "the selected value again is no change";
  emit combo->activated(combo->findText("1 year"));
  EXPECT_EQ(defaults().intValue(key::retentionDays), 365);
  EXPECT_EQ(purges, 2);

  // Written straight to the settings: the picker must show the new value but leave the purge count
  // at 2.
  defaults().setValue(key::retentionDays, 7);
  EXPECT_EQ(combo->currentText(), "7 days") << "follows a change made elsewhere";
  EXPECT_EQ(purges, 2);
}

}  // namespace
}  // namespace orvixel::test
