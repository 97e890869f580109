#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace orvixel {

// One of the program's monochrome icons ("Icons/<name>" in the resources), drawn as a template:
// its own colours are ignored and it takes the foreground colour of its surroundings (the parent's
// text colour, so an icon in a red-tinted button is red, and the disabled colour when disabled).
// It is fitted, aspect ratio kept, centred into a square `size` points wide. A name without an
// image draws nothing. Decoration only: it takes no focus and carries no accessible name; the
// control around it carries the label.
class Icon : public QWidget {
  Q_OBJECT

 public:
  Icon(const QString& name, qreal size, QWidget* parent = nullptr);

  const QString& name() const { return name_; }
  void setName(const QString& name);
  qreal iconSize() const { return size_; }
  void setIconSize(qreal size);

  // Draws in this colour instead of the surroundings' one; an invalid colour restores the default.
  void setColor(const QColor& color);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor foreground() const;

  QString name_;
  qreal size_;
  QColor color_;
};

// Whether an icon of that name exists.
bool hasIcon(const QString& name);

// The icon drawn in `color`, fitted into a square of `size` points, at `devicePixelRatio` pixels
// per point; a null pixmap when the icon does not exist.
QPixmap iconPixmap(const QString& name, qreal size, const QColor& color,
                   qreal devicePixelRatio = 1.0);

}  // namespace orvixel
