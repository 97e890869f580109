#pragma once

#include <QAbstractButton>
#include <QLineEdit>
#include <QList>
#include <QPointF>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QToolButton;
class QVBoxLayout;

namespace orvixel {

class RecordingSetupModel;
struct SetupDevice;

// One size of the area, typed in points. Return submits a readable number; leaving the field
// (by Return or a click elsewhere) shows the size the area actually took, so an unsubmitted or
// unreadable entry disappears. While the field has the focus, changes of the size leave the
// typed text alone.
class SizeField : public QLineEdit {
  Q_OBJECT

 public:
  SizeField(std::function<void(double)> set, QWidget* parent = nullptr);

  double value() const { return value_; }
  void setValue(double value);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void showValue();

  std::function<void(double)> set_;
  double value_ = 0;
};

// One option switch: an icon over a small bar that lights when on.
class HUDToggle : public QAbstractButton {
  Q_OBJECT

 public:
  HUDToggle(const QString& icon, const QString& help, QWidget* parent = nullptr);

  const QString& help() const { return help_; }
  bool isOn() const { return on_; }
  void setOn(bool on);
  // The device picker of a right click, when the option has one.
  std::function<void(QMenu&)> contextMenu;

  QSize sizeHint() const override { return {52, 52}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  QString icon_;
  QString help_;
  bool on_ = false;
};

// One of the two rows that end the setup.
class ActionRow : public QAbstractButton {
  Q_OBJECT

 public:
  ActionRow(const QString& icon, const QString& title, const QString& keys, bool primary,
            QWidget* parent = nullptr);

  bool isPrimary() const { return primary_; }
  QSize sizeHint() const override { return {330, 40}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QString icon_;
  QString keys_;
  bool primary_;
  bool hover_ = false;
};

// The options panel of the setup: two dark cards, 330 points wide. The upper one holds the
// area's size fields with the aspect menu, the options menu, the whole-screen switch, six option
// switches and a summary of the movie; the lower one "Record GIF" and "Record Video". Every
// control reads and writes the run's model; dragging a card where no control takes the press
// moves the panel.
class SetupHUD : public QWidget {
  Q_OBJECT

 public:
  SetupHUD(RecordingSetupModel& model, QWidget* parent = nullptr);

  // The two cards, in the panel's coordinates (the view paints their shadows).
  QList<QRect> cardRects() const;

  SizeField* widthField() const { return width_; }
  SizeField* heightField() const { return height_; }
  QToolButton* optionsButton() const { return options_; }
  QToolButton* aspectButton() const { return aspect_; }
  QToolButton* wholeScreenButton() const { return whole_; }
  QList<HUDToggle*> toggles() const { return toggles_; }
  QLabel* summary() const { return summary_; }
  ActionRow* recordGif() const { return gif_; }
  ActionRow* recordVideo() const { return video_; }

  // The menus as they are built when opened (tests read them the same way).
  void fillOptionsMenu(QMenu& menu);
  void fillAspectMenu(QMenu& menu);
  void fillMicrophonePicker(QMenu& menu);
  void fillCameraPicker(QMenu& menu);

 private:
  // A new card of the panel and its layout.
  QVBoxLayout* addCard();
  QWidget* makeUpperCard();
  QWidget* makeLowerCard();
  QWidget* makeTopRow();
  QWidget* makeToggleRow();
  void refresh();
  void fillPicker(QMenu& menu, const QList<SetupDevice>& devices, const QString& current,
                  std::function<void(const QString&)> choose);

  RecordingSetupModel& model_;
  QList<QWidget*> cards_;
  SizeField* width_ = nullptr;
  SizeField* height_ = nullptr;
  QToolButton* options_ = nullptr;
  QToolButton* aspect_ = nullptr;
  QToolButton* whole_ = nullptr;
  QList<HUDToggle*> toggles_;
  QLabel* summary_ = nullptr;
  ActionRow* gif_ = nullptr;
  ActionRow* video_ = nullptr;
};

}  // namespace orvixel
