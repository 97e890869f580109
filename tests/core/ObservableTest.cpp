/*
 * Checks that properties made by ORVIXEL_OBSERVABLE signal real changes alone, and that images
 * count as changed by identity, not pixels.
 */
#include "platform/core/Observable.h"

#include <QObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace orvixel {
namespace {

// Q_OBJECT in a source file needs the .moc include at the end.
class Flags : public QObject {
  Q_OBJECT
  ORVIXEL_OBSERVABLE(bool, signedIn, setSignedIn, false)
  ORVIXEL_OBSERVABLE(QImage, thumbnail, setThumbnail)

 signals:
  void signedInChanged(bool value);
  void thumbnailChanged();
};

TEST(Observable, NotifiesOnlyOnChange) {
  Flags flags;
  QSignalSpy spy(&flags, &Flags::signedInChanged);
  // False is already the initial value, so the setter reports no change and the spy stays empty.
  EXPECT_FALSE(flags.setSignedIn(false));
  EXPECT_TRUE(flags.setSignedIn(true));
  EXPECT_FALSE(flags.setSignedIn(true));
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy[0][0].toBool(), true);
  EXPECT_TRUE(flags.signedIn());
}

TEST(Observable, PicturesCompareByIdentity) {
  Flags flags;
  QSignalSpy spy(&flags, &Flags::thumbnailChanged);
  QImage a(4, 4, QImage::Format_RGB32);
  a.fill(Qt::red);
  QImage b = a.copy();  // same pixels, another picture
  flags.setThumbnail(a);
  flags.setThumbnail(a);
  // Equal pixels in a separate copy still signal, giving the second count.
  flags.setThumbnail(b);
  EXPECT_EQ(spy.count(), 2);
}

}  // namespace
}  // namespace orvixel

#include "ObservableTest.moc"
