/*
 * Feeds hand-built RSS documents to the parser and checks which items survive, which version is
 * offered, and which inputs count as errors. feedWith() and item() assemble the text, so a test
 * can spoil one field at a time. A broken item is dropped without failing the feed, while a
 * document that is no complete feed sets the error.
 */
#include "platform/update/Signature.h"
#include "platform/update/UpdateFeed.h"

#include <gtest/gtest.h>

namespace orvixel {
namespace {

QByteArray feedWith(const QByteArray& items) {
  return "<?xml version=\"1.0\"?><rss version=\"2.0\" "
         "xmlns:orvixel=\"https://orvixel.app/xml/update\"><channel><title>Orvixel</title>" +
         items + "</channel></rss>";
}

// Values are pasted in without XML escaping, so they must not contain quotes, `<` or `&`.
QByteArray item(const QByteArray& version, const QByteArray& url, const QByteArray& length,
                const QByteArray& signature) {
  return "<item><title>Orvixel " + version + "</title><orvixel:version>" + version +
         "</orvixel:version><enclosure url=\"" + url + "\" length=\"" + length +
         "\" type=\"application/gzip\" orvixel:signature=\"" + signature + "\"/></item>";
}

// 64 bytes is the length of an Ed25519 signature. The content signs nothing: parsing accepts it,
// since it has no archive to check against.
const QByteArray kSignature = QByteArray(64, 'x').toBase64();

TEST(UpdateFeed, ReadsCompleteItemsAndSkipsBrokenOnes) {
  const QByteArray document =
      feedWith(item("1.2.0", "https://dl.example/a.tar.gz", "100", kSignature) +
               item("1.10.0", "https://dl.example/b.tar.gz", "200", kSignature) +
               item("2.0.0", "https://dl.example/c.tar.gz", "300", "") +         // unsigned
               item("", "https://dl.example/d.tar.gz", "300", kSignature) +      // no version
               item("3.0.0", "https://dl.example/e.tar.gz", "-5", kSignature) +  // bad length
               item("4.0.0", "not a url", "10", kSignature));
  const ParsedFeed feed = parseUpdateFeed(document);
  EXPECT_TRUE(feed.error.isEmpty());
  ASSERT_EQ(feed.items.size(), 2u);
  // Survivors keep the document's order, so index 1 is the second item written above.
  EXPECT_EQ(feed.items[1].displayVersion, "1.10.0");
  EXPECT_EQ(feed.items[1].length, 200);
  EXPECT_EQ(feed.items[1].url, QUrl("https://dl.example/b.tar.gz"));
  EXPECT_EQ(feed.items[1].signature, QByteArray(64, 'x'));

  // Versions compare by number, not as text.
  EXPECT_EQ(newestUpdate(feed.items, QVersionNumber(1, 2))->displayVersion, "1.10.0");
  // 1.10.0 is no update for 1.10, although QVersionNumber itself ranks the longer number higher;
  // the trailing zero must not count.
  EXPECT_FALSE(newestUpdate(feed.items, QVersionNumber(1, 10)));
}

TEST(UpdateFeed, DocumentsThatAreNotFeedsAreErrors) {
  // 120 bytes end the last document two characters into its `<item>` tag, so the XML stops with
  // elements still open.
  for (const QByteArray& bad : {QByteArray("<html><body/></html>"), QByteArray("garbage"),
                                feedWith(item("1.0.0", "https://x/a", "1", kSignature)).left(120)})
    EXPECT_FALSE(parseUpdateFeed(bad).error.isEmpty()) << bad.constData();
}

TEST(UpdateSignature, PublicKeysMustBe32Bytes) {
  EXPECT_TRUE(signature::decodePublicKey(QString::fromLatin1(QByteArray(32, 'k').toBase64())));
  // Valid base64, but one byte short: the decoded length is checked as well as the encoding.
  EXPECT_FALSE(signature::decodePublicKey(QString::fromLatin1(QByteArray(31, 'k').toBase64())));
  EXPECT_FALSE(signature::decodePublicKey("not base64 at all!"));
  EXPECT_FALSE(signature::decodePublicKey(""));
}

}  // namespace
}  // namespace orvixel
