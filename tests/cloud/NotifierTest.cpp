// The link notice, the feed notices with their summary rule, and what a click may open.

#include "Orvixel/cloud/CloudNotifier.h"
#include "Orvixel/cloud/FeedPoller.h"
#include "platform/notify/DesktopNotifications.h"
#include "tests/cloud/CloudFixture.h"

using namespace orvixel;
namespace S = api::Components::Schemas;

namespace {

// Adds a memory notification service to the fixture and a notifier whose opener only records the
// address, so no real notice appears and no browser starts.
class Notices : public test::CloudTest {
 protected:
  void SetUp() override {
    CloudTest::SetUp();
    auto memory = std::make_unique<MemoryNotifications>();
    shown = memory.get();
    previous_ = setDesktopNotifications(std::move(memory));
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp. `shown` points into the service being replaced and
    // must not be used afterwards.
    setDesktopNotifications(std::move(previous_));
    CloudTest::TearDown();
  }
  static std::vector<S::NotificationItem> items(int count) {
    std::vector<S::NotificationItem> list;
    for (int i = 1; i <= count; ++i) {
      S::NotificationItem item;
      // Ids rise from 1, so the last item is the newest.
      item.id = i;
      item.kind = S::NotificationItem::KindPayload::comment;
      item.actorName = QString("Ann %1").arg(i);
      item.title = "Shot";
      item.url = "https://cloud.example/s/" + QString::number(i);
      list.push_back(item);
    }
    return list;
  }

  MemoryNotifications* shown = nullptr;
  QList<QUrl> opened;
  // Built with the fixture, before SetUp installs the memory service, so the notifier has to look
  // the service up when it is used. `opened` is declared first because the opener writes to it.
  CloudNotifier notifier{[this](const QUrl& url) {
    opened << url;
    return true;
  }};

 private:
  std::unique_ptr<DesktopNotifications> previous_;
};

}  // namespace

TEST_F(Notices, TheLinkNoticeFollowsTheSettingAndTheService) {
  // No setting is touched before this call, so it also shows that the notice is on by default.
  notifier.notifyLinkCopied("https://cloud.example/s/a");
  ASSERT_EQ(shown->posted.size(), 1);
  EXPECT_EQ(shown->posted[0].title, "Link has been copied");
  EXPECT_EQ(shown->posted[0].url, "https://cloud.example/s/a");
  prefs->setValue(key::notifyAfterUpload, false);
  notifier.notifyLinkCopied("https://cloud.example/s/b");
  // Switched on again, so that the absent service is the only reason the third notice is dropped.
  prefs->setValue(key::notifyAfterUpload, true);
  shown->present = false;  // no service on the bus: not authorized
  notifier.notifyLinkCopied("https://cloud.example/s/c");
  EXPECT_EQ(shown->posted.size(), 1);
}

TEST_F(Notices, ManyItemsAreSummedUpInTheNewestOne) {
  // `more` counts items that were not handed over. Two items and 2 more still get a notice each,
  // but 6 items, or 2 + 10 = 12, shrink to one notice that counts the others: 5 and 11. A single
  // item carries the remainder in its own text, and with no items nothing is posted, whatever
  // `more` says.
  const struct {
    int count;
    qint64 more;
    QStringList bodies;
  } cases[] = {
      {0, 7, {}},
      {1, 0, {"on Shot"}},
      {1, 3, {"on Shot \u00b7 and 3 more"}},
      {2, 2, {"on Shot", "on Shot"}},
      {5, 0, {"on Shot", "on Shot", "on Shot", "on Shot", "on Shot"}},
      {6, 0, {"on Shot \u00b7 and 5 more"}},
      {2, 10, {"on Shot \u00b7 and 11 more"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " items, " << c.more << " more");
    shown->posted.clear();
    notifier.postFeedNotifications(items(c.count), c.more);
    QStringList bodies;
    for (const auto& n : shown->posted) bodies << n.body;
    EXPECT_EQ(bodies, c.bodies);
  }
  // Left from the last case: of its two items, the summary uses the key and the name of item 2,
  // the newer one.
  EXPECT_EQ(shown->posted.back().key, "feed-2");
  EXPECT_EQ(shown->posted.back().title, "Ann 2 commented");
}

TEST_F(Notices, AClickOpensOnlyWebLinks) {
  // Connects the notifier to clicks on notices; the emits below then reach it directly, without an
  // event loop.
  notifier.becomeDelegate();
  emit shown->clicked("https://cloud.example/s/a");
  // Feed links come from the server, so a link with a scheme other than the web's is dropped and
  // never reaches the opener.
  emit shown->clicked("file:///etc/passwd");
  emit shown->clicked("javascript:alert(1)");
  EXPECT_EQ(opened, QList<QUrl>{QUrl("https://cloud.example/s/a")});
}

TEST_F(Notices, TheFeedIsReadOnceFromTheStoredPosition) {
  for (int i = 0; i < 3; ++i)
    cloud.addNotification({{"kind", "imageView"},
                           {"title", "Shot"},
                           {"url", "https://c.example/x"},
                           {"createdAt", "2026-01-01T00:00:00Z"}});
  bool signedIn = true;
  FeedPoller::Hooks h;
  h.apiURL = [this] { return cloud.apiURL(); };
  // Captured by reference, so that the test can sign the user out later while the poller lives on.
  h.signedIn = [&] { return signedIn; };
  FeedPoller poller(notifier, std::move(h));
  // With no stored position the request has no query, and the items already waiting are still
  // announced.
  test::runTask(poller.poll());
  EXPECT_EQ(shown->posted.size(), 3);
  EXPECT_EQ(shown->posted[0].title, "Your image was viewed for the first time");
  test::runTask(poller.poll());
  EXPECT_EQ(shown->posted.size(), 3);  // nothing new
  const auto polls = cloud.requests("GET", "/v1/notifications");
  ASSERT_EQ(polls.size(), 2u);
  EXPECT_TRUE(polls[0].query.isEmpty());
  // The second poll asks only for what came after the id stored by the first. It brought nothing
  // new, so that id is still the stored one.
  EXPECT_EQ(polls[1].query,
            "after=" + QByteArray::number(prefs->value(FeedPoller::lastIdKey).toLongLong()));

  signedIn = false;
  test::runTask(poller.poll());
  // A poll while signed out forgets the position, so the next account does not start from this
  // one's, and sends no request: the count stays at 2.
  EXPECT_FALSE(prefs->value(FeedPoller::lastIdKey).isValid());
  EXPECT_EQ(cloud.requests("GET", "/v1/notifications").size(), 2u);
}
