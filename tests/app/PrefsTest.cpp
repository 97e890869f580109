/*
 * Checks the preference layer on an in-memory store: the registered defaults, how a user value
 * covers one of them and gives way on removal, the readers that turn raw values into typed
 * settings, and the base URL check with the two URL getters. Each fixture test starts on a fresh
 * store with the defaults registered and puts the previous store back, so a value set in one test
 * never reaches the next. The URL tests use no fixture; they swap the info source with setInfo
 * instead, and the order of first use matters to them because cloudURL keeps its first result.
 */
#include "Orvixel/core/Prefs.h"
#include "platform/defaults/Defaults.h"
#include "platform/defaults/MemoryDefaults.h"
#include "platform/info/Info.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSet>
#include <QStandardPaths>

namespace orvixel {
namespace {

class PrefsTest : public testing::Test {
 protected:
  void SetUp() override {
    // setDefaults returns the store it replaces, which is kept for TearDown. Registration has to
    // follow the swap, so that the defaults land in the memory store and not in the one set aside.
    previous_ = setDefaults(std::make_unique<MemoryDefaults>());
    registerDefaults();
  }
  void TearDown() override { setDefaults(std::move(previous_)); }

  std::unique_ptr<Defaults> previous_;
};

struct Expected {
  const char* key;
  // Holds the type as well as the value, so the number 5 and the text "5" are different
  // expectations.
  QVariant value;
};

// The full table as users rely on it: key, type and value of every registered default.
TEST_F(PrefsTest, EveryRegisteredKeyReadsItsDefaultWithItsType) {
  // cleanPath removes a trailing or doubled slash, so the expected folder has one spelling
  // whatever the platform reports.
  const QString desktop =
      QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
  // Row order counts: the loop below compares by index with the registration list, so a new
  // default needs its row at the same position.
  const std::vector<Expected> table = {
      {"copyAfterCapture", false},
      {"autoSave", false},
      {"saveFolder", desktop},
      {"imageFormat", QString("png")},
      {"shotRetina1x", false},
      {"shotBorder", false},
      {"shotBackground", QString("")},
      {"selfTimerSeconds", 5},
      {"shotCursor", false},
      {"freezeScreen", false},
      {"crosshair", QString("disabled")},
      {"annInverseArrow", false},
      {"annSmooth", true},
      {"annRememberBackground", false},
      {"annBackgroundOpen", false},
      {"annShadow", true},
      {"annExpand", false},
      {"annColorNames", false},
      {"annOnTop", false},
      {"annDockIcon", true},
      {"windowShadow", true},
      {"wallpaperMode", QString("desktop")},
      {"wallpaperPath", QString("")},
      {"wallpaperColor", QString("#D6DEE6")},
      {"wallpaperKeepOnSpaces", false},
      {"windowBackground", QString("transparent")},
      {"windowPadding", 2},
      {"overlayCorner", QString("bottomLeft")},
      {"overlayDisplay", QString("cursor")},
      {"overlayAutoCloseSeconds", 0},
      {"overlaySize", 2},
      {"autoCloseAction", QString("close")},
      {"saveButton", QString("export")},
      {"autoUpload", false},
      {"retentionDays", 30},
      {"ocrLanguageCorrection", true},
      {"keepOCRCaptures", false},
      {"playSounds", true},
      {"captureSound", true},
      {"shutterSound", QString("default")},
      {"showMenuBarIcon", true},
      {"hideDesktopIcons", false},
      {"quickAccessAfterShot", true},
      {"quickAccessAfterRecording", true},
      {"copyAfterRecording", false},
      {"saveAfterRecording", false},
      {"uploadAfterRecording", false},
      {"annotateAfterShot", false},
      {"inlineAnnotate", true},
      {"crashReports", true},
      {"usageStats", true},
      {"closeAfterUpload", true},
      {"closeAfterSave", true},
      {"closeAfterCopy", true},
      {"closeAfterDrag", true},
      {"notifyAfterUpload", true},
      {"fileNameTemplate", QString("Orvixel %Y-%m-%d at %H.%M.%S")},
      {"askNameAfterCapture", false},
      {"suffix2x", true},
      {"clipboardMode", QString("fileAndImage")},
      {"ocrLanguage", QString("auto")},
      {"ocrDetectLinks", true},
      {"urlSchemeAPI", false},
      {"cloudQuality", QString("optimized")},
      {"cloudCopy", QString("link")},
      {"cloudCopyAtStart", true},
      {"cloudRecent", true},
      {"cloudAskName", false},
      {"shareBase", QString("")},
      {"recordFPS", 30},
      {"record1080p", true},
      {"recordSystemAudio", true},
      {"recordMic", false},
      {"micDeviceID", QString("")},
      {"recordCursor", true},
      {"recordCountdown", true},
      {"recordCamera", false},
      {"cameraDeviceID", QString("")},
      {"cameraSize", 180},
      {"recordClicks", true},
      {"recordKeys", false},
      {"keysShortcutsOnly", true},
      {"recordShowControls", true},
      {"recordMenuBarTime", true},
      {"recordRetina1x", false},
      {"recordRememberArea", false},
      {"recordDim", false},
      {"clickColor", QString("accent")},
      {"clickSize", 22},
      {"gifFPS", 15},
      {"gifWidth", 800},
      {"gifOptimize", true},
  };
  ASSERT_EQ(table.size(), 92u);

  const auto registered = registeredDefaults();
  // Fatal on purpose: the loop indexes both lists with one counter, and a shorter registration
  // list would be read past its end.
  ASSERT_EQ(registered.size(), table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(table[i].key);
    EXPECT_EQ(registered[i].first, QString(table[i].key)) << "registration order";
    // Reads through the store and not from the registered pair, which proves that a lookup with no
    // user value reaches the default.
    const QVariant read = defaults().value(table[i].key);
    // QVariant can call numbers of different types equal, such as true and 1, so the type needs a
    // check of its own.
    EXPECT_EQ(read.typeId(), table[i].value.typeId());
    EXPECT_EQ(read, table[i].value);
  }
  // The table check would also pass if both sides ended in a slash; this pins the form itself.
  EXPECT_FALSE(desktop.endsWith('/'));
}

TEST_F(PrefsTest, UserValueOverridesOneKeyAndRemovalRestoresTheDefault) {
  defaults().setValue(key::retentionDays, 7);
  EXPECT_EQ(defaults().intValue(key::retentionDays), 7);
  // The 7 went to one key only; the neighbour still reads its default. After the removal below, 30
  // comes back because the user value covered the default without overwriting it.
  EXPECT_EQ(defaults().intValue(key::selfTimerSeconds), 5);
  defaults().remove(key::retentionDays);
  EXPECT_EQ(defaults().intValue(key::retentionDays), 30);
}

TEST_F(PrefsTest, RunTimeKeysHaveNoRegisteredValue) {
  // Nothing is registered for these keys, so a read before the first write gives an invalid
  // QVariant and the reading code has to cope with that.
  for (const char* name : {key::previousArea, key::recordLastArea, key::backdropPresets,
                           key::settingsTab, key::didRequestScreenCapture,
                           key::notificationFeedLastId, key::usageCounts, key::usageInstallId})
    EXPECT_FALSE(defaults().value(name).isValid()) << name;
}

TEST_F(PrefsTest, ImageFormatIsJpegOnlyForTheExactWord) {
  // The match is exact and case-sensitive, and a stored number such as 42 simply counts as not
  // JPEG. Each write replaces the last, so the cases need no removal in between.
  const std::vector<std::pair<QVariant, bool>> cases = {
      {QString("jpeg"), true},
      {QString("JPEG"), false},
      {QString("jpg"), false},
      {QString("png"), false},
      {42, false},
  };
  for (const auto& [value, expected] : cases) {
    defaults().setValue(key::imageFormat, value);
    EXPECT_EQ(imageFormatIsJPEG(), expected) << value.toString().toStdString();
  }
}

TEST_F(PrefsTest, OverlayCornerFallsBackToBottomLeft) {
  EXPECT_EQ(overlayCornerSetting(), OverlayCorner::bottomLeft);
  defaults().setValue(key::overlayCorner, QString("topRight"));
  EXPECT_EQ(overlayCornerSetting(), OverlayCorner::topRight);
  // "topRight" or another odd value is in the store before each write, so bottomLeft here can only
  // come from the fallback: for wrong case, for a null string and for a number.
  for (const QVariant& odd : {QVariant(QString("TopRight")), QVariant(QString()), QVariant(3)}) {
    defaults().setValue(key::overlayCorner, odd);
    EXPECT_EQ(overlayCornerSetting(), OverlayCorner::bottomLeft);
  }
  QStringList names;
  // Each raw string must lead back to its own corner. These strings are what the store holds, so
  // renaming one would make settings already saved under it fall back to bottomLeft.
  for (OverlayCorner corner : allOverlayCorners()) {
    names << rawValue(corner);
    EXPECT_EQ(overlayCornerFromRaw(rawValue(corner)), corner);
  }
  EXPECT_EQ(names, QStringList({"bottomLeft", "bottomRight", "topLeft", "topRight"}));
}

TEST(BaseUrlTest, ChecksHostSchemeAndDropsOneTrailingSlash) {
  struct Case {
    std::optional<QString> value;
    bool https;
    const char* expected;  // nullptr: rejected
  };
  // Only one trailing slash goes, so "//" at the end leaves "/". "api" and "12" parse without a
  // scheme or host, and an absent value is rejected just like an empty one.
  const std::vector<Case> cases = {
      {QString("https://api.example.org"), true, "https://api.example.org"},
      {QString("https://api.example.org/base/"), true, "https://api.example.org/base"},
      {QString("https://api.example.org//"), true, "https://api.example.org/"},
      {QString("http://127.0.0.1:8080/"), true, "http://127.0.0.1:8080"},
      {QString("http://127.4.5.6"), true, "http://127.4.5.6"},
      {QString("http://[::1]:9/"), true, "http://[::1]:9"},
      {QString("http://localhost:9"), true, "http://localhost:9"},
      {QString("http://api.example.org"), true, nullptr},
      {QString("http://api.example.org"), false, "http://api.example.org"},
      {QString("http://128.0.0.1"), true, nullptr},
      {QString("api"), true, nullptr},
      {QString("file:///etc/passwd"), false, nullptr},
      {QString(""), false, nullptr},
      {QString("12"), false, nullptr},
      {std::nullopt, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.value_or("(none)").toStdString());
    const auto url = checkedBaseURL(c.value, c.https);
    if (!c.expected) {
      EXPECT_FALSE(url.has_value());
    } else {
      ASSERT_TRUE(url.has_value());
      EXPECT_EQ(url->toString(), QString(c.expected));
    }
  }
}

TEST(BaseUrlDeathTest, MissingOrHostlessValueStopsWithTheKeyAndOption) {
  // In this style the child process starts the test program afresh, so neither an info source nor
  // a URL fixed earlier in the parent can reach the statements below.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        setInfo(std::make_unique<MemoryInfo>(QMap<QString, QString>{{"OrvixelAPIURL", "word"}}));
        apiURL();
      },
      "OrvixelAPIURL missing from Info.json: set the CMake option ORVIXEL_API_URL");
  EXPECT_DEATH(
      {
        setInfo(std::make_unique<MemoryInfo>());
        cloudURL();
      },
      "OrvixelCloudURL missing from Info.json: set the CMake option ORVIXEL_CLOUD_URL");
}

TEST(BaseUrlTest, FirstUseFixesTheValue) {
  auto memory = std::make_unique<MemoryInfo>();
  // Moving the unique_ptr hands over ownership but leaves the object where it is, so this pointer
  // can still change the list while it is the active info source.
  MemoryInfo* list = memory.get();
  list->set("OrvixelCloudURL", "https://one.example.org/");
  auto previous = setInfo(std::move(memory));
  // This must be the first cloudURL call in the process; an earlier one would have fixed another
  // value. The second read below still gives the first address although the list has changed.
  EXPECT_EQ(cloudURL().toString(), QString("https://one.example.org"));
  list->set("OrvixelCloudURL", "https://two.example.org");
  EXPECT_EQ(cloudURL().toString(), QString("https://one.example.org"));
  setInfo(std::move(previous));
}

}  // namespace
}  // namespace orvixel
