/*
 * Checks what lands on the clipboard when a file is copied, depending on the clipboard mode
 * preference and the file's extension and content. Each test writes real files into a temporary
 * folder, copies them through one helper and looks at an in-memory clipboard, which also counts
 * writes and can be told to refuse them.
 */
#include "Orvixel/capture/Pasteboard.h"
#include "Orvixel/core/Prefs.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/defaults/MemoryDefaults.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>

namespace orvixel {
namespace {

class PasteboardTest : public testing::Test {
 protected:
  void SetUp() override {
    previousDefaults = setDefaults(std::make_unique<MemoryDefaults>());
    registerDefaults();
    auto memory = std::make_unique<MemoryClipboard>();
    // Non-owning, and taken before the move empties the unique_ptr; valid while the memory
    // clipboard is installed.
    board = memory.get();
    previousBoard = setClipboard(std::move(memory));
  }
  void TearDown() override {
    setDefaults(std::move(previousDefaults));
    setClipboard(std::move(previousBoard));
  }

  QString writeFile(const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions returning void. The
    // file is flushed and closed when f goes out of scope, before the caller uses the path.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  QString writePng(const QString& name) {
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
  }
  // The mode travels through the preferences, not as an argument, so it has to be set before the
  // copy and stays set afterwards.
  bool copy(const QString& path, const char* mode) {
    defaults().setValue(key::clipboardMode, QString(mode));
    return copyFileToPasteboard(QUrl::fromLocalFile(path));
  }

  QTemporaryDir dir;
  MemoryClipboard* board = nullptr;
  std::unique_ptr<Defaults> previousDefaults;
  std::unique_ptr<Clipboard> previousBoard;
};

// An unknown mode acts like fileAndImage. Movies and JPEGs go as a URL even in image mode, and the
// junk in photo.jpeg shows that its content is not checked.
TEST_F(PasteboardTest, ContentsByModeAndExtension) {
  const QString png = writePng("shot #1 50%.png");
  const QString movie = writeFile("clip.mp4", "movie bytes");
  const QString jpeg = writeFile("photo.jpeg", "whatever");
  QFile f(png);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray pngBytes = f.readAll();
  struct Case {
    QString path;
    const char* mode;
    bool data, url;
  };
  const std::vector<Case> cases = {
      {png, "fileAndImage", true, true}, {png, "image", true, false},
      {png, "file", false, true},        {png, "bogus", true, true},
      {movie, "image", false, true},     {movie, "fileAndImage", false, true},
      {jpeg, "image", false, true},      {jpeg, "fileAndImage", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString() + " " + c.mode);
    ASSERT_TRUE(copy(c.path, c.mode));
    const QMimeData* item = board->current();
    EXPECT_EQ(item->hasFormat("image/png"), c.data);
    if (c.data) {
      // Compared with the file's own bytes, so decoding and encoding the picture again would not
      // pass.
      EXPECT_EQ(item->data("image/png"), pngBytes);
    }
    EXPECT_EQ(item->hasUrls(), c.url);
    if (c.url) {
      EXPECT_EQ(item->urls(), QList<QUrl>{QUrl::fromLocalFile(c.path)});
    }
  }
  // The URL text is encoded, not pasted together.
  ASSERT_TRUE(copy(png, "file"));
  EXPECT_TRUE(board->current()->data("text/uri-list").contains("shot%20%231%2050%25.png"));
}

TEST_F(PasteboardTest, UnreadableImageFailsAndLeavesTheClipboardAlone) {
  const QString good = writePng("good.png");
  ASSERT_TRUE(copy(good, "fileAndImage"));
  // Baseline after one good copy; the failing copies below must neither raise it nor replace the
  // good file's URL.
  const int writes = board->writes();
  const QString broken = writeFile("broken.png", "not a png");
  // A picture of another format would go on the clipboard under the wrong type.
  const QString mislabelled = dir.filePath("photo.png");
  QImage photo(8, 4, QImage::Format_RGB32);
  photo.fill(Qt::blue);
  ASSERT_TRUE(photo.save(mislabelled, "JPEG"));
  for (const char* mode : {"image", "fileAndImage"}) {
    EXPECT_FALSE(copy(broken, mode)) << mode;
    EXPECT_FALSE(copy(mislabelled, mode)) << mode;
    EXPECT_FALSE(copy(dir.filePath("missing.gif"), mode)) << mode;
  }
  EXPECT_EQ(board->writes(), writes);
  EXPECT_EQ(board->current()->urls(), QList<QUrl>{QUrl::fromLocalFile(good)});
  // "file" reads nothing, so only the URL goes.
  EXPECT_TRUE(copy(broken, "file"));
}

TEST_F(PasteboardTest, RefusedClipboardIsAFailure) {
  board->setRefuses(true);
  // The PNG is valid, so the refusal is the one thing left that can make the copy fail.
  EXPECT_FALSE(copy(writePng("a.png"), "fileAndImage"));
}

}  // namespace
}  // namespace orvixel
