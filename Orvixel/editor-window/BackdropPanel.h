#pragma once

#include "Orvixel/editor/BackdropPresets.h"

#include <QCoroTask>
#include <QImage>
#include <QPointer>
#include <QScrollArea>
#include <QStringList>

#include <array>
#include <map>
#include <set>
#include <vector>

class QAbstractButton;
class QDialog;
class QGridLayout;
class QMenu;
class QPushButton;
class QToolButton;

namespace orvixel {

class BackdropGeometry;
class BackdropTile;
class ColorWell;
class EditorModel;
class SwatchButton;

// The 16 plain backdrop colours, in the panel's order.
const std::array<Rgba, 16>& backdropSwatches();

// The side panel that composes the background around a capture: presets, no backdrop, the
// gradients, wallpapers (the user's own, then the system's, and an import tile), blurred copies
// of the capture, plain colours, transparency, a custom colour, and the geometry rows. It changes
// only the document's backdrop, one undo step per choice. The host makes it anew each time it is
// shown: the preset and wallpaper lists are read when it is made, and previews load as their
// tiles come into view.
class BackdropPanel : public QScrollArea {
  Q_OBJECT

 public:
  explicit BackdropPanel(EditorModel& model, QWidget* parent = nullptr);

  static constexpr int kWidth = 290;

  QPushButton* presetsButton() const { return presetsButton_; }
  // Rebuilt whenever the presets change.
  QMenu* presetsMenu() const { return presetsMenu_; }
  QToolButton* savePresetButton() const { return savePreset_; }
  // The naming dialog while it is open.
  QDialog* namingDialog() const { return naming_; }
  QPushButton* noneButton() const { return none_; }
  QAbstractButton* showMoreGradients() const { return moreGradients_; }
  QAbstractButton* showMoreWallpapers() const { return moreWallpapers_; }
  const std::vector<BackdropTile*>& gradientTiles() const { return gradientTiles_; }
  // The wallpapers on show, then the add tile.
  const std::vector<BackdropTile*>& wallpaperTiles() const { return wallpaperTiles_; }
  const std::vector<BackdropTile*>& blurredTiles() const { return blurredTiles_; }
  // Swatches 0 to 15, then the transparent one.
  const std::vector<SwatchButton*>& colorSwatches() const { return swatches_; }
  ColorWell* customColor() const { return well_; }
  BackdropGeometry* geometry() const { return geometry_; }
  const BackdropPresets& presets() const { return presets_; }
  const std::map<QString, QImage>& previews() const { return previews_; }

 private:
  QWidget* makePresetsRow();
  QWidget* makeSection(const QString& title, QAbstractButton* more, QWidget* grid);
  QWidget* makeGradients();
  QWidget* makeWallpapers();
  QWidget* makeBlurred();
  QWidget* makePlainColors();
  void rebuildWallpapers();
  void rebuildPresetsMenu();
  void openNamingDialog();
  void chooseWallpaperFile();
  void importWallpaper(const QString& file);
  void drawWallpaper(const QString& name, QPainter& painter, const QRectF& rect);
  void requestPreview(const QString& name);
  // Waits for the preview off the main thread; stores it while the panel is still there.
  static QCoro::Task<> loadPreview(QPointer<BackdropPanel> panel, QString name);
  void refresh();

  EditorModel& model_;
  BackdropPresets presets_;
  QStringList wallpapers_;
  const QStringList systemWallpapers_;
  bool showAllGradients_ = false;
  bool showAllWallpapers_ = false;
  std::map<QString, QImage> previews_;
  std::set<QString> requested_;

  QPushButton* presetsButton_;
  QMenu* presetsMenu_;
  QToolButton* savePreset_;
  QDialog* naming_ = nullptr;
  QPushButton* none_;
  QAbstractButton* moreGradients_;
  QAbstractButton* moreWallpapers_;
  std::vector<BackdropTile*> gradientTiles_;
  QWidget* wallpaperGrid_;
  std::vector<BackdropTile*> wallpaperTiles_;
  std::vector<BackdropTile*> blurredTiles_;
  std::vector<SwatchButton*> swatches_;
  ColorWell* well_;
  BackdropGeometry* geometry_;
};

}  // namespace orvixel
