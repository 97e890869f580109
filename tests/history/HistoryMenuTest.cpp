/*
 * Checks the menu offered for a capture and what its entries do. historyMenuItems turns a record,
 * plus whether its file exists, into a list of items; runHistoryAction then carries out one action
 * through the library, quick-access controller and callbacks held in a HistoryContext. The menu
 * tests need no fixture and compare the items as plain strings. The action tests fill in just the
 * context fields their action uses and look for the effect in the clipboard, the save folder, the
 * library or a log of calls.
 */
#include "HistoryFixture.h"

#include "Orvixel/libraryui/HistoryMenu.h"
#include "Orvixel/libraryui/HistoryModel.h"
#include "Orvixel/libraryui/QuickAccessActions.h"
#include "Orvixel/libraryui/QuickAccessController.h"
#include "platform/core/TimerSource.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>

namespace orvixel::test {
namespace {

using Action = HistoryMenuItem::Action;

// "Text" for enabled items, "(Text)" for disabled ones, "-" for the separator.
QStringList menuOf(const CaptureRecord& record, bool fileExists) {
  QStringList out;
  // The separator is tested first, so its enabled flag and text never reach the output.
  for (const HistoryMenuItem& item : historyMenuItems(record, fileExists))
    out << (item.action == Action::Separator ? "-"
            : item.enabled                   ? item.text
                                             : "(" + item.text + ")");
  return out;
}

TEST(HistoryMenuItems, FollowKindUploadStateLinkAndFile) {
  // Each record is changed step by step, so a later check sees the earlier changes as well. Index
  // 2 is the slot that varies with the upload: "Upload", "Retry upload", a disabled "Upload" or
  // "Copy link".
  CaptureRecord image = historyRecord("I", "image", 0);
  EXPECT_EQ(menuOf(image, true),
            (QStringList{"Copy", "Save…", "Upload", "Annotate", "-", "Delete"}));
  image.uploadState = "failed";
  EXPECT_EQ(menuOf(image, true)[2], "Retry upload");
  image.uploadState = "uploading";
  EXPECT_EQ(menuOf(image, true)[2], "(Upload)");

  CaptureRecord video = historyRecord("V", "video", 0);
  EXPECT_EQ(menuOf(video, true),
            (QStringList{"Copy", "Save…", "Upload", "Play", "Export GIF", "-", "Delete"}));
  CaptureRecord gif = historyRecord("G", "gif", 0);
  EXPECT_EQ(menuOf(gif, true), (QStringList{"Copy", "Save…", "Upload", "Play", "-", "Delete"}));

  // Failed after an earlier upload: the old link is still offered.
  video.shareUrl = "https://orvixel.test/s/v";
  // The link outranks the failed state: with shareUrl set, the slot shows "Copy link" where the
  // image above, without a link, got "Retry upload".
  video.uploadState = "failed";
  EXPECT_EQ(menuOf(video, true)[2], "Copy link");
  // The purge took the file: only the link and Delete still work.
  EXPECT_EQ(menuOf(video, false), (QStringList{"(Copy)", "(Save…)", "Copy link", "(Play)",
                                               "(Export GIF)", "-", "Delete"}));
}

class HistoryActionsTest : public HistoryTest {};

TEST_F(HistoryActionsTest, CopyLinkCopiesStoredLinkAsIs) {
  defaults().setValue(key::cloudCopy, "raw");
  CaptureRecord record = historyRecord("L", "image", 0);
  record.shareUrl = "https://orvixel.test/s/abc";
  // An empty context is enough, because copying a link needs neither the library nor a callback.
  HistoryContext context;
  runHistoryAction(Action::CopyLink, record, context);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://orvixel.test/s/abc");
}

TEST_F(HistoryActionsTest, SaveExportsIntoSaveFolderAndSwallowsFailure) {
  QTemporaryDir folder;
  defaults().setValue(key::saveFolder, folder.path());
  HistoryContext context;
  context.library = access.get();
  const CaptureRecord record = store(historyRecord("S", "image", 0));
  runHistoryAction(Action::Save, record, context);
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 1);
  // This record was never stored, so there is no file to export. The count of 1 below shows that
  // the failed save also leaves nothing behind in the folder.
  runHistoryAction(Action::Save, historyRecord("NOFILE", "image", 0), context);  // no throw
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 1);
}

TEST_F(HistoryActionsTest, DeleteRemovesFilesRowAndMatchingCard) {
  // The controller needs an actions object. All of these do nothing, so the removal checked below
  // cannot have been done by deleteCard.
  struct NoActions : QuickAccessActions {
    void copyCard(const Card&) override {}
    void saveCard(const Card&) override {}
    void deleteCard(const Card&) override {}
    void openCard(const Card&) override {}
    void uploadCard(const Card&) override {}
    void copyCardLink(const Card&) override {}
    void makeGIF(const CaptureRecord&) override {}
    void saveToFolder(const CaptureRecord&) override {}
  } actions;
  QuickAccessController quick(&actions, std::make_shared<ManualTimerSource>());
  auto other = std::make_shared<OverlayItem>(QImage(10, 10, QImage::Format_RGB32));
  auto mine = std::make_shared<OverlayItem>(QImage(10, 10, QImage::Format_RGB32));
  const CaptureRecord record = store(historyRecord("D", "image", 0));
  // Only this card carries the record; the other has none and must survive, which shows that the
  // card is picked by its record.
  mine->setRecord(record);
  quick.add(mine);
  quick.add(other);

  HistoryContext context;
  context.library = access.get();
  context.quick = &quick;
  runHistoryAction(Action::Delete, record, context);
  EXPECT_FALSE(QFile::exists(library->captureFilePath(record)));
  EXPECT_FALSE(QFile::exists(library->thumbnailPath(record.id)));
  // The deleted record was the only one stored, so the library has no latest capture left.
  EXPECT_FALSE(library->store().latest().has_value());
  EXPECT_EQ(quick.model().items(), QList<Card>{other});
}

TEST_F(HistoryActionsTest, ItemsCallTheirHooks) {
  // One shared log, so the final comparison checks the order and number of the calls as well as
  // their arguments. Copy and Play hand over a file path, the other hooks the record itself.
  QStringList calls;
  HistoryContext context;
  context.library = access.get();
  context.copyFile = [&](const QString& path) { calls << "copy:" + QFileInfo(path).fileName(); };
  context.upload = [&](const CaptureRecord& r) { calls << "upload:" + r.id; };
  context.makeGIF = [&](const CaptureRecord& r) { calls << "gif:" + r.id; };
  context.openEditor = [&](const CaptureRecord& r) { calls << "editor:" + r.id; };
  context.openFile = [&](const QString& path) { calls << "open:" + QFileInfo(path).fileName(); };
  // Not stored either, yet the hooks are still called: a missing file disables menu items, but
  // runHistoryAction passes the path on regardless.
  const CaptureRecord video = historyRecord("V", "video", 0);
  for (Action action : {Action::Copy, Action::Upload, Action::Play, Action::ExportGIF})
    runHistoryAction(action, video, context);
  runHistoryAction(Action::Annotate, historyRecord("I", "image", 0), context);
  EXPECT_EQ(calls, (QStringList{"copy:V.mp4", "upload:V", "open:V.mp4", "gif:V", "editor:I"}));
}

}  // namespace
}  // namespace orvixel::test
