/*
 * Drives the prompt layer from both ends: the real message boxes and line dialog are answered by a
 * polling timer, while the installed prompt is swapped for a fake or for none. A modal call blocks
 * its caller, so each answering timer is started first and fires from the dialog's own event loop.
 * The installed prompt is shared by the whole process, so tests that replace it put the previous
 * one back before they end.
 */
#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include "core/prompt.h"
#include "support/fake_prompt.h"
#include "widgets/message_box_prompt.h"

namespace orvanta {
namespace {

// Holds copies of what the box showed, so the test can compare them after ask() has returned
// without touching the box. The initial values double as "not seen": a box without a default
// button leaves default_button at NoButton.
struct SeenBox {
  bool seen = false;
  QString title;
  QString text;
  Qt::TextFormat format = Qt::AutoText;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton default_button = QMessageBox::NoButton;
};

// Waits for the modal box, notes what it shows and presses `press`.
void answer_box_when_shown(QMessageBox::StandardButton press, SeenBox* seen) {
  // The timer has no parent and outlives this function, which returns before the first tick. It
  // therefore frees itself once it has answered, and `seen` must stay valid until then.
  auto* poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, press, seen] {
    // The cast gives null both when no modal widget is up and when it is some other kind, so the
    // timer simply tries again 10 ms later.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    seen->seen = true;
    seen->title = box->windowTitle();
    seen->text = box->text();
    seen->format = box->textFormat();
    seen->icon = box->icon();
    seen->buttons = box->standardButtons();
    if (box->defaultButton()) seen->default_button = box->standardButton(box->defaultButton());
    // The click ends the box, so everything is read from it beforehand. The timer is released with
    // deleteLater because its own timeout handler is still running.
    box->button(press)->click();
    poll->deleteLater();
  });
  poll->start();
}

TEST(MessageBoxPrompt, ShowsPlainTextAndReturnsThePressedButton) {
  struct Case {
    const char* name;
    PromptKind kind;
    PromptButtons buttons;
    PromptButton default_button;
    QMessageBox::StandardButton press;
    QMessageBox::Icon icon;
  };
  // Both question rows have No as the default but press different buttons, so the Yes row proves
  // that the answer comes from the click and not from the default.
  const Case cases[] = {
      {"critical ok", PromptKind::Critical, static_cast<PromptButtons>(PromptButton::Ok), PromptButton::Ok,
       QMessageBox::Ok, QMessageBox::Critical},
      {"question no", PromptKind::Question, PromptButton::Yes | PromptButton::No, PromptButton::No, QMessageBox::No,
       QMessageBox::Question},
      {"question yes", PromptKind::Question, PromptButton::Yes | PromptButton::No, PromptButton::No, QMessageBox::Yes,
       QMessageBox::Question},
      {"warning cancel", PromptKind::Warning, PromptButton::Ok | PromptButton::Cancel, PromptButton::Ok,
       QMessageBox::Cancel, QMessageBox::Warning},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MessageBoxPrompt prompt;
    PromptRequest request;
    request.kind = c.kind;
    request.title = "Title";
    // Markup in the text must appear literally: the box has to report PlainText and the unchanged
    // string, tags included.
    request.text = "<b>server said</b> no";
    request.buttons = c.buttons;
    request.default_button = c.default_button;
    SeenBox seen;
    // Must come before ask(), which does not return until a button is pressed.
    answer_box_when_shown(c.press, &seen);
    const PromptButton got = prompt.ask(request);
    ASSERT_TRUE(seen.seen);
    // The comparison is numeric, so it also pins each PromptButton used here to the same value as
    // its QMessageBox counterpart.
    EXPECT_EQ(static_cast<unsigned>(got), static_cast<unsigned>(c.press));
    EXPECT_EQ(seen.title, "Title");
    EXPECT_EQ(seen.text, "<b>server said</b> no");
    EXPECT_EQ(seen.format, Qt::PlainText);
    EXPECT_EQ(seen.icon, c.icon);
    EXPECT_EQ(static_cast<unsigned>(seen.buttons), c.buttons);
    EXPECT_EQ(static_cast<unsigned>(seen.default_button), static_cast<unsigned>(c.default_button));
  }
}

TEST(Prompt, FakeRecordsAnswersAndRestoresThePreviousPrompt) {
  // set_prompt returns the prompt it replaces, so setting null and then the result back reads the
  // current one without changing it.
  Prompt* before = set_prompt(nullptr);
  set_prompt(before);
  {
    test::FakePrompt fake;
    EXPECT_EQ(&prompt(), &fake);
    // Queues a single answer. The first question takes Yes from the queue, and the second finds it
    // empty and falls back to No.
    fake.answer_next(PromptButton::Yes);
    EXPECT_EQ(prompt().question(nullptr, "Q", "Sure?"), PromptButton::Yes);
    EXPECT_EQ(prompt().question(nullptr, "Q", "Sure?"), PromptButton::No);  // the default
    EXPECT_EQ(prompt().critical(nullptr, "Connection Error", "text"), PromptButton::Ok);
    {
      // A nested fake takes over for this block only. Its warning is counted by itself, which is
      // why the outer fake still has three calls afterwards: two questions and one critical.
      test::FakePrompt inner;
      inner.set_responder([](const PromptRequest&) { return PromptButton::Cancel; });
      EXPECT_EQ(prompt().warning(nullptr, "W", "w"), PromptButton::Cancel);
      EXPECT_EQ(inner.count(), 1u);
    }
    EXPECT_EQ(&prompt(), &fake);
    ASSERT_EQ(fake.count(), 3u);
    const auto calls = fake.calls();
    EXPECT_EQ(calls[0].kind, PromptKind::Question);
    EXPECT_EQ(calls[0].buttons, PromptButton::Yes | PromptButton::No);
    EXPECT_EQ(calls[2].kind, PromptKind::Critical);
    EXPECT_EQ(fake.last().title, "Connection Error");
  }
  Prompt* after = set_prompt(nullptr);
  set_prompt(after);
  EXPECT_EQ(after, before);
}

TEST(Prompt, WithoutAnInstalledPromptNothingBlocks) {
  Prompt* before = set_prompt(nullptr);
  EXPECT_EQ(prompt().question(nullptr, "Q", "?", PromptButton::Yes | PromptButton::No, PromptButton::Yes),
            PromptButton::Yes);
  PromptRequest r;
  // No default is named in this request, and Save is the answer expected from the pair.
  r.buttons = PromptButton::Save | PromptButton::Discard;
  EXPECT_EQ(prompt().ask(r), PromptButton::Save);
  EXPECT_EQ(prompt().information(nullptr, "I", "i"), PromptButton::Ok);
  set_prompt(before);
}

TEST(Prompt, TextInputAnswersWithTheTypedTextOrNothing) {
  // The program's prompt: a line dialog, prefilled, OK or Cancel.
  struct Case {
    const char* name;
    bool accept;
    std::optional<QString> expected;
  };
  const Case cases[] = {{"ok", true, QString("Mine 2")}, {"cancel", false, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessageBoxPrompt box_prompt;
    QString seen_label;
    QString seen_text;
    auto* poll = new QTimer;
    poll->setInterval(10);
    // Capturing the locals by reference works because text() blocks until the dialog closes;
    // `poll` is copied since the pointer itself is needed for the later release.
    QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
      auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      seen_label = dialog->labelText();
      seen_text = dialog->textValue();
      // Typing happens in both cases: accepting turns "Mine" into "Mine 2", while rejecting must
      // discard the edit and give nullopt.
      dialog->setTextValue(dialog->textValue() + " 2");
      if (c.accept) {
        dialog->accept();
      } else {
        dialog->reject();
      }
      poll->deleteLater();
    });
    poll->start();
    EXPECT_EQ(box_prompt.text(nullptr, "Save Template", "Name:", "Mine"), c.expected);
    EXPECT_EQ(seen_label, "Name:");
    EXPECT_EQ(seen_text, "Mine");
  }

  // Without a window: cancelled. The fake answers from its queue, else
  // with the prefilled text.
  Prompt* before = set_prompt(nullptr);
  EXPECT_EQ(prompt().text(nullptr, "T", "L", "x"), std::nullopt);
  set_prompt(before);
  test::FakePrompt fake;
  // A queued nullopt stands for Cancel and is used up by the next call, so the call after it
  // returns the prefilled "x".
  fake.answer_text_next(std::nullopt);
  EXPECT_EQ(prompt().text(nullptr, "T", "L", "x"), std::nullopt);
  EXPECT_EQ(prompt().text(nullptr, "T", "L", "x"), QString("x"));
  ASSERT_EQ(fake.text_calls().size(), 2u);
  EXPECT_EQ(fake.text_calls()[0].title, "T");
  EXPECT_EQ(fake.count(), 0u);  // text inputs are not message boxes
}

}  // namespace
}  // namespace orvanta
