/*
 * Checks the colours and pictures used behind captures, along with the code that supplies them:
 * hex colour parsing, the near-black test, window filtering and the readers of Linux desktop
 * settings. The wallpaper tests run against shared static state (snapshots, image caches and a
 * clock), so their fixture resets it and replaces the preferences and the desktop picture source.
 * A test then sets preferences or the fake picture, asks for a backdrop, cover or desktop image,
 * and samples pixels to tell which source won.
 */
#include "Orvixel/core/HexColor.h"
#include "Orvixel/capture/Wallpaper.h"
#include "Orvixel/core/Prefs.h"
#include "Orvixel/overlay/WindowInfo.h"
#include "platform/defaults/MemoryDefaults.h"
#include "platform/screen/DesktopPicture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

namespace orvixel {
namespace {

// Gives each test fresh preferences, a fake desktop picture source and a clock it can move. What
// it replaces is put back in TearDown, because these are shared by the whole process.
class WallpaperTest : public testing::Test {
 protected:
  void SetUp() override {
    previousDefaults = setDefaults(std::make_unique<MemoryDefaults>());
    registerDefaults();
    auto fake = std::make_unique<FakeDesktopPictures>();
    pictures = fake.get();
    previousPictures = setDesktopPictures(std::move(fake));
    // Snapshots and caches are static and outlive a test, so leftovers from an earlier one could
    // answer in place of the files written here.
    Wallpaper::snapshots().clear();
    Wallpaper::clearImageCaches();
    // Reads the member at each call, so a test moves time by assigning to now.
    Wallpaper::setClock([this] { return now; });
  }
  void TearDown() override {
    setDefaults(std::move(previousDefaults));
    setDesktopPictures(std::move(previousPictures));
    Wallpaper::snapshots().clear();
    // The clock captured this fixture, so it has to be dropped before the fixture is destroyed.
    Wallpaper::setClock({});
  }

  // Saving under a name already used overwrites that file. The size can be varied to make the
  // replacement differ in more than colour.
  QString writeImage(const QString& name, QColor color, QSize size = QSize(40, 20)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
  }

  QScreen* screen() const { return QGuiApplication::primaryScreen(); }

  QTemporaryDir dir;
  // The starting moment does not matter; the tests rely on differences from it.
  QDateTime now = QDateTime::currentDateTimeUtc();
  FakeDesktopPictures* pictures = nullptr;
  std::unique_ptr<Defaults> previousDefaults;
  std::unique_ptr<DesktopPictureSource> previousPictures;
};

// The last two bad inputs are six characters long, so a length check alone would accept them, as
// would a number parser that allows a 0x prefix or a sign.
TEST(HexColor, ParsesOnlySixHexDigitsAfterOneNumberSign) {
  const QColor expected = QColor(0xD6, 0xDE, 0xE6);
  for (const char* good : {"#D6DEE6", "D6DEE6", "#d6dee6"})
    EXPECT_EQ(parseHexColor(good).value_or(QColor()).rgb(), expected.rgb()) << good;
  for (const char* bad :
       {"#D6DEE", "#D6DEE60", "#D6DEZ6", "##D6DEE6", "", "#", " D6DEE6", "0xD6DE", "-D6DEE"})
    EXPECT_FALSE(parseHexColor(bad)) << bad;
}

// Half of 255 is 127.5, which becomes 128, or 80 in hex. Components outside 0 to 1 are clamped, so
// 1.4 prints as FF and -0.2 as 00.
TEST(HexColor, FormatsRoundedAndClamped) {
  EXPECT_EQ(hexString(*parseHexColor("#D6DEE6")), "#D6DEE6");
  EXPECT_EQ(hexString(QColor::fromRgbF(0.5f, 0, 1)), "#8000FF");  // the half rounds up
  // Extended-range components would otherwise print fields the parser rejects.
  EXPECT_EQ(hexString(QColor::fromRgbF(1.4f, -0.2f, 0.5f)), "#FF0080");
}

// QColor itself knows the name teal, so getting the default back shows that the setting is held to
// the hex form.
TEST_F(WallpaperTest, ColorFallsBackWhenTheSettingDoesNotParse) {
  defaults().setValue(key::wallpaperColor, "#102030");
  EXPECT_EQ(Wallpaper::color().rgb(), QColor(0x10, 0x20, 0x30).rgb());
  defaults().setValue(key::wallpaperColor, "teal");
  EXPECT_EQ(Wallpaper::color().rgb(), QColor(0xD6, 0xDE, 0xE6).rgb());
}

// With the default padding, 400 × 300 at scale 2 grows by 208 each way: 104 pixels, or 52 points,
// on each side. Padding 0 still leaves 12 points a side, hence 424 × 324 at scale 1.
TEST_F(WallpaperTest, BackdropPadsByLevelAndScale) {
  QImage window(400, 300, QImage::Format_ARGB32_Premultiplied);
  window.fill(Qt::white);
  defaults().setValue(key::wallpaperMode, "color");
  EXPECT_EQ(Wallpaper::windowBackdrop(window, screen(), 2).size(), QSize(608, 508));
  defaults().setValue(key::windowPadding, 0);
  const QImage small = Wallpaper::windowBackdrop(window, screen(), 1);
  EXPECT_EQ(small.size(), QSize(424, 324));
  EXPECT_EQ(small.pixelColor(5, 5).rgb(), QColor(0xD6, 0xDE, 0xE6).rgb());
  // With 12 pixels of padding, (12, 12) is the first pixel of the window itself, while (5, 5)
  // above is still backdrop.
  EXPECT_EQ(small.pixelColor(12, 12).rgb(), QColor(Qt::white).rgb());
  defaults().setValue(key::windowPadding, 1e300);  // only a hand edit gets here
  // A padding too large to use gives an image of the window's own size instead of an enormous
  // allocation.
  EXPECT_EQ(Wallpaper::windowBackdrop(window, screen(), 1).size(), window.size());
}

// The window is 76 wide, and 12 pixels on each side make 100. Covering 100 × 100 leaves the
// picture 300 wide, so an even crop takes 100 columns from each end.
TEST_F(WallpaperTest, BackdropPictureCoversAndIsCroppedEvenly) {
  // A wide picture: red left third, green middle, blue right third.
  QImage wide(300, 100, QImage::Format_RGB32);
  wide.fill(Qt::green);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      wide.setPixel(x, y, qRgb(255, 0, 0));
      // Mirrored from the right edge: x from 0 to 99 paints columns 299 down to 200.
      wide.setPixel(299 - x, y, qRgb(0, 0, 255));
    }
  const QString path = dir.filePath("wide.png");
  ASSERT_TRUE(wide.save(path));
  defaults().setValue(key::wallpaperMode, "custom");
  defaults().setValue(key::wallpaperPath, path);
  defaults().setValue(key::windowPadding, 0);
  QImage window(76, 76, QImage::Format_ARGB32_Premultiplied);
  window.fill(Qt::transparent);
  const QImage out = Wallpaper::windowBackdrop(window, screen(), 1);  // 100 × 100
  ASSERT_EQ(out.size(), QSize(100, 100));
  // Scaled to height 100 the picture is 300 wide: only its green middle remains.
  EXPECT_EQ(out.pixelColor(2, 50).rgb(), QColor(Qt::green).rgb());
  // Both edges are sampled because a crop that was not centred would bring red into one or blue
  // into the other.
  EXPECT_EQ(out.pixelColor(97, 50).rgb(), QColor(Qt::green).rgb());
}

// With no mode set, the desktop's picture is used with its own fill colour and clipping choice.
// Colour mode has no picture at all, and a custom picture fills the screen over black.
TEST_F(WallpaperTest, CoverContentFollowsTheMode) {
  const QString desktopFile = writeImage("desktop.png", Qt::blue);
  pictures->fallback = {QUrl::fromLocalFile(desktopFile), QColor(Qt::gray), false};
  auto content = Wallpaper::coverContent(screen());
  ASSERT_TRUE(content.picture);
  EXPECT_EQ(content.picture->pixelColor(0, 0).rgb(), QColor(Qt::blue).rgb());
  EXPECT_EQ(content.background, QColor(Qt::gray));
  EXPECT_FALSE(content.fill);

  defaults().setValue(key::wallpaperMode, "color");
  content = Wallpaper::coverContent(screen());
  EXPECT_FALSE(content.picture);
  EXPECT_EQ(content.background.rgb(), QColor(0xD6, 0xDE, 0xE6).rgb());

  defaults().setValue(key::wallpaperMode, "custom");
  defaults().setValue(key::wallpaperPath, writeImage("mine.png", Qt::red));
  content = Wallpaper::coverContent(screen());
  EXPECT_EQ(content.picture->pixelColor(0, 0).rgb(), QColor(Qt::red).rgb());
  EXPECT_EQ(content.background, QColor(Qt::black));
  EXPECT_TRUE(content.fill);
}

TEST_F(WallpaperTest, BrokenCustomFileFallsBackAndIsSeenAgainOnceReplaced) {
  const QString desktopFile = writeImage("desktop.png", Qt::blue);
  pictures->fallback = {QUrl::fromLocalFile(desktopFile), {}, {}};
  const QString custom = dir.filePath("custom.png");
  {
    QFile f(custom);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not an image");
  }
  defaults().setValue(key::wallpaperMode, "custom");
  defaults().setValue(key::wallpaperPath, custom);
  // Asked twice, so the fallback to the desktop picture must also hold once the broken file has
  // already been tried.
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(Wallpaper::coverContent(screen()).picture->pixelColor(0, 0).rgb(),
              QColor(Qt::blue).rgb());
  QFile::remove(custom);
  // The caches are not cleared in between, so the replacement has to be noticed under the same
  // path. It differs from the broken file in length as well as content.
  writeImage("custom.png", Qt::red, QSize(41, 21));  // the user fixed the file in place
  EXPECT_EQ(Wallpaper::coverContent(screen()).picture->pixelColor(0, 0).rgb(),
            QColor(Qt::red).rgb());
}

// The snapshot is yellow and the files are blue and red, so the colour tells the source. A
// snapshot of the current picture wins over its file, the file wins when the URL has changed, and
// the old snapshot is still used when the new file cannot be read.
TEST_F(WallpaperTest, DesktopImagePrefersTheSnapshotOfTheSamePicture) {
  const QUrl url = QUrl::fromLocalFile(writeImage("desktop.png", Qt::blue));
  QImage grabbed(10, 10, QImage::Format_RGB32);
  grabbed.fill(Qt::yellow);
  const DisplayID id = displayIDOfScreen(screen());
  Wallpaper::snapshots().insert(id, {url, now, grabbed});
  pictures->fallback = {url, {}, {}};
  EXPECT_EQ(Wallpaper::desktopImage(screen()).picture->pixelColor(0, 0), QColor(Qt::yellow));
  pictures->fallback = {QUrl::fromLocalFile(writeImage("other.png", Qt::red)), {}, {}};
  EXPECT_EQ(Wallpaper::desktopImage(screen()).picture->pixelColor(0, 0).rgb(),
            QColor(Qt::red).rgb());
  pictures->fallback = {QUrl::fromLocalFile(dir.filePath("missing.png")), {}, {}};
  EXPECT_EQ(Wallpaper::desktopImage(screen()).picture->pixelColor(0, 0), QColor(Qt::yellow));
  const auto plain = Wallpaper::desktopImage(screen());
  // The source gave neither a fill colour nor a clipping choice, so black and filling are the
  // defaults.
  EXPECT_EQ(plain.fillColor, QColor(Qt::black));
  EXPECT_TRUE(plain.fill);
}

// Each step changes one condition and puts the earlier ones back, so one cause at a time can make
// the snapshot stale. The picture paths need not exist, as the rule goes by URL, age and mode.
TEST_F(WallpaperTest, StalenessRule) {
  const DisplayID id = displayIDOfScreen(screen());
  EXPECT_TRUE(Wallpaper::isStale(screen()));  // no snapshot yet
  const QUrl url = QUrl::fromLocalFile("/pictures/a.png");
  pictures->fallback = {url, {}, {}};
  Wallpaper::snapshots().insert(id, {url, now, QImage(4, 4, QImage::Format_RGB32)});
  EXPECT_FALSE(Wallpaper::isStale(screen()));
  // Exactly 300 seconds is still fresh; the one millisecond added next crosses the limit.
  now = now.addSecs(300);
  EXPECT_FALSE(Wallpaper::isStale(screen()));
  now = now.addMSecs(1);
  EXPECT_TRUE(Wallpaper::isStale(screen()));
  // Back to age zero, so the changed URL is the sole reason for what follows.
  now = Wallpaper::snapshots()[id].at;
  pictures->fallback = {QUrl::fromLocalFile("/pictures/b.png"), {}, {}};
  EXPECT_TRUE(Wallpaper::isStale(screen()));
  pictures->fallback = {url, {}, {}};
  // Invalidating marks the snapshot stale but keeps its image, which can still serve until a new
  // one is taken.
  Wallpaper::invalidateSnapshots();
  EXPECT_TRUE(Wallpaper::isStale(screen()));
  EXPECT_FALSE(Wallpaper::snapshots()[id].image.isNull());  // the picture stays
  // A plain colour does not use the desktop picture, so even the invalidated snapshot no longer
  // counts as stale.
  defaults().setValue(key::wallpaperMode, "color");
  EXPECT_FALSE(Wallpaper::isStale(screen()));
}

// The first colour adds up to 11 and passes while the second adds up to 9 and fails, so the
// channels are not simply summed. Transparent pixels count as black.
TEST(NearlyBlack, ThresholdAndTransparency) {
  QImage image(64, 48, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(8, 3, 0));
  EXPECT_TRUE(isNearlyBlack(image));
  image.fill(QColor(0, 9, 0));
  EXPECT_FALSE(isNearlyBlack(image));
  image.fill(Qt::transparent);
  EXPECT_TRUE(isNearlyBlack(image));
}

// The base entry sits right at the smallest accepted size, 40 × 40, and must come through whole.
TEST(WindowInfo, OnlyOrdinaryVisibleWindowsOfPickableSize) {
  const WindowListEntry good{0, 1.0, 42, QRectF(10, 20, 40, 40), 77};
  EXPECT_EQ(windowInfoFrom(good), (WindowInfo{42, QRectF(10, 20, 40, 40), 77}));
  // Changes one field in a copy of the good entry, so a rejection can be put down to that field.
  auto with = [&](auto change) {
    WindowListEntry e = good;
    change(e);
    return windowInfoFrom(e);
  };
  EXPECT_FALSE(with([](auto& e) { e.layer = 3; }));
  // A missing layer rejects the window, whereas a missing alpha is accepted and a missing pid
  // becomes 0.
  EXPECT_FALSE(with([](auto& e) { e.layer.reset(); }));
  EXPECT_FALSE(with([](auto& e) { e.alpha = 0.0; }));
  EXPECT_TRUE(with([](auto& e) { e.alpha.reset(); }));
  EXPECT_FALSE(with([](auto& e) { e.number = -1; }));
  // Window numbers must fit in 32 unsigned bits; this is the first value past the end.
  EXPECT_FALSE(with([](auto& e) { e.number = qint64(UINT32_MAX) + 1; }));
  EXPECT_FALSE(with([](auto& e) { e.bounds = QRectF(0, 0, 39, 100); }));
  EXPECT_FALSE(with([](auto& e) { e.bounds = QRectF(0, 0, 100, 39); }));
  EXPECT_EQ(with([](auto& e) { e.pid.reset(); })->pid, 0);
}

TEST(DesktopPictures, ReadsTheDesktopsSettings) {
  EXPECT_EQ(LinuxDesktopPictures::unquoteGVariantString("'file:///a/it\\'s.png'"),
            "file:///a/it's.png");
  // The scaled option must not crop, so clipping is off. Below, the none option and a URL that is
  // not a local file both give no picture.
  auto gnome = LinuxDesktopPictures::fromGnome("file:///usr/share/b.jpg", "#102030", "scaled");
  EXPECT_EQ(gnome.url, QUrl("file:///usr/share/b.jpg"));
  EXPECT_EQ(gnome.fillColor, QColor(0x10, 0x20, 0x30));
  EXPECT_EQ(gnome.allowClipping, false);
  EXPECT_FALSE(LinuxDesktopPictures::fromGnome("file:///b.jpg", "", "none").url);
  EXPECT_FALSE(LinuxDesktopPictures::fromGnome("https://example.org/b.jpg", "", "zoom").url);

  // Containment 7 belongs to screen 1, so the look-up has to go by lastScreen and not by the
  // number in the group name. One image is a file URL and the other a bare path; both must come
  // out as file URLs.
  const QByteArray plasma =
      "[Containments][1]\nlastScreen=0\nwallpaperplugin=org.kde.image\n"
      "[Containments][1][Wallpaper][org.kde.image][General]\nImage=file:///p/zero.png\n"
      "[Containments][7]\nlastScreen=1\n"
      "[Containments][7][Wallpaper][org.kde.image][General]\nImage=/p/one.png\nFillMode=1\n"
      "Color=1,2,3\n";
  EXPECT_EQ(LinuxDesktopPictures::fromPlasmaConfig(plasma, 0).url, QUrl("file:///p/zero.png"));
  const auto second = LinuxDesktopPictures::fromPlasmaConfig(plasma, 1);
  EXPECT_EQ(second.url, QUrl("file:///p/one.png"));
  EXPECT_EQ(second.allowClipping, false);
  EXPECT_EQ(second.fillColor, QColor(1, 2, 3));

  const QByteArray xfce = R"(<?xml version="1.0"?><channel name="xfce4-desktop" version="1.0">
    <property name="backdrop" type="empty"><property name="screen0" type="empty">
    <property name="monitorHDMI-1" type="empty"><property name="workspace0" type="empty">
      <property name="last-image" type="string" value="/p/hdmi.jpg"/>
      <property name="image-style" type="int" value="5"/></property></property>
    <property name="monitorDP-2" type="empty"><property name="workspace0" type="empty">
      <property name="last-image" type="string" value="/p/dp.jpg"/>
      <property name="image-style" type="int" value="4"/></property></property>
    </property></property></channel>)";
  // DP-2 stands second in the file, so taking the first monitor's picture would fail here. Style 4
  // keeps the whole picture and style 5 allows clipping.
  const auto dp = LinuxDesktopPictures::fromXfceChannel(xfce, "DP-2");
  EXPECT_EQ(dp.url, QUrl::fromLocalFile("/p/dp.jpg"));
  EXPECT_EQ(dp.allowClipping, false);
  EXPECT_EQ(LinuxDesktopPictures::fromXfceChannel(xfce, "HDMI-1").allowClipping, true);
}

// Points the configuration folder at a temporary one holding both a Plasma and an Xfce file, so
// the desktop name alone decides which is read.
TEST(DesktopPictures, FindsTheDesktopsOwnFiles) {
  QTemporaryDir config;
  // qgetenv gives a null array for a variable that is not set, and restore below relies on that to
  // tell unset from empty.
  const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME"),
                   oldDesktop = qgetenv("XDG_CURRENT_DESKTOP");
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  // QFile does not create missing folders, so without this the Xfce file could not be opened for
  // writing.
  QDir(config.path()).mkpath("xfce4/xfconf/xfce-perchannel-xml");
  QFile plasma(config.filePath("plasma-org.kde.plasma.desktop-appletsrc"));
  ASSERT_TRUE(plasma.open(QIODevice::WriteOnly));
  // This containment names no screen, yet its image must still be found for screen 0.
  plasma.write("[Containments][3][Wallpaper][org.kde.image][General]\nImage=/w/kde.png\n");
  // Closing flushes the buffered text to disk before the reader opens the file.
  plasma.close();
  QFile xfce(config.filePath("xfce4/xfconf/xfce-perchannel-xml/xfce4-desktop.xml"));
  ASSERT_TRUE(xfce.open(QIODevice::WriteOnly));
  xfce.write(R"(<channel name="xfce4-desktop"><property name="backdrop"><property name="screen0">
    <property name="monitorX"><property name="workspace0">
    <property name="last-image" type="string" value="/w/xfce.png"/></property></property>
    </property></property></channel>)");
  xfce.close();
  struct Case {
    const char* desktop;
    std::optional<QUrl> url;
  };
  for (const Case& c : {Case{"KDE", QUrl::fromLocalFile("/w/kde.png")},
                        Case{"XFCE", QUrl::fromLocalFile("/w/xfce.png")}, Case{"", std::nullopt}}) {
    qputenv("XDG_CURRENT_DESKTOP", c.desktop);
    // The connector name X matches monitorX in the Xfce file, while 0 is the screen index. An
    // empty desktop name must give no picture even though both files exist.
    EXPECT_EQ(LinuxDesktopPictures().pictureOf("X", 0).url, c.url) << c.desktop;
  }
  auto restore = [](const char* name, const QByteArray& value) {
    value.isNull() ? qunsetenv(name) : qputenv(name, value);
  };
  restore("XDG_CONFIG_HOME", oldConfig);
  restore("XDG_CURRENT_DESKTOP", oldDesktop);
}

}  // namespace
}  // namespace orvixel
