/*
 * Runs the drop receiver as a child process and turns what it prints into answers for a test.
 * Output lines gather in lines_ while the event loop runs, and the queries search that list by
 * first word. Call waitReady() before stepsOnto(), which aims at the geometry read there.
 */
#include "tests/support/DropTargetProcess.h"

#include <QTest>

namespace orvixel::test {
namespace {

QString number(double value) {
  return QString::number(qRound(value));
}

}  // namespace

DropTargetProcess::DropTargetProcess(const QString& program, QRect geometry) {
  // canReadLine leaves an unfinished line in the process's buffer until the rest arrives.
  QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
    while (process_.canReadLine()) lines_ << QString::fromUtf8(process_.readLine()).trimmed();
  });
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_.start(program, {number(geometry.x()), number(geometry.y()), number(geometry.width()),
                           number(geometry.height())});
}

DropTargetProcess::~DropTargetProcess() {
  process_.kill();
  // Waits while lines_ still exists: process_ is destroyed after it, and its output handler
  // appends to it.
  process_.waitForFinished(5000);
}

QString DropTargetProcess::waitFor(const QString& word, int ms) {
  if (!QTest::qWaitFor([&] { return !line(word).isEmpty(); }, ms)) return {};
  return line(word);
}

QString DropTargetProcess::line(const QString& word) const {
  const QStringList found = all(word);
  return found.isEmpty() ? QString() : found.first();
}

QStringList DropTargetProcess::all(const QString& word) const {
  QStringList found;
  for (const QString& l : lines_)
    if (l.startsWith(word + ' ')) found << l.mid(word.size() + 1);
  return found;
}

bool DropTargetProcess::waitReady() {
  const QStringList g = waitFor("ready").split(' ');
  // After a timeout the text is empty, which splits into one item and so fails here.
  if (g.size() != 4) return false;
  geometry_ = QRect(g[0].toInt(), g[1].toInt(), g[2].toInt(), g[3].toInt());
  return true;
}

std::vector<PointerScript::Step> DropTargetProcess::stepsOnto(QPoint from) const {
  const QPoint drop = geometry_.center();
  std::vector<PointerScript::Step> steps;
  constexpr int kLegs = 8;
  for (int i = 1; i < kLegs; ++i) {
    // From (0,0) to (80,40) the seven steps go from (10,5) to (70,35).
    const QPointF at = QPointF(from) + (QPointF(drop) - QPointF(from)) * (double(i) / kLegs);
    steps.push_back({{"mousemove", number(at.x()), number(at.y())}, {}, {}, "on the way"});
  }
  steps.push_back({{"mousemove", number(drop.x()), number(drop.y())},
                   [this] { return !all("over").isEmpty(); },
                   {"mousemove_relative", "--", "1", "1"},
                   "receiver sees the drag"});
  steps.push_back({{"mousemove_relative", "--", "-3", "-2"},
                   [this] { return all("over").size() >= 2; },
                   {"mousemove_relative", "--", "1", "1"},
                   "receiver answered"});
  return steps;
}

}  // namespace orvixel::test
