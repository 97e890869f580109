/*
 * Works the backdrop panel through its tiles, swatches, colour well, image import and presets, and
 * checks the document, the undo stack, the marked choice and the stored presets. The fixture puts
 * a scripted file sheet in place before any panel is built and takes it out again afterwards.
 * Wallpapers are real image files, written before the panel that lists them. Presets are read back
 * from the store and compared with the menu, since two panels may share them.
 */
#include "Orvixel/editor-window/BackdropPanel.h"
#include "Orvixel/editor-window/BackdropTile.h"
#include "Orvixel/editor-window/ColorWell.h"
#include "Orvixel/editor-window/EditorController.h"
#include "Orvixel/editor-window/EditorNeighbours.h"
#include "Orvixel/editor-window/SwatchButton.h"
#include "Orvixel/editor/BackdropPresets.h"
#include "Orvixel/editor/EditorJson.h"
#include "tests/editor-window/PanelFixtures.h"
#include "tests/support/Eventually.h"

#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace orvixel {
namespace {

using test::endEvent;

QImage picture(QColor color) {
  QImage image(60, 40, QImage::Format_RGB32);
  image.fill(color);
  return image;
}

// Answers every open sheet with the next path.
class ScriptedOpenSheet : public EditorPrompts {
 public:
  void alert(const QString&, const QString&) override {}
  void saveSheet(QWidget*, const QString&, const QString&, Chosen done) override {
    done(std::nullopt);
  }
  void openImageSheet(QWidget*, Chosen done) override {
    // An empty queue answers like a cancelled sheet. The answer is given before this returns, so a
    // test can check the result right after the click.
    std::optional<QString> next;
    if (!answers.empty()) next = answers.takeFirst();
    done(next);
  }
  QList<std::optional<QString>> answers;
};

class BackdropPanelTest : public test::PanelTest {
 protected:
  BackdropPanelTest() {
    EditorNeighbours neighbours;
    // sheets_ has its initialiser run before this body, so it is already set. The test keeps its
    // share of the pointer to fill in answers later.
    neighbours.prompts = sheets_;
    EditorController::setNeighbours(std::move(neighbours));
  }
  // The neighbours are shared by the whole program, so they are reset or the next test would meet
  // this one's sheet.
  ~BackdropPanelTest() override { EditorController::setNeighbours({}); }

  BackdropPanel& panel(EditorModel& m) {
    panel_ = std::make_unique<BackdropPanel>(m);
    return *panel_;
  }
  // Asks whether a tile would show if the panel did, because most tests don't show the panel and
  // isVisible would then be false for each tile. It looks at panel_, so it fits tiles of a panel
  // made by panel().
  int shownTiles(const std::vector<BackdropTile*>& tiles) {
    return int(std::count_if(tiles.begin(), tiles.end(),
                             [&](BackdropTile* t) { return t->isVisibleTo(panel_.get()); }));
  }
  // The result runs gradients, wallpapers, blurred, so comparing it with a one-tile list also
  // proves that no tile of another group is marked.
  std::vector<BackdropTile*> matched(const BackdropPanel& p) {
    std::vector<BackdropTile*> all;
    for (const auto* list : {&p.gradientTiles(), &p.wallpaperTiles(), &p.blurredTiles()})
      for (BackdropTile* t : *list)
        if (t->isMatched()) all.push_back(t);
    return all;
  }
  int markedSwatches(const BackdropPanel& p) {
    const auto& s = p.colorSwatches();
    return int(std::count_if(s.begin(), s.end(), [](SwatchButton* b) { return b->isMarked(); }));
  }
  // The image format follows from the suffix in name. EXPECT is used because an ASSERT can't leave
  // a function that returns a value.
  QString writePicture(const QString& folder, const QString& name, QColor color = Qt::red) {
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    EXPECT_TRUE(picture(color).save(path));
    return path;
  }
  void savePresetAs(BackdropPanel& p, const QString& typed) {
    // The click has to return with the dialog still open, since the name is typed afterwards. The
    // text is entered as given; trimming it is up to the panel.
    p.savePresetButton()->click();
    ASSERT_TRUE(p.namingDialog());
    EXPECT_EQ(p.namingDialog()->windowTitle(), QStringLiteral("Save background preset"));
    p.namingDialog()->findChild<QLineEdit*>()->setText(typed);
    p.namingDialog()->accept();
    endEvent();
  }
  QStringList menuTexts(QMenu* menu) {
    QStringList texts;
    // Separators have no text, so they are shown as a dash to make their place in the menu
    // testable.
    for (QAction* a : menu->actions()) texts << (a->isSeparator() ? "-" : a->text());
    return texts;
  }

  std::shared_ptr<ScriptedOpenSheet> sheets_ = std::make_shared<ScriptedOpenSheet>();
  std::unique_ptr<BackdropPanel> panel_;
};

TEST_F(BackdropPanelTest, FirstChoiceMakesTheDefaultBackdropAndEachChoiceIsOneStep) {
  EditorModel& m = model();
  BackdropPanel& p = panel(m);
  EXPECT_TRUE(p.noneButton()->isEnabled());
  // There is no backdrop yet, so nothing to save.
  EXPECT_FALSE(p.savePresetButton()->isEnabled());
  EXPECT_TRUE(matched(p).empty());
  EXPECT_EQ(markedSwatches(p), 0);

  p.gradientTiles()[0]->click();
  endEvent();
  // The first gradient is the default fill, so the expected backdrop needs no change.
  Backdrop expected;
  EXPECT_EQ(m.doc().backdrop, expected);
  EXPECT_EQ(m.undo().undoCount(), 1);
  EXPECT_TRUE(p.savePresetButton()->isEnabled());
  EXPECT_EQ(matched(p), std::vector<BackdropTile*>{p.gradientTiles()[0]});

  p.gradientTiles()[0]->click();
  endEvent();
  EXPECT_EQ(m.undo().undoCount(), 1) << "the fill in force adds no step";

  // Another fill, undone, gives back the first with the geometry as it was.
  EditorDocument padded = m.doc();
  // Changed through the model and not the panel, so that the undo below has a padding other than
  // the default to keep.
  padded.backdrop->padding = 30;
  m.applyDocument(padded, m.doc());
  endEvent();
  p.blurredTiles()[2]->click();
  endEvent();
  EXPECT_EQ(m.doc().backdrop->fill, BackdropFill(fill::Blurred{2}));
  m.undo().undo();
  EXPECT_EQ(m.doc().backdrop->fill, BackdropFill(fill::Gradient{0}));
  EXPECT_EQ(m.doc().backdrop->padding, 30);

  // "None" forgets the geometry: the next choice starts from the default.
  p.noneButton()->click();
  endEvent();
  EXPECT_FALSE(m.doc().backdrop);
  p.colorSwatches()[6]->click();
  // expected still has the default geometry, so a padding of 30 carried over from before would
  // fail the comparison.
  expected.fill = fill::Color{backdropSwatches()[6]};
  EXPECT_EQ(m.doc().backdrop, expected);
}

TEST_F(BackdropPanelTest, TransparentAndCustomColours) {
  EditorModel& m = model();
  BackdropPanel& p = panel(m);
  SwatchButton* clear = p.colorSwatches().back();
  EXPECT_EQ(clear->toolTip(), QStringLiteral("Transparent (PNG)"));
  clear->click();
  EXPECT_EQ(m.doc().backdrop->fill, BackdropFill(fill::Color{{0, 0, 0, 0}}));
  EXPECT_EQ(markedSwatches(p), 1);
  EXPECT_TRUE(clear->isMarked());
  EXPECT_EQ(p.customColor()->color(), (Rgba{0, 0, 0, 0})) << "the well shows alpha 0 too";

  p.customColor()->click();
  ASSERT_TRUE(p.customColor()->chooser());
  // The colour has alpha 60, but the document is to get it opaque. It is read without the chooser
  // being accepted, so a change in the open chooser applies at once.
  p.customColor()->chooser()->setCurrentColor(QColor(10, 200, 30, 60));
  const auto* picked = std::get_if<fill::Color>(&m.doc().backdrop->fill);
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->color.a, 1.0);
  EXPECT_NEAR(picked->color.g, 200 / 255.0, 1e-3);
  // The picked colour is none of the swatches, so the mark on the transparent one has to go.
  EXPECT_EQ(markedSwatches(p), 0);
  p.customColor()->chooser()->close();
}

TEST_F(BackdropPanelTest, GradientAndWallpaperGridsShowMoreOnRequest) {
  // Written out of order and with a hidden file, to show that the list is sorted and skips hidden
  // names. This has to come before the panel is built.
  for (const char* name : {"b.png", "a.png", "c.png", ".hidden.png"})
    writePicture(editorFolders().wallpapers, name);
  const QString system = folders_.path() + "/system";
  for (int i = 0; i < 20; ++i)
    writePicture(system, QStringLiteral("s%1.png").arg(i, 2, 10, QChar('0')));
  setSystemWallpaperSources({{}, {system}});
  EditorModel& m = model();
  BackdropPanel& p = panel(m);

  // The tiles beyond the first ten exist but are hidden, hence counting the shown ones; for
  // wallpapers the length of the list itself changes.
  EXPECT_EQ(shownTiles(p.gradientTiles()), 10);
  p.showMoreGradients()->click();
  EXPECT_EQ(shownTiles(p.gradientTiles()), 20);
  EXPECT_EQ(p.showMoreGradients()->text(), QStringLiteral("Show less"));

  auto names = [&] {
    QStringList list;
    for (BackdropTile* t : p.wallpaperTiles()) list << t->accessibleName();
    return list;
  };
  // The user's own images come first under their bare names, then system ones under full paths, of
  // which six show at first, then the tile that adds an image.
  QStringList expected{"a.png", "b.png", "c.png"};
  for (int i = 0; i < 6; ++i)
    expected << QStringLiteral("%1/s%2.png").arg(system).arg(i, 2, 10, QChar('0'));
  expected << QStringLiteral("Add an image");
  EXPECT_EQ(names(), expected);
  p.showMoreWallpapers()->click();
  // 3 own images, 20 system ones and the adding tile make 24.
  EXPECT_EQ(p.wallpaperTiles().size(), 24u);
  EXPECT_EQ(p.showMoreWallpapers()->text(), QStringLiteral("Show less"));

  // Previews load as tiles come into view; a tile sets its wallpaper.
  p.resize(p.width(), 2000);
  p.show();
  EXPECT_TRUE(test::eventually([&] { return p.previews().count("a.png") == 1; }));
  p.wallpaperTiles()[1]->click();
  EXPECT_EQ(m.doc().backdrop->fill, BackdropFill(fill::Wallpaper{"b.png"}));
  EXPECT_TRUE(p.wallpaperTiles()[1]->isMatched());
}

TEST_F(BackdropPanelTest, AnImportedImageJoinsTheWallpapersAndBecomesTheFill) {
  writePicture(editorFolders().wallpapers, "0-first.png");
  const QString source = writePicture(folders_.path() + "/elsewhere", "Photo.PNG", Qt::green);
  EditorModel& m = model();
  BackdropPanel& p = panel(m);
  // One answer for each click on the adding tile, in this order: a good image, a path with no
  // file, a cancelled sheet.
  sheets_->answers = {source, folders_.path() + "/missing.png", std::nullopt};
  p.wallpaperTiles().back()->click();

  // The existing image, the imported one and the adding tile.
  ASSERT_EQ(p.wallpaperTiles().size(), 3u);
  const auto* fill = std::get_if<fill::Wallpaper>(&m.doc().backdrop->fill);
  ASSERT_TRUE(fill);
  // The source ends in .PNG, so the suffix is put in lower case on the way in.
  EXPECT_TRUE(fill->name.endsWith(".png"));
  EXPECT_TRUE(QFile::exists(QDir(editorFolders().wallpapers).filePath(fill->name)));
  EXPECT_EQ(m.undo().undoCount(), 1);
  // Checks both directions: the imported tile is matched and the others, the adding tile included,
  // are not.
  for (BackdropTile* t : p.wallpaperTiles())
    EXPECT_EQ(t->isMatched(), t->accessibleName() == fill->name);

  // An unreadable file, or no file, changes nothing.
  const auto before = m.doc();
  for (int i = 0; i < 2; ++i) {
    // Looked up again on each pass, since the tile clicked before the import need not still be the
    // last one.
    p.wallpaperTiles().back()->click();
    EXPECT_EQ(m.doc(), before);
    EXPECT_EQ(p.wallpaperTiles().size(), 3u);
  }
}

TEST_F(BackdropPanelTest, PresetsAreTrimmedSortedReplacedAndDeleted) {
  EditorModel& m = model();
  BackdropPanel& p = panel(m);
  EXPECT_EQ(menuTexts(p.presetsMenu()), QStringList{"No presets yet. Save one with +."});

  p.gradientTiles()[3]->click();
  savePresetAs(p, "  Ocean\t ");
  EXPECT_EQ(loadBackdropPresets().count("Ocean"), 1u);
  savePresetAs(p, "   ");
  EXPECT_EQ(loadBackdropPresets().size(), 1u) << "a blank name saves nothing";
  p.colorSwatches()[1]->click();
  // The same name again replaces the preset: its fill is now the swatch and no longer the
  // gradient.
  savePresetAs(p, "Ocean");
  EXPECT_EQ(loadBackdropPresets().at("Ocean").fill,
            BackdropFill(fill::Color{backdropSwatches()[1]}));
  savePresetAs(p, "b");
  savePresetAs(p, "a");
  savePresetAs(p, "B");
  // Capitals come before small letters, so B and Ocean stand ahead of a and b.
  EXPECT_EQ(menuTexts(p.presetsMenu()), (QStringList{"B", "Ocean", "a", "b", "-", "Delete"}));

  // Choosing a preset applies its whole backdrop.
  Backdrop stored = loadBackdropPresets().at("Ocean");
  p.noneButton()->click();
  endEvent();
  // Entry 1 is Ocean in the order checked above.
  p.presetsMenu()->actions()[1]->trigger();
  EXPECT_EQ(m.doc().backdrop, stored);

  QMenu* remove = p.presetsMenu()->actions().back()->menu();
  ASSERT_TRUE(remove);
  for (const char* name : {"B", "Ocean", "a", "b"}) {
    // A delete changes the presets and with them the menu, so the submenu is fetched anew for each
    // name.
    QMenu* current = p.presetsMenu()->actions().back()->menu();
    for (QAction* a : current->actions())
      if (a->text() == QLatin1String(name)) a->trigger();
  }
  EXPECT_TRUE(loadBackdropPresets().empty());
  EXPECT_TRUE(store_->value(key::backdropPresets).isValid()) << "an empty dictionary is stored";
  EXPECT_EQ(menuTexts(p.presetsMenu()), QStringList{"No presets yet. Save one with +."});
}

TEST_F(BackdropPanelTest, PresetsSavedInAnotherWindowSurviveASaveOrDelete) {
  EditorModel& m = model();
  // Gives the document a backdrop, without which the save buttons of both panels would be
  // disabled.
  m.applyDocument(
      [&] {
        EditorDocument d = m.doc();
        d.backdrop = Backdrop{};
        return d;
      }(),
      m.doc());
  BackdropPanel first(m);
  BackdropPanel second(m);  // both read the presets while there were none
  savePresetAs(first, "Mine");
  // The second panel started out with no presets. If it stored its own list plus the new name,
  // Mine would be lost, so it has to start from what is stored now.
  savePresetAs(second, "Theirs");
  EXPECT_EQ(loadBackdropPresets().size(), 2u);
  EXPECT_EQ(menuTexts(second.presetsMenu()).first(), QStringLiteral("Mine"));
  // The same the other way round: the first panel deletes its preset and has to leave the one
  // saved by the second.
  for (QAction* a : first.presetsMenu()->actions().back()->menu()->actions())
    if (a->text() == QLatin1String("Mine")) a->trigger();
  EXPECT_EQ(loadBackdropPresets().count("Theirs"), 1u);
  EXPECT_EQ(loadBackdropPresets().size(), 1u);
}

}  // namespace
}  // namespace orvixel
