/*
 * Exposes the controls a thumbnail card paints, which are not widgets, to assistive technology
 * through Qt's accessibility interfaces. Once the factory is installed, Qt gets a group interface
 * for a card, and that group creates a button interface per control when a child is asked for.
 * Each button keeps only the card and a control name and looks up the current control on every
 * query, so position, label and enabled state come from the card itself.
 */
#include "Orvixel/libraryui/CardAccessibility.h"

#include "Orvixel/libraryui/ThumbnailCard.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWindow>

namespace orvixel {
namespace {

// One painted control, found again by its name each time it is asked about, so it follows the
// card's state (a control that is no longer shown reports itself invalid).
class CardControlAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  CardControlAccessible(ThumbnailCard* card, QString name) : card_(card), name_(std::move(name)) {}

  bool isValid() const override { return card_ && control(); }
  // No QObject stands behind a painted control; its place in the tree comes from `parent()` and
  // the group's `child()`.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return card_ ? card_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return card_ ? QAccessible::queryAccessibleInterface(card_.data()) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }

  QString text(QAccessible::Text kind) const override {
    const auto found = control();
    if (!found) return {};
    return kind == QAccessible::Name || kind == QAccessible::Description ? found->label : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    const auto found = control();
    if (!found) return {};
    // The control's rectangle is in card coordinates, while accessibility clients expect screen
    // coordinates.
    return QRect(card_->mapToGlobal(found->rect.topLeft().toPoint()), found->rect.size().toSize());
  }
  QAccessible::Role role() const override { return QAccessible::Button; }
  QAccessible::State state() const override {
    QAccessible::State state;
    const auto found = control();
    state.invisible = !found;
    state.disabled = found && !found->enabled;
    return state;
  }
  // Qt finds the press action through this cast; without it the button would be announced but
  // could not be pressed.
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                : nullptr;
  }

  QStringList actionNames() const override { return {pressAction()}; }
  // An unknown action, or a control that is gone or disabled, is ignored. `found` is a copy, so
  // the callback stays alive even if running it changes the card's controls.
  void doAction(const QString& action) override {
    const auto found = control();
    if (action == pressAction() && found && found->enabled && found->action) found->action();
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  std::optional<ThumbnailCard::Control> control() const {
    if (!card_) return std::nullopt;
    for (const auto& c : card_->controls())
      if (c.name == name_) return c;
    return std::nullopt;
  }

  QPointer<ThumbnailCard> card_;
  QString name_;
};

// The card as a group whose children are the controls in front now.
class CardAccessible : public QAccessibleWidget {
 public:
  explicit CardAccessible(ThumbnailCard* card)
      : QAccessibleWidget(card, QAccessible::Grouping, QStringLiteral("Capture")) {}
  // Registered interfaces belong to Qt's accessibility cache, so they stay there until deleted by
  // id.
  ~CardAccessible() override {
    for (QAccessible::Id id : std::as_const(children_)) QAccessible::deleteAccessibleInterface(id);
  }

  int childCount() const override { return int(card()->controls().size()); }
  QAccessibleInterface* child(int index) const override {
    const auto controls = card()->controls();
    if (index < 0 || index >= int(controls.size())) return nullptr;
    const QString& name = controls[index].name;
    // Keyed by name because indexes shift: when the first of two controls disappears, the second
    // moves from index 1 to 0 but keeps its interface and id. Entries of hidden controls stay for
    // when they return.
    auto it = children_.find(name);
    if (it == children_.end()) {
      auto* made = new CardControlAccessible(card(), name);
      it = children_.insert(name, QAccessible::registerAccessibleInterface(made));
    }
    return QAccessible::accessibleInterface(*it);
  }
  // Comparing pointers works because `child()` returns the same interface for the same name. A
  // control not shown now gives -1.
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (int i = 0; i < childCount(); ++i)
      if (this->child(i) == child) return i;
    return -1;
  }

 private:
  ThumbnailCard* card() const { return static_cast<ThumbnailCard*>(widget()); }
  mutable QHash<QString, QAccessible::Id> children_;
};

// The name must match the class's meta-object name, namespace included. Returning null leaves
// other objects to Qt's other factories.
QAccessibleInterface* cardFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("orvixel::ThumbnailCard") && object && object->isWidgetType())
    return new CardAccessible(static_cast<ThumbnailCard*>(object));
  return nullptr;
}

}  // namespace

void installCardAccessibility() {
  // The static initializer runs once, so repeated calls do not install the factory again.
  static const bool installed = [] {
    QAccessible::installFactory(&cardFactory);
    return true;
  }();
  Q_UNUSED(installed);
}

}  // namespace orvixel
