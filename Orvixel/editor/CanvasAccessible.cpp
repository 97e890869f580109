/*
 * Presents a canvas and its annotations to Qt's accessibility layer. The factory makes one
 * interface per canvas, which asks the canvas for labels and rectangles and registers a child
 * interface for each. The children are snapshots: they don't follow later edits, and the list is
 * made anew whenever the children are counted.
 */
#include "Orvixel/editor/CanvasAccessible.h"

#include "Orvixel/editor/EditorCanvas.h"

#include <QAccessibleWidget>

#include <mutex>

namespace orvixel {
namespace {

// One annotation as accessibility clients see it; made anew on every request for children.
class AnnotationAccessible final : public QAccessibleInterface {
 public:
  AnnotationAccessible(QAccessibleInterface* parent, EditorCanvas* canvas,
                       EditorCanvas::AccessibleChild child)
      : parent_(parent), canvas_(canvas), child_(std::move(child)) {}

  bool isValid() const override { return canvas_ != nullptr; }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return parent_->window(); }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override { return parent_; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Name ? child_.label : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!canvas_->window()) return {};
    // The stored rectangle is in widget pixels, so only its corner is mapped to the screen; the
    // size carries over.
    return QRect(canvas_->mapToGlobal(child_.rect.topLeft().toPoint()),
                 child_.rect.size().toSize());
  }
  QAccessible::Role role() const override { return QAccessible::StaticText; }
  QAccessible::State state() const override { return {}; }

 private:
  QAccessibleInterface* parent_;
  EditorCanvas* canvas_;
  EditorCanvas::AccessibleChild child_;
};

class CanvasAccessible final : public QAccessibleWidget {
 public:
  explicit CanvasAccessible(EditorCanvas* canvas)
      : QAccessibleWidget(canvas, QAccessible::Graphic) {}
  ~CanvasAccessible() override { clearChildren(); }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return canvas()->accessibilityLabel();
    return QAccessibleWidget::text(t);
  }
  int childCount() const override {
    // Counting throws away the children registered before, so interfaces obtained earlier must not
    // be used after it. A client that counts first and then walks the indexes sees one consistent
    // list.
    rebuild();
    return int(children_.size());
  }
  QAccessibleInterface* child(int index) const override {
    // Rebuilt only when empty, since rebuilding on each access would delete the siblings a client
    // has just fetched.
    if (children_.empty()) rebuild();
    if (index < 0 || index >= int(children_.size())) return nullptr;
    return QAccessible::accessibleInterface(children_[size_t(index)]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (size_t i = 0; i < children_.size(); ++i)
      if (QAccessible::accessibleInterface(children_[i]) == child) return int(i);
    return -1;
  }

 private:
  EditorCanvas* canvas() const { return static_cast<EditorCanvas*>(widget()); }
  void clearChildren() const {
    // Registered interfaces belong to Qt's cache, so they are deleted through their ids and not
    // with delete.
    for (QAccessible::Id id : children_) QAccessible::deleteAccessibleInterface(id);
    children_.clear();
  }
  void rebuild() const {
    clearChildren();
    // Qt's queries are const, but a child needs a mutable pointer to its parent; the id list is
    // mutable for the same reason.
    auto* self = const_cast<CanvasAccessible*>(this);
    for (auto& child : canvas()->accessibilityChildren())
      children_.push_back(QAccessible::registerAccessibleInterface(
          new AnnotationAccessible(self, canvas(), std::move(child))));
  }

  mutable std::vector<QAccessible::Id> children_;
};

QAccessibleInterface* canvasFactory(const QString& className, QObject* object) {
  // Qt passes the class name with its namespace. Null for other classes lets Qt go on looking for
  // an interface elsewhere.
  if (className != QLatin1String("orvixel::EditorCanvas")) return nullptr;
  if (auto* canvas = qobject_cast<EditorCanvas*>(object)) return new CanvasAccessible(canvas);
  return nullptr;
}

}  // namespace

void installCanvasAccessibility() {
  static std::once_flag once;
  std::call_once(once, [] { QAccessible::installFactory(canvasFactory); });
}

}  // namespace orvixel
