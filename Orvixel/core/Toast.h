#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace orvixel {

class FloatingPanel;

// The card of a toast: a headline title, an optional detail line and an optional action button.
class ToastView : public QWidget {
  Q_OBJECT

 public:
  struct Action {
    QString title;
    std::function<void()> handler;
  };

  ToastView(const QString& title, const std::optional<QString>& detail,
            const std::optional<Action>& action, QWidget* parent = nullptr);

  QSize sizeHint() const override { return size_; }

  QLabel* titleLabel() const { return title_; }
  QLabel* detailLabel() const { return detail_; }
  QPushButton* actionButton() const { return button_; }

  static constexpr int kMaxWidth = 420;
  static constexpr int kCornerRadius = 12;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* title_ = nullptr;
  QLabel* detail_ = nullptr;
  QPushButton* button_ = nullptr;
  QSize size_;
};

// The program's one transient notice, near the bottom of the screen under the pointer. A new
// notice replaces the one shown; it hides itself after `duration` seconds, or at once when its
// action button is pressed. Without an action, clicks pass through it. It never activates the
// program or takes focus. Main thread only.
class Toast {
 public:
  using Action = ToastView::Action;

  static void show(const QString& title, const std::optional<QString>& detail = std::nullopt,
                   const std::optional<Action>& action = std::nullopt, double duration = 2.5);

  // The panel, null until the first show (for tests and for leaving it out of captures).
  static FloatingPanel* panel();
};

}  // namespace orvixel
