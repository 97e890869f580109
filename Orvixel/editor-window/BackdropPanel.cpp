/*
 * Lets the user choose what lies behind the capture and shows which choice the document holds. A
 * click on a tile or swatch writes a fill through updateBackdrop; the model's signals then run
 * refresh, which compares each tile with the document and marks the match. Wallpaper tiles are
 * thrown away and rebuilt when their list or its length changes, so a refresh must follow to mark
 * the new ones. Painting a wallpaper tile without a preview starts a background load, which
 * repaints the tile when it finishes. Presets are kept as a copy that is replaced after each save
 * or deletion, followed by a new menu.
 */
#include "Orvixel/editor-window/BackdropPanel.h"

#include "Orvixel/core/Icon.h"
#include "Orvixel/editor-window/BackdropEdits.h"
#include "Orvixel/editor-window/BackdropGeometry.h"
#include "Orvixel/editor-window/BackdropTile.h"
#include "Orvixel/editor-window/ColorWell.h"
#include "Orvixel/editor-window/ControlColors.h"
#include "Orvixel/editor-window/EditorController.h"
#include "Orvixel/editor-window/SwatchButton.h"
#include "Orvixel/editor/BackdropLayout.h"
#include "Orvixel/editor/EditorModel.h"
#include "Orvixel/editor/Renderer.h"
#include "Orvixel/editor/WallpaperFiles.h"
#include "platform/core/Error.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvixel {
namespace {

constexpr int kVisibleGradients = 10;
constexpr int kVisibleWallpapers = 9;
constexpr int kAllWallpapers = 999;

Rgba byte(int r, int g, int b) {
  return {r / 255.0, g / 255.0, b / 255.0, 1.0};
}

constexpr Rgba kTransparent{0, 0, 0, 0};

// "None": a large push button outlined in the accent colour while it is the choice.
class OutlinedButton : public QPushButton {
 public:
  using QPushButton::QPushButton;
  void setOutlined(bool outlined) {
    if (outlined_ == outlined) return;
    outlined_ = outlined;
    update();
  }
  bool isOutlined() const { return outlined_; }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPushButton::paintEvent(event);
    if (!outlined_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(accentColor(*this), 2));
    // Moved in by one, half the pen's width, so that the whole line stays inside the button.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
  }

 private:
  bool outlined_ = false;
};

// Made without a parent; the layout in makeSection gives it one.
QAbstractButton* showMoreButton() {
  auto* button = new QToolButton;
  button->setAutoRaise(true);
  button->setText(QStringLiteral("Show more"));
  QFont font = button->font();
  font.setPointSizeF(font.pointSizeF() * 0.85);
  button->setFont(font);
  return button;
}

// The alignment packs the cells into the top left corner, where they would otherwise spread over
// spare width. The grid is the owner's layout, so it can be fetched again with layout(), as
// rebuildWallpapers does.
QGridLayout* tileGrid(QWidget* owner, int horizontal, int vertical) {
  auto* grid = new QGridLayout(owner);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(horizontal);
  grid->setVerticalSpacing(vertical);
  grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return grid;
}

// True only when the backdrop holds this kind of fill with an equal value. Gradient 2 and Blurred
// 2 are different types and so never match each other, and without a backdrop nothing matches.
template <typename T>
bool fillIs(const EditorDocument& doc, const T& fill) {
  if (!doc.backdrop) return false;
  const T* held = std::get_if<T>(&doc.backdrop->fill);
  return held && *held == fill;
}

}  // namespace

const std::array<Rgba, 16>& backdropSwatches() {
  static const std::array<Rgba, 16> swatches = {
      byte(0, 0, 0),       byte(255, 255, 255), byte(229, 72, 77),   byte(247, 107, 21),
      byte(255, 197, 61),  byte(48, 164, 108),  byte(0, 144, 255),   byte(142, 78, 198),
      byte(58, 58, 60),    byte(242, 242, 247), byte(255, 179, 181), byte(255, 199, 158),
      byte(255, 231, 163), byte(180, 227, 200), byte(176, 216, 255), byte(220, 196, 245),
  };
  return swatches;
}

// The lists are read in the initialisers because the sections built below already use them: the
// presets row fills its menu and the wallpaper section makes its tiles.
BackdropPanel::BackdropPanel(EditorModel& model, QWidget* parent)
    : QScrollArea(parent),
      model_(model),
      presets_(loadBackdropPresets()),
      wallpapers_(userWallpapers()),
      systemWallpapers_(orvixel::systemWallpapers()) {
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The bar is shown even when everything fits, so the content's width does not jump when "Show
  // more" changes the height.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The content is the panel's width; the scroll bar comes beside it.
  setFixedWidth(kWidth + verticalScrollBar()->sizeHint().width());
  setBackgroundRole(QPalette::AlternateBase);

  auto* content = new QWidget;
  content->setBackgroundRole(QPalette::AlternateBase);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(14, 14, 14, 14);
  column->setSpacing(16);
  column->addWidget(makePresetsRow());
  none_ = new OutlinedButton(QStringLiteral("None"), content);
  none_->setMinimumHeight(30);
  connect(none_, &QPushButton::clicked, this, [this] { removeBackdrop(model_); });
  column->addWidget(none_);
  column->addWidget(makeGradients());
  column->addWidget(makeWallpapers());
  column->addWidget(makeBlurred());
  column->addWidget(makePlainColors());
  geometry_ = new BackdropGeometry(model_, content);
  column->addWidget(geometry_);
  column->addStretch();
  setWidget(content);

  connect(&model_, &EditorModel::docChanged, this, &BackdropPanel::refresh);
  // The blurred tiles are drawn from the model's base image, so they need a repaint when that
  // changes even if the document does not.
  connect(&model_, &EditorModel::baseChanged, this, &BackdropPanel::refresh);
  refresh();
}

QWidget* BackdropPanel::makePresetsRow() {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  presetsButton_ = new QPushButton(QStringLiteral("Presets…"), row);
  presetsMenu_ = new QMenu(this);
  // popup, not exec: the menu must not run an event loop of its own.
  connect(presetsButton_, &QPushButton::clicked, this, [this] {
    presetsMenu_->popup(presetsButton_->mapToGlobal(QPoint(0, presetsButton_->height())));
  });
  savePreset_ = new QToolButton(row);
  savePreset_->setAutoRaise(true);
  savePreset_->setIcon(
      QIcon(iconPixmap(QStringLiteral("plus"), 14, primaryColor(*this), devicePixelRatioF())));
  savePreset_->setToolTip(QStringLiteral("Save as preset"));
  savePreset_->setAccessibleName(QStringLiteral("Save as preset"));
  connect(savePreset_, &QToolButton::clicked, this, &BackdropPanel::openNamingDialog);
  layout->addWidget(presetsButton_);
  layout->addWidget(savePreset_);
  layout->addStretch();
  rebuildPresetsMenu();
  return row;
}

void BackdropPanel::rebuildPresetsMenu() {
  // The old entries go once control is back in the event loop: the one chosen may be the one
  // whose handler rebuilds the menu.
  for (QAction* action : presetsMenu_->actions()) {
    presetsMenu_->removeAction(action);
    // Removing the "Delete" entry does not delete its submenu, which remains a child of
    // presetsMenu_ and would pile up with each rebuild.
    if (QMenu* submenu = action->menu()) submenu->deleteLater();
    action->deleteLater();
  }
  if (presets_.empty()) {
    presetsMenu_->addAction(QStringLiteral("No presets yet. Save one with +."))->setEnabled(false);
    return;
  }
  // The names in the order of their character codes: upper case before lower case.
  for (const auto& [name, backdrop] : presets_) {
    // The handler keeps its own copy, since presets_ is replaced as a whole after a save or
    // deletion.
    const Backdrop chosen = backdrop;
    presetsMenu_->addAction(name, this, [this, chosen] { applyBackdrop(model_, chosen); });
  }
  presetsMenu_->addSeparator();
  QMenu* remove = presetsMenu_->addMenu(QStringLiteral("Delete"));
  for (const auto& entry : presets_) {
    // Copied for the same reason: a reference into presets_ would dangle once the handler assigns
    // the new map.
    const QString name = entry.first;
    remove->addAction(name, this, [this, name] {
      presets_ = deletePreset(name);
      rebuildPresetsMenu();
    });
  }
}

void BackdropPanel::openNamingDialog() {
  // One naming dialog at a time; naming_ is set back to null when the dialog is destroyed, and
  // only then can another open.
  if (naming_) return;
  naming_ = new QDialog(this);
  naming_->setAttribute(Qt::WA_DeleteOnClose);
  naming_->setWindowTitle(QStringLiteral("Save background preset"));
  auto* layout = new QVBoxLayout(naming_);
  auto* form = new QFormLayout;
  auto* field = new QLineEdit(naming_);
  form->addRow(QStringLiteral("Name"), field);
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(naming_);
  buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, naming_, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, naming_, &QDialog::reject);
  // The backdrop is read on saving, not when the dialog opened. If it has been removed since, or
  // the name is blank, the dialog closes and nothing is stored.
  connect(naming_, &QDialog::accepted, this, [this, field] {
    const std::optional<Backdrop>& current = model_.doc().backdrop;
    const QString name = presetName(field->text());
    if (!current || name.isEmpty()) return;
    presets_ = savePreset(name, *current);
    rebuildPresetsMenu();
  });
  connect(naming_, &QObject::destroyed, this, [this] { naming_ = nullptr; });
  // open returns at once and blocks only the parent window, so the result arrives through the
  // accepted connection above.
  naming_->open();
}

// The title and button sit above the grid, and adding the parts to the layouts hands them to the
// section. A null button leaves the title alone, as for the blurred and plain colour sections.
QWidget* BackdropPanel::makeSection(const QString& title, QAbstractButton* more, QWidget* grid) {
  auto* section = new QWidget;
  auto* layout = new QVBoxLayout(section);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  auto* header = new QHBoxLayout;
  header->addWidget(subheadline(title));
  header->addStretch();
  if (more) header->addWidget(more);
  layout->addLayout(header);
  layout->addWidget(grid);
  return section;
}

QWidget* BackdropPanel::makeGradients() {
  auto* tiles = new QWidget;
  auto* grid = tileGrid(tiles, 9, 9);
  const auto& gradients = backdropGradients();
  for (int i = 0; i < int(gradients.size()); ++i) {
    auto* tile = new BackdropTile(
        [start = gradients[i].first, end = gradients[i].second](QPainter& p, const QRectF& r) {
          QLinearGradient gradient(r.topLeft(), r.bottomRight());
          gradient.setColorAt(0, start);
          gradient.setColorAt(1, end);
          p.fillRect(r, gradient);
        },
        tiles);
    tile->setAccessibleName(QStringLiteral("Gradient %1").arg(i + 1));
    connect(tile, &QAbstractButton::clicked, this, [this, i] {
      // The document stores the gradient's index, not its colours, and refresh matches tiles by
      // that index too.
      updateBackdrop(model_, [i](Backdrop& b) { b.fill = fill::Gradient{i}; });
    });
    grid->addWidget(tile, i / 5, i % 5);
    gradientTiles_.push_back(tile);
  }
  moreGradients_ = showMoreButton();
  // All gradient tiles exist from the start and refresh only hides or shows them, so nothing is
  // rebuilt here, unlike for the wallpapers.
  connect(moreGradients_, &QAbstractButton::clicked, this, [this] {
    showAllGradients_ = !showAllGradients_;
    refresh();
  });
  return makeSection(QStringLiteral("Gradients"), moreGradients_, tiles);
}

QWidget* BackdropPanel::makeWallpapers() {
  wallpaperGrid_ = new QWidget;
  tileGrid(wallpaperGrid_, 9, 9);
  moreWallpapers_ = showMoreButton();
  connect(moreWallpapers_, &QAbstractButton::clicked, this, [this] {
    showAllWallpapers_ = !showAllWallpapers_;
    // Rebuilding comes first: the new tiles start unmarked, and refresh then marks the chosen one
    // and changes the button's text.
    rebuildWallpapers();
    refresh();
  });
  rebuildWallpapers();
  return makeSection(QStringLiteral("Wallpapers"), moreWallpapers_, wallpaperGrid_);
}

void BackdropPanel::rebuildWallpapers() {
  // Deleting a tile also takes it out of the grid layout, so the same cells are free for the new
  // tiles.
  for (BackdropTile* tile : wallpaperTiles_) delete tile;
  wallpaperTiles_.clear();
  auto* grid = static_cast<QGridLayout*>(wallpaperGrid_->layout());
  const QStringList all = wallpapers_ + systemWallpapers_;
  // With 12 wallpapers and the short list, 9 are shown and the add tile takes row 1, column 4,
  // which fills two rows of five. With none, the add tile stands alone in the first cell.
  const int shown =
      std::min<int>(all.size(), showAllWallpapers_ ? kAllWallpapers : kVisibleWallpapers);
  for (int i = 0; i < shown; ++i) {
    const QString name = all[i];
    // Tiles go by name, not by index, because an import can replace the list and shift the
    // positions.
    auto* tile = new BackdropTile(
        [this, name](QPainter& p, const QRectF& r) { drawWallpaper(name, p, r); }, wallpaperGrid_);
    tile->setAccessibleName(name);
    // loadPreview and refresh recognise a tile by this property. The add tile has none, so it is
    // never marked as the choice.
    tile->setProperty("wallpaper", name);
    connect(tile, &QAbstractButton::clicked, this, [this, name] {
      updateBackdrop(model_, [name](Backdrop& b) { b.fill = fill::Wallpaper{name}; });
    });
    grid->addWidget(tile, i / 5, i % 5);
    wallpaperTiles_.push_back(tile);
  }
  BackdropTile* add = BackdropTile::addTile(wallpaperGrid_);
  connect(add, &QAbstractButton::clicked, this, &BackdropPanel::chooseWallpaperFile);
  grid->addWidget(add, shown / 5, shown % 5);
  wallpaperTiles_.push_back(add);
}

// Runs while a tile paints, so only wallpapers that are really drawn have a preview loaded. Until
// it arrives the tile shows a faint plain area.
void BackdropPanel::drawWallpaper(const QString& name, QPainter& painter, const QRectF& rect) {
  const auto found = previews_.find(name);
  if (found != previews_.end()) {
    drawImageFilling(found->second, painter, rect);
    return;
  }
  painter.fillRect(rect, primaryColor(*this, 0.08));
  requestPreview(name);
}

// The name is entered before the load starts, so further paints during the wait do not start a
// second one.
void BackdropPanel::requestPreview(const QString& name) {
  // One try per panel: a picture that gives no preview keeps its placeholder.
  if (!requested_.insert(name).second) return;
  loadPreview(QPointer<BackdropPanel>(this), name);
}

// A static function with its arguments by value: they live in the coroutine while it waits, and
// the panel may be deleted in that time. The QPointer is then null and the result is dropped.
QCoro::Task<> BackdropPanel::loadPreview(QPointer<BackdropPanel> panel, QString name) {
  const std::optional<QImage> preview = co_await wallpaperPreview(name);
  if (!panel || !preview) co_return;
  panel->previews_[name] = *preview;
  // The tiles are searched again by name because those that asked for the preview may have been
  // rebuilt during the wait. The repaint finds the stored picture and draws it.
  for (BackdropTile* tile : panel->wallpaperTiles_)
    if (tile->property("wallpaper").toString() == name) tile->update();
}

void BackdropPanel::chooseWallpaperFile() {
  // The file prompt answers through a callback, which may come after the panel is gone; an empty
  // answer changes nothing.
  QPointer<BackdropPanel> self(this);
  promptsOf(EditorController::neighbours())
      .openImageSheet(window(), [self](std::optional<QString> chosen) {
        if (self && chosen) self->importWallpaper(*chosen);
      });
}

void BackdropPanel::importWallpaper(const QString& file) {
  QString name;
  try {
    name = importImageFile(file, editorFolders().wallpapers);
  } catch (const Error&) {
    return;  // a failed copy changes nothing
  }
  // The list is read again after the copy, so that the imported picture has a tile before the
  // document names it.
  wallpapers_ = userWallpapers();
  rebuildWallpapers();
  updateBackdrop(model_, [name](Backdrop& b) { b.fill = fill::Wallpaper{name}; });
  // Needed although docChanged also runs refresh: if the document already has this wallpaper,
  // updateBackdrop changes nothing, and the rebuilt tiles would stay unmarked.
  refresh();
}

QWidget* BackdropPanel::makeBlurred() {
  auto* tiles = new QWidget;
  auto* grid = tileGrid(tiles, 9, 9);
  for (int variant = 0; variant < 3; ++variant) {
    auto* tile = new BackdropTile(
        [this, variant](QPainter& p, const QRectF& r) {
          // The document, base image and effects are read at each paint, not captured, so an
          // update() is enough to show a new capture or crop.
          const EditorDocument& doc = model_.doc();
          // Without a crop the source is the whole picture, from the origin to its pixel size.
          const QRectF source = doc.crop.value_or(QRectF(QPointF(0, 0), doc.pixelSize));
          if (auto image = blurredFillImage(model_.base(), variant, source, model_.effects()))
            drawImageFilling(*image, p, r);
        },
        tiles);
    tile->setAccessibleName(QStringLiteral("Blurred %1").arg(variant + 1));
    connect(tile, &QAbstractButton::clicked, this, [this, variant] {
      updateBackdrop(model_, [variant](Backdrop& b) { b.fill = fill::Blurred{variant}; });
    });
    grid->addWidget(tile, 0, variant);
    blurredTiles_.push_back(tile);
  }
  return makeSection(QStringLiteral("Blurred"), nullptr, tiles);
}

// Nine cells of 22 points and eight gaps of 8 make 198 + 64 = 262, exactly the panel's 290 less
// the two margins of 14.
QWidget* BackdropPanel::makePlainColors() {
  auto* cells = new QWidget;
  // Nine columns of 22 points; 8 points between columns keep the two rows inside the panel.
  auto* grid = tileGrid(cells, 8, 9);
  // The cell counts row by row through nine columns: cell 8 ends the first row and cell 9 starts
  // the second. swatches_ keeps the order of the calls, which differs from the order on screen.
  auto addSwatch = [&](const Rgba& color, int cell) {
    auto* swatch = new SwatchButton(color, 22, cells);
    connect(swatch, &QAbstractButton::clicked, this, [this, color] {
      updateBackdrop(model_, [color](Backdrop& b) { b.fill = fill::Color{color}; });
    });
    grid->addWidget(swatch, cell / 9, cell % 9);
    swatches_.push_back(swatch);
    return swatch;
  };
  const auto& colors = backdropSwatches();
  for (int i = 0; i < 8; ++i) addSwatch(colors[i], i);
  // Shifted by one to leave cell 8 free: colours 8 to 15 go to cells 9 to 16, the second row's
  // first eight columns.
  for (int i = 8; i < 16; ++i) addSwatch(colors[i], i + 1);
  // Added after the colours, so it is last in swatches_ although it stands at the end of the first
  // row. The colour well takes the place below it.
  SwatchButton* clear = addSwatch(kTransparent, 8);
  clear->setCheckerboard(true);
  clear->setToolTip(QStringLiteral("Transparent (PNG)"));
  clear->setAccessibleName(QStringLiteral("Transparent (PNG)"));
  well_ = new ColorWell(QString(), 22, cells);
  well_->setToolTip(QStringLiteral("Custom colour"));
  well_->setAccessibleName(QStringLiteral("Custom colour"));
  connect(well_, &ColorWell::colorPicked, this, [this](const Rgba& color) {
    updateBackdrop(model_, [color](Backdrop& b) { b.fill = fill::Color{color}; });
  });
  grid->addWidget(well_, 1, 8);
  return makeSection(QStringLiteral("Plain color"), nullptr, cells);
}

// Reads everything from the document and writes only to the widgets, so it can run after any
// change, and twice without harm.
void BackdropPanel::refresh() {
  const EditorDocument& doc = model_.doc();
  // The cast holds because the constructor makes none_ as an OutlinedButton.
  static_cast<OutlinedButton*>(none_)->setOutlined(!doc.backdrop);
  // Without a backdrop there is nothing to store, so the button is disabled.
  savePreset_->setEnabled(doc.backdrop.has_value());

  for (int i = 0; i < int(gradientTiles_.size()); ++i) {
    gradientTiles_[i]->setVisible(showAllGradients_ || i < kVisibleGradients);
    gradientTiles_[i]->setMatched(fillIs(doc, fill::Gradient{i}));
  }
  moreGradients_->setText(showAllGradients_ ? QStringLiteral("Show less")
                                            : QStringLiteral("Show more"));
  moreWallpapers_->setText(showAllWallpapers_ ? QStringLiteral("Show less")
                                              : QStringLiteral("Show more"));
  for (BackdropTile* tile : wallpaperTiles_) {
    const QVariant name = tile->property("wallpaper");
    tile->setMatched(name.isValid() && fillIs(doc, fill::Wallpaper{name.toString()}));
  }
  for (int v = 0; v < int(blurredTiles_.size()); ++v) {
    blurredTiles_[v]->setMatched(fillIs(doc, fill::Blurred{v}));
    blurredTiles_[v]->update();  // the capture or its crop may have changed
  }
  for (SwatchButton* swatch : swatches_)
    swatch->setMarked(fillIs(doc, fill::Color{swatch->color()}));
  // The well also shows a colour chosen from a swatch; for no backdrop or another kind of fill it
  // shows opaque white.
  const fill::Color* color = doc.backdrop ? std::get_if<fill::Color>(&doc.backdrop->fill) : nullptr;
  well_->setColor(color ? color->color : Rgba{1, 1, 1, 1});
}

}  // namespace orvixel
