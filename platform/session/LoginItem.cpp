/*
 * Keeps the program's start at login as a desktop entry in the user's autostart folder. The file
 * is the only record: status() reads it afresh on each call, registerItem() writes it whole and
 * unregisterItem() deletes it, so edits made by other programs show up at the next query. The
 * process-wide item is reached through loginItem() and swapped with setLoginItem().
 */
#include "platform/session/LoginItem.h"

#include "platform/core/Error.h"
#include "platform/core/ProcessWide.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace orvixel {
namespace {

// Quotes an argument of a desktop entry's Exec key: inside double quotes, ", `, $ and \ are
// escaped with a backslash, and the value's own backslashes are doubled once more by the
// string-type escaping of the key; % is doubled.
QString quoteExecArgument(const QString& arg) {
  // The order matters: the loop escapes first, then the replace doubles every backslash, including
  // those the loop added. So a$b becomes a\$b and then a\\$b, and a single backslash ends up as
  // four.
  QString quoted;
  for (QChar c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted.replace("\\", "\\\\");
  quoted.replace("%", "%%");  // a lone % would start a field code
  return '"' + quoted + '"';
}

// One matching line anywhere is enough. Trimming lets lines with a trailing carriage return match
// too.
bool switchedOff(const QByteArray& content) {
  for (const QByteArray& raw : content.split('\n')) {
    const QByteArray line = raw.trimmed();
    if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return true;
  }
  return false;
}

}  // namespace

AutostartLoginItem::AutostartLoginItem(QString executable) : executable_(std::move(executable)) {
  // applicationFilePath() needs the QCoreApplication to exist, so an item without an explicit path
  // must be made after it.
  if (executable_.isEmpty()) executable_ = QCoreApplication::applicationFilePath();
}

QString AutostartLoginItem::filePath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         "/autostart/app.orvixel.Orvixel.desktop";
}

bool AutostartLoginItem::programFound() const {
  const QFileInfo program(executable_);
  return !executable_.isEmpty() && program.isFile() && program.isExecutable();
}

LoginItemStatus AutostartLoginItem::status() const {
  if (!programFound()) return LoginItemStatus::NotFound;
  QFile file(filePath());
  // A file that is missing or can't be opened counts as not registered.
  if (!file.open(QIODevice::ReadOnly)) return LoginItemStatus::NotRegistered;
  return switchedOff(file.readAll()) ? LoginItemStatus::NotRegistered : LoginItemStatus::Enabled;
}

// Rewriting the entire entry also turns an entry that was switched off back on, since no old line
// survives.
void AutostartLoginItem::registerItem() {
  if (!programFound())
    throw Error("Orvixel can't find its own program file, so it can't start at login.");
  const QString path = filePath();
  if (!QDir().mkpath(QFileInfo(path).absolutePath()))
    throw Error(QString("The folder %1 can't be created.").arg(QFileInfo(path).absolutePath()));
  // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failure on
  // the way leaves an earlier entry intact. commit() also reports errors of the write before it,
  // which is why write() is not checked itself.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    throw Error(QString("%1 can't be written: %2").arg(path, file.errorString()));
  const QString entry = QString(
                            "[Desktop Entry]\n"
                            "Type=Application\n"
                            "Name=Orvixel\n"
                            "Exec=%1\n"
                            "Icon=app.orvixel.Orvixel\n"
                            "Terminal=false\n"
                            "X-GNOME-Autostart-enabled=true\n")
                            .arg(quoteExecArgument(QFileInfo(executable_).absoluteFilePath()));
  file.write(entry.toUtf8());
  if (!file.commit()) throw Error(QString("%1 can't be written: %2").arg(path, file.errorString()));
}

void AutostartLoginItem::unregisterItem() {
  const QString path = filePath();
  // A file that is already gone counts as success, so unregistering twice does not throw.
  if (QFile::exists(path) && !QFile::remove(path))
    throw Error(QString("%1 can't be removed.").arg(path));
}

namespace {

ProcessWide<LoginItem>& itemStore() {
  static ProcessWide<LoginItem> slot;
  return slot;
}

}  // namespace

LoginItem& loginItem() {
  return itemStore().get([] { return std::make_unique<AutostartLoginItem>(); });
}

std::unique_ptr<LoginItem> setLoginItem(std::unique_ptr<LoginItem> next) {
  return itemStore().exchange(std::move(next));
}

}  // namespace orvixel
