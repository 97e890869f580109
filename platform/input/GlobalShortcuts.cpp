/*
 * Keeps one entry per shortcut name and brings its key grab in line with its handlers, its enabled
 * flag, the suspension and the stored combination. Whatever changes one of these ends in
 * refresh(), which drops the old grab and takes the new one. Choices travel through the store:
 * setCombination() and reset() only write there, and the store's change signal leads back to
 * refresh(). Names with the same combination share one grab, counted in holders_. Key events from
 * the grabber run the handlers of the names registered for that combination.
 */
#include "platform/input/GlobalShortcuts.h"

#include "platform/core/ProcessWide.h"
#include "platform/defaults/Defaults.h"
#include "platform/input/X11KeyGrabber.h"
#include "platform/log/Loggers.h"

namespace orvixel {
namespace {

const Logger& inputLog() {
  static const Logger logger(kLogSubsystem, "input");
  return logger;
}

// Key grabs and a native event filter on the application's X connection: the facility goes when
// the application quits.
ProcessWide<GlobalShortcuts>& facility() {
  static ProcessWide<GlobalShortcuts> instance("global shortcuts");
  return instance;
}

// What every storage key of a name starts with.
const QString kPrefix = ShortcutName::storageKeyFor(QString());

}  // namespace

GlobalShortcuts::GlobalShortcuts(std::unique_ptr<KeyGrabber> grabber, Defaults& store,
                                 QObject* parent)
    : QObject(parent), grabber_(std::move(grabber)), store_(store) {
  connect(grabber_.get(), &KeyGrabber::pressed, this, &GlobalShortcuts::onPressed);
  connect(grabber_.get(), &KeyGrabber::released, this, &GlobalShortcuts::onReleased);
  connect(&store_, &Defaults::changed, this, &GlobalShortcuts::onStoreChanged);
}

// Runs while grabber_ still exists, since members are destroyed only after this body.
GlobalShortcuts::~GlobalShortcuts() {
  for (auto& e : entries_) release(e);
}

// The reference points into a QHash, so use it before another name is inserted. The first
// ShortcutName seen under a name is kept, and refresh() takes the default combination from that
// one.
GlobalShortcuts::Entry& GlobalShortcuts::entry(const ShortcutName& name) {
  auto it = entries_.find(name.name());
  if (it == entries_.end()) it = entries_.insert(name.name(), Entry{name, {}, {}, true, {}});
  return *it;
}

void GlobalShortcuts::onKeyUp(const ShortcutName& name, std::function<void()> handler) {
  Entry& e = entry(name);
  e.handlers.push_back(std::move(handler));
  refresh(e);
}

void GlobalShortcuts::onKeyDown(const ShortcutName& name, std::function<void()> handler) {
  // No refresh here: a key-down handler alone does not register the name; refresh() looks only at
  // the key-up handlers.
  entry(name).downHandlers.push_back(std::move(handler));
}

std::optional<KeyCombination> GlobalShortcuts::combination(const ShortcutName& name) const {
  const QString key = name.storageKey();
  // An absent key means the default, whereas a stored empty text means the user cleared the
  // shortcut.
  if (!store_.hasUserValue(key)) return name.defaultCombination();
  const QString text = store_.stringValue(key);
  if (text.isEmpty()) return std::nullopt;
  if (auto parsed = KeyCombination::fromString(text)) return parsed;
  inputLog().error(QStringLiteral("shortcut %1: unreadable combination \"%2\", using its default")
                       .arg(name.name(), text));
  return name.defaultCombination();
}

void GlobalShortcuts::setCombination(const std::optional<KeyCombination>& combination,
                                     const ShortcutName& name) {
  // The entry must exist before the store changes, because onStoreChanged() ignores unknown names
  // and would not emit combinationChanged().
  entry(name);
  const QString text = combination && combination->isValid() ? combination->toString() : QString();
  // The store's change signal re-registers the name; an equal value changes nothing.
  store_.setValue(name.storageKey(), text);
}

void GlobalShortcuts::reset(const QList<ShortcutName>& names) {
  for (const auto& name : names) {
    entry(name);
    store_.remove(name.storageKey());
  }
}

void GlobalShortcuts::disable(const QList<ShortcutName>& names) {
  setEnabled(names, false);
}

void GlobalShortcuts::enable(const QList<ShortcutName>& names) {
  setEnabled(names, true);
}

void GlobalShortcuts::setEnabled(const QList<ShortcutName>& names, bool enabled) {
  for (const auto& name : names) {
    Entry& e = entry(name);
    e.enabled = enabled;
    refresh(e);
  }
}

void GlobalShortcuts::setSuspended(bool suspended) {
  if (suspended_ == suspended) return;
  suspended_ = suspended;
  for (auto& e : entries_) refresh(e);
}

KeyGrabber::Result GlobalShortcuts::trial(const KeyCombination& combination) {
  // Answered without asking the grabber, as the ungrab below would take away a grab that
  // registered names still rely on.
  if (holders_.value(combination) > 0) return KeyGrabber::Result::Grabbed;
  const auto result = grabber_->grab(combination);
  if (result == KeyGrabber::Result::Grabbed) grabber_->ungrab(combination);
  return result;
}

QStringList GlobalShortcuts::unavailableNames(const QList<ShortcutName>& names) {
  QStringList out;
  for (const auto& name : names) {
    const auto current = combination(name);
    if (!current) continue;
    // Takes down this name's own hold so the trial really asks the grabber. If another name shares
    // the combination, its count stays above zero and the trial reports Grabbed.
    disable({name});
    if (trial(*current) != KeyGrabber::Result::Grabbed) out << name.name();
    enable({name});
  }
  return out;
}

bool GlobalShortcuts::isRegistered(const ShortcutName& name) const {
  const auto it = entries_.constFind(name.name());
  return it != entries_.cend() && it->registered.has_value();
}

// With two names on one combination the first release lowers the count from 2 to 1 and keeps the
// grab; the second reaches 0 and ungrabs.
void GlobalShortcuts::release(Entry& e) {
  if (!e.registered) return;
  // Copied because the reset on the next line empties the optional.
  const KeyCombination held = *e.registered;
  e.registered.reset();
  if (--holders_[held] <= 0) {
    holders_.remove(held);
    grabber_->ungrab(held);
  }
}

void GlobalShortcuts::refresh(Entry& e) {
  const auto wanted =
      e.enabled && !suspended_ && !e.handlers.empty() ? combination(e.name) : std::nullopt;
  // Also covers both being empty. An unchanged combination keeps its grab without a gap.
  if (wanted == e.registered) return;
  release(e);
  if (!wanted) return;
  if (holders_.value(*wanted) == 0) {
    const auto result = grabber_->grab(*wanted);
    if (result != KeyGrabber::Result::Grabbed) {
      inputLog().notice(QStringLiteral("shortcut %1 (%2) could not be registered: %3")
                            .arg(e.name.name(), wanted->toString(),
                                 result == KeyGrabber::Result::Taken
                                     ? QStringLiteral("another application owns it")
                                     : QStringLiteral("no key grabs on this display")));
      // The name stays unregistered, so the next refresh() tries the grab again.
      return;
    }
  }
  ++holders_[*wanted];
  e.registered = wanted;
}

void GlobalShortcuts::onPressed(const KeyCombination& combination) {
  // Handlers are gathered before any runs, so one added meanwhile waits for the next press.
  std::vector<std::function<void()>> toRun;
  for (const auto& e : std::as_const(entries_))
    if (e.registered == combination)
      toRun.insert(toRun.end(), e.downHandlers.begin(), e.downHandlers.end());
  for (const auto& handler : toRun) handler();
}

void GlobalShortcuts::onReleased(const KeyCombination& combination) {
  // Copy first: a handler may change registrations.
  std::vector<std::function<void()>> toRun;
  for (const auto& e : std::as_const(entries_))
    if (e.registered == combination)
      toRun.insert(toRun.end(), e.handlers.begin(), e.handlers.end());
  for (const auto& handler : toRun) handler();
}

void GlobalShortcuts::onStoreChanged(const QString& key) {
  if (!key.startsWith(kPrefix)) return;
  // Strips the prefix to get the name: "shortcut.capture" looks up "capture".
  const auto it = entries_.find(key.mid(kPrefix.size()));
  if (it == entries_.end()) return;
  refresh(*it);
  // Sent after the refresh, so listeners find the new registration in place, and also for names
  // that are disabled or have no handler.
  emit combinationChanged(it->name.name());
}

GlobalShortcuts& globalShortcuts() {
  return facility().get([] {
    return std::make_unique<GlobalShortcuts>(std::make_unique<X11KeyGrabber>(), defaults());
  });
}

// The facility handed back gives up its grabs when the caller destroys it.
std::unique_ptr<GlobalShortcuts> setGlobalShortcuts(std::unique_ptr<GlobalShortcuts> next) {
  return facility().exchange(std::move(next));
}

}  // namespace orvixel
