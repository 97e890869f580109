/*
 * Clicks through the annotate pane's checkboxes in one table: each starts at its default and a
 * click stores the opposite value under its key. The window-preference hook only counts its runs.
 */
#include "SettingsFixture.h"

#include "Orvixel/settings/AnnotateTab.h"

namespace orvixel::test {
namespace {

class AnnotateTabTest : public SettingsTest {};

TEST_F(AnnotateTabTest, TogglesStoreTheirKeysAndOnlyWindowOptionsApplyAtOnce) {
  int applied = 0;
  settings::SettingsHooks hooks;
  hooks.applyWindowPrefs = [&] { ++applied; };
  settings::AnnotateTab tab(hooks);
  EXPECT_EQ(applied, 0) << "the starting values apply nothing";
  struct Case {
    const char* key;
    bool initially;
    // A running total, so row order matters: the first four clicks leave it at 0, annOnTop makes
    // it 1 and annDockIcon 2.
    int appliedAfter;
  };
  for (const Case& c : {Case{key::inlineAnnotate, true, 0}, Case{key::annSmooth, true, 0},
                        Case{key::annShadow, true, 0}, Case{key::annExpand, false, 0},
                        Case{key::annOnTop, false, 1}, Case{key::annDockIcon, true, 2}}) {
    SCOPED_TRACE(c.key);
    auto* toggle = child<QCheckBox>(tab, c.key);
    EXPECT_EQ(toggle->isChecked(), c.initially);
    toggle->click();
    EXPECT_EQ(defaults().value(c.key), QVariant(!c.initially));
    EXPECT_EQ(applied, c.appliedAfter);
  }
}

}  // namespace
}  // namespace orvixel::test
