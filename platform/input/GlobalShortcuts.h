#pragma once

#include "platform/input/KeyCombination.h"
#include "platform/input/KeyGrabber.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orvixel {

class Defaults;

// A named global shortcut: the name is its identity and the basis of its storage entry; a name
// may carry a default combination, which it has until the user records another or clears it.
class ShortcutName {
 public:
  ShortcutName() = default;
  explicit ShortcutName(QString name, std::optional<KeyCombination> defaultCombination = {})
      : name_(std::move(name)), default_(defaultCombination) {}

  const QString& name() const { return name_; }
  const std::optional<KeyCombination>& defaultCombination() const { return default_; }
  // The user-defaults key of the user's choice: absent means the default, an empty text means
  // cleared, otherwise the combination's stored text.
  QString storageKey() const { return storageKeyFor(name_); }
  static QString storageKeyFor(const QString& name) { return QStringLiteral("shortcut.") + name; }

  friend bool operator==(const ShortcutName& a, const ShortcutName& b) {
    return a.name_ == b.name_;
  }

 private:
  QString name_;
  std::optional<KeyCombination> default_;
};

// The global keyboard-shortcut facility: system-wide registration of named shortcuts through a
// KeyGrabber, a key-up handler per name run on the main thread, and the user's choice of
// combination per name kept in the user defaults. A name is registered while it has a handler,
// a combination and is not disabled; a change of its stored combination (through this class, or
// of the defaults key itself) re-registers it at once. Main thread only.
class GlobalShortcuts : public QObject {
  Q_OBJECT

 public:
  GlobalShortcuts(std::unique_ptr<KeyGrabber> grabber, Defaults& store, QObject* parent = nullptr);
  ~GlobalShortcuts() override;

  // Adds a handler run each time the name's combination is released. Handlers stay for the
  // life of the facility.
  void onKeyUp(const ShortcutName& name, std::function<void()> handler);
  // Adds a handler run when the combination goes down, before its key-up handlers: a chance to
  // prepare what they will need while the keys are still held.
  void onKeyDown(const ShortcutName& name, std::function<void()> handler);

  // The name's current combination: the user's choice, else its default; none when cleared.
  std::optional<KeyCombination> combination(const ShortcutName& name) const;
  // Stores the user's choice (none clears it) and re-registers the name.
  void setCombination(const std::optional<KeyCombination>& combination, const ShortcutName& name);
  // Gives each name its default back (none for a name without one).
  void reset(const QList<ShortcutName>& names);

  // Takes the names' registration down or puts it up again; stored combinations stay.
  void disable(const QList<ShortcutName>& names);
  void enable(const QList<ShortcutName>& names);

  // While suspended (a recorder is listening for keys) no name is registered, so the keys reach
  // the recorder; lifting it registers every name again.
  void setSuspended(bool suspended);
  bool isSuspended() const { return suspended_; }

  // A trial registration of a combination that this client does not hold: `Taken` when
  // another client owns it. A combination held by this client counts as free.
  KeyGrabber::Result trial(const KeyCombination& combination);
  // The names (in the given order) whose current combination fails a trial registration; each
  // name's own registration is down during its trial and up again afterwards. Names without a
  // combination are skipped.
  QStringList unavailableNames(const QList<ShortcutName>& names);

  // Whether the name's combination is registered with the window system right now.
  bool isRegistered(const ShortcutName& name) const;
  KeyGrabber& grabber() const { return *grabber_; }

 signals:
  // The name's current combination changed (recorded, cleared or reset).
  void combinationChanged(const QString& name);

 private:
  struct Entry {
    ShortcutName name;
    std::vector<std::function<void()>> handlers;
    std::vector<std::function<void()>> downHandlers;
    bool enabled = true;
    std::optional<KeyCombination> registered;
  };

  Entry& entry(const ShortcutName& name);
  void setEnabled(const QList<ShortcutName>& names, bool enabled);
  void refresh(Entry& entry);
  void release(Entry& entry);
  void onPressed(const KeyCombination& combination);
  void onReleased(const KeyCombination& combination);
  void onStoreChanged(const QString& key);

  std::unique_ptr<KeyGrabber> grabber_;
  Defaults& store_;
  QHash<QString, Entry> entries_;
  bool suspended_ = false;
  // Names per registered combination: two names may share one grab.
  QHash<KeyCombination, int> holders_;
};

// The process-wide facility, made at first use over the X connection and the process-wide
// defaults (main thread, after the application object exists).
GlobalShortcuts& globalShortcuts();
// Installs the process-wide facility (tests install one over a fake grabber); returns the
// previous one.
std::unique_ptr<GlobalShortcuts> setGlobalShortcuts(std::unique_ptr<GlobalShortcuts> facility);

}  // namespace orvixel
