/*
 * Checks the real text prompt by answering its modal box from a timer. The answer has to be
 * scheduled before askText(), which blocks until the box closes.
 */
#include "Orvixel/capture/CapturePrompts.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

namespace orvixel {
namespace {

// Answers the next modal box: types `text` (when given) and presses the button titled `button`.
void answerNextBox(std::optional<QString> text, QString button) {
  // Fires inside the modal box's own event loop, since the caller is stuck in askText() by then.
  QTimer::singleShot(50, [text, button] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_TRUE(box);
    auto* field = box->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->size(), QSize(280, 24));
    // Without a text the prefilled name stays, which is how the first case reads it back.
    if (text) field->setText(*text);
    for (QAbstractButton* b : box->buttons())
      if (b->text() == button) b->click();
  });
}

TEST(SystemPrompts, NameFieldStartsWithTheCurrentNameAndCancelGivesNothing) {
  SystemCapturePrompts prompts({});
  answerNextBox(std::nullopt, "Save");
  EXPECT_EQ(
      prompts.askText("Name this capture", "Used for saved files and uploads.", "Shot 1", "Save"),
      "Shot 1");
  answerNextBox(QString("Chart"), "Save");
  EXPECT_EQ(prompts.askText("Name this capture", "m", "Shot 1", "Save"), "Chart");
  answerNextBox(QString("Chart"), "Cancel");
  EXPECT_EQ(prompts.askText("Name this capture", "m", "Shot 1", "Save"), std::nullopt);
}

}  // namespace
}  // namespace orvixel
