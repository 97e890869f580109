#pragma once

#include <QStringList>
#include <QWidget>

class QButtonGroup;

namespace orvixel {

// A segmented picker: one checkable segment per option, at most one checked. `chosen` reports a
// click on a segment; setCurrent only shows a choice.
class Segmented : public QWidget {
  Q_OBJECT

 public:
  Segmented(const QString& name, const QStringList& options, QWidget* parent = nullptr);

  // The checked segment, -1 for none.
  int current() const;
  void setCurrent(int index);
  int count() const { return int(options_.size()); }

 signals:
  void chosen(int index);

 private:
  QStringList options_;
  QButtonGroup* group_;
};

}  // namespace orvixel
