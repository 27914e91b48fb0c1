#pragma once

// A Prompt for tests: installs itself for its lifetime, records every box it
// is asked to show, and answers without a window.
//
//   orvanta::test::FakePrompt prompt;            // installed
//   prompt.answer_next(PromptButton::Yes);       // else the default button
//   ... code under test ...
//   ASSERT_EQ(prompt.count(), 1u);
//   EXPECT_EQ(prompt.last().title, "Connection Error");

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "core/prompt.h"

namespace orvanta::test {

class FakePrompt : public Prompt {
 public:
  FakePrompt();
  ~FakePrompt() override;
  FakePrompt(const FakePrompt&) = delete;
  FakePrompt& operator=(const FakePrompt&) = delete;

  PromptButton ask(const PromptRequest& request) override;

  // Answers for the next boxes, in order. Without one, the box's default
  // button, else the first button it offers.
  void answer_next(PromptButton button);
  // Decides every answer (runs before the queued ones are looked at).
  void set_responder(std::function<PromptButton(const PromptRequest&)> responder);

  std::vector<PromptRequest> calls() const;
  size_t count() const;
  PromptRequest last() const;  // a default request when none was made

  // ---- text inputs: queued answers (nothing = cancelled), else the
  // prefilled text as if OK was pressed ----
  std::optional<QString> ask_text(const TextRequest& request) override;
  void answer_text_next(std::optional<QString> text);
  std::vector<TextRequest> text_calls() const;

 private:
  std::vector<TextRequest> text_calls_;
  std::deque<std::optional<QString>> text_answers_;

  mutable std::mutex mutex_;
  std::vector<PromptRequest> calls_;
  std::deque<PromptButton> answers_;
  std::function<PromptButton(const PromptRequest&)> responder_;
  Prompt* previous_ = nullptr;
};

}  // namespace orvanta::test
