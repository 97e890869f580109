/*
 * Checks the commands that start from something that exists already: the last capture, the last
 * screenshot, a file, the clipboard or the open cards. Each command is called directly on the
 * controller and its effect is read on the next line. A picture from a file or the clipboard is
 * stored first, and the editor is then called with the new record's id.
 */
#include "tests/controller/ControllerFixture.h"

#include <QFile>
#include <QMimeData>

namespace orvixel::test {
namespace {

class RestoreTest : public ControllerTest {};

TEST_F(RestoreTest, EmptyLibraryIsSaidInAToast) {
  controller_->restoreLast();
  controller_->annotateLast();
  EXPECT_EQ(prompts_->toastTitles(), (QStringList{"No captures yet", "No screenshots yet"}));
  EXPECT_TRUE(cards().isEmpty());
}

TEST_F(RestoreTest, RestoreMakesOneCardPerCaptureAndAnnotateTakesTheNewestScreenshot) {
  QImage image(30, 20, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::red);
  const CaptureRecord shot = library_->saveImageCapture(image, false, 1);
  // Just the record is copied and changed; no GIF file is written, which is why the card below
  // needs a placeholder.
  CaptureRecord gif = shot;
  gif.id = "GIF-ID";
  gif.kind = "gif";
  gif.fileName = "GIF-ID.gif";
  // Five seconds later than the screenshot, so latest means the GIF.
  gif.createdAt = shot.createdAt.addSecs(5);
  library_->store().insertRecord(gif);

  controller_->restoreLast();
  // The second call finds the capture's card already there and must not add another.
  controller_->restoreLast();
  ASSERT_EQ(cards().size(), 1);
  EXPECT_EQ(cards()[0]->record()->id, "GIF-ID");
  EXPECT_FALSE(cards()[0]->thumbnail().isNull());  // no poster: the placeholder picture

  controller_->annotateLast();
  // The GIF is newer but is passed over, as it isn't a screenshot.
  EXPECT_EQ(neighbours_.calls, QStringList{"editor:" + shot.id});
}

TEST_F(RestoreTest, AnnotateFileStoresReadableImagesAndNamesUnreadableOnes) {
  const QString bad = dir_.filePath("notes.png");
  QFile f(bad);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The name ends in .png but the content is plain text, so the file must be judged by whether it
  // decodes. The toast names the file without its folder.
  f.write("not an image");
  f.close();
  prompts_->openPath = bad;
  controller_->annotateFile();
  ASSERT_EQ(prompts_->toasts.size(), 1u);
  EXPECT_EQ(prompts_->toasts[0].title, "Couldn't open the image");
  EXPECT_EQ(prompts_->toasts[0].detail, "notes.png");

  QImage good(12, 8, QImage::Format_ARGB32);
  good.fill(Qt::blue);
  const QString goodPath = dir_.filePath("good.png");
  ASSERT_TRUE(good.save(goodPath));
  prompts_->openPath = goodPath;
  controller_->annotateFile();
  const auto record = library_->store().latest();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->width, 12);
  EXPECT_EQ(neighbours_.calls, QStringList{"editor:" + record->id});
  EXPECT_TRUE(cards().isEmpty());

  // No path means that the file dialog was left without a choice. The count below stays at one,
  // from the good file.
  prompts_->openPath = std::nullopt;
  controller_->annotateFile();
  EXPECT_EQ(neighbours_.calls.size(), 1);
}

TEST_F(RestoreTest, AnnotateClipboardNeedsAnImage) {
  // Text alone must not open the editor, which the count of one after the second write confirms.
  auto text = std::make_unique<QMimeData>();
  text->setText("hello");
  clipboard().write(std::move(text));
  controller_->annotateClipboard();
  EXPECT_EQ(prompts_->toastTitles(), QStringList{"No image on the clipboard"});

  auto data = std::make_unique<QMimeData>();
  QImage image(5, 5, QImage::Format_ARGB32);
  image.fill(Qt::green);
  data->setImageData(image);
  clipboard().write(std::move(data));
  controller_->annotateClipboard();
  EXPECT_EQ(neighbours_.calls.size(), 1);
  EXPECT_EQ(library_->store().latest()->width, 5);
}

TEST_F(RestoreTest, SaveAllCardsSkipsCardsStillBeingStored) {
  storedCard();
  // This item has a picture but no record yet. It sits between two stored cards, so skipping it
  // must not stop the command from reaching the last one.
  controller_->quickAccess().add(std::make_shared<OverlayItem>(blankPicture(5, 5)));
  storedCard(Qt::blue);
  controller_->saveAllCards();
  EXPECT_EQ(savedFiles().size(), 2);
  EXPECT_TRUE(prompts_->alerts.isEmpty());
}

}  // namespace
}  // namespace orvixel::test
