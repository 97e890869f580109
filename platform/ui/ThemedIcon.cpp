/*
 * Attaches a name to existing images by giving QIcon a custom engine. The engine answers the name
 * from its own field and passes painting, pixmaps and sizes on to the icon it holds.
 */
#include "platform/ui/ThemedIcon.h"

#include <QIconEngine>
#include <QPainter>

namespace orvixel {
namespace {

// QIcon::name() asks the engine; every image request goes to the wrapped icon.
class ThemedIconEngine : public QIconEngine {
 public:
  ThemedIconEngine(QString name, QIcon images)
      : name_(std::move(name)), images_(std::move(images)) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    images_.paint(painter, rect, Qt::AlignCenter, mode, state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return images_.pixmap(size, mode, state);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                       qreal scale) override {
    return images_.pixmap(size, scale, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return images_.actualSize(size, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return images_.availableSizes(mode, state);
  }
  QString iconName() override { return name_; }
  // Nullness follows the images alone: a theme name without images still makes a null icon.
  bool isNull() override { return images_.isNull(); }
  QString key() const override { return QStringLiteral("ThemedIconEngine"); }
  // QIcon clones the engine when a shared icon is about to change, so the copy must carry both
  // name and images.
  QIconEngine* clone() const override { return new ThemedIconEngine(name_, images_); }

 private:
  QString name_;
  QIcon images_;
};

}  // namespace

QIcon themedIcon(const QString& themeName, const QIcon& images) {
  // QIcon takes ownership of the engine.
  return QIcon(new ThemedIconEngine(themeName, images));
}

}  // namespace orvixel
