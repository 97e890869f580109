/*
 * Shows a number in an overlay panel and suspends the caller until the count runs out or a key or
 * click ends it. Two coroutines share one model and one delivered flag: run builds the panel and
 * waits, while count steps the number. Whichever ending comes first sets the flag and resumes run,
 * which then takes the panel down.
 */
#include "Orvixel/recording/Countdown.h"

#include "platform/core/Tasks.h"
#include "platform/geometry/ScreenInfo.h"
#include "platform/ui/KeyPanel.h"

#include <QPainter>
#include <QPointer>

#include <memory>

namespace orvixel {
namespace {

// Turns null by itself when the panel is destroyed, so run has to clear only the model's pointer.
QPointer<KeyPanel>& current() {
  static QPointer<KeyPanel> panel;
  return panel;
}

QPointer<CountdownModel>& currentModel() {
  static QPointer<CountdownModel> model;
  return model;
}

class CountdownView : public QWidget {
 public:
  explicit CountdownView(const CountdownModel* model) : model_(model) {
    connect(model, &CountdownModel::nChanged, this, qOverload<>(&QWidget::update));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, int(0.65 * 255)));
    p.drawRoundedRect(QRectF(rect()), 28, 28);
    QFont font = p.font();
    font.setPixelSize(72);
    font.setBold(true);
    font.setStyleHint(QFont::SansSerif);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, QString::number(model_->n()));
  }

 private:
  const CountdownModel* model_;
};

// Sets each number and waits its second; stops at once, touching nothing, after a delivery.
QCoro::Task<> count(std::shared_ptr<CountdownModel> model, int from, OneShot<bool> done,
                    std::shared_ptr<bool> delivered) {
  for (int k = std::max(from, 1); k >= 1; --k) {
    model->setN(k);
    co_await sleepForSeconds(1.0);
    if (*delivered) co_return;
  }
  *delivered = true;
  done.resume(true);
}

}  // namespace

void CountdownModel::setN(int n) {
  if (n_ == n) return;
  n_ = n;
  emit nChanged(n);
}

KeyPanel* Countdown::panel() {
  return current();
}
CountdownModel* Countdown::model() {
  return currentModel();
}

QCoro::Task<bool> Countdown::run(QRectF over, int from) {
  auto model = std::make_shared<CountdownModel>();
  // The first number shows from the moment the panel appears.
  model->setN(std::max(from, 1));
  auto delivered = std::make_shared<bool>(false);
  OneShot<bool> done;
  // Both panel callbacks hold a copy that shares the flag with count, so a click after Escape
  // changes nothing and done is resumed only once.
  auto finish = [delivered, done](bool value) {
    if (*delivered) return;
    *delivered = true;
    done.resume(value);
  };

  auto panel = std::make_unique<KeyPanel>(PanelLevel::Overlay);
  panel->setCornerRadius(28);
  panel->setContent(new CountdownView(model.get()));
  const QPointF centre = over.center();
  // A centre of (960, 540) puts the square's origin at (890, 470).
  const QRectF square(centre.x() - kSide / 2, centre.y() - kSide / 2, kSide, kSide);
  panel->setGeometry(toQt(square).toAlignedRect());
  panel->onKey = [finish](int key) { finish(key != Qt::Key_Escape); };
  panel->onClick = [finish] { finish(true); };
  current() = panel.get();
  currentModel() = model.get();
  panel->orderFrontTakingKeys();

  // Not awaited: it runs to its first sleep and returns here, so a key or click can end the wait
  // below early.
  count(model, from, done, delivered);
  const bool result = co_await done;

  panel->orderOut();
  panel.reset();
  // Cleared by hand because, after an early end, the sleeping count still keeps the model alive
  // for up to a second.
  currentModel() = nullptr;
  co_await sleepFor(std::chrono::milliseconds(80));
  co_return result;
}

}  // namespace orvixel
