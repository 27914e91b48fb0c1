/*
 * Registers itself as the current prompt on construction and puts the earlier one back on
 * destruction, so nested instances must end in reverse order. A box is recorded first and then
 * answered by the responder, the queue, the default button or the lowest offered bit, in that
 * order. Text inputs keep a separate record and queue under the same mutex.
 */
#include "support/fake_prompt.h"

namespace orvanta::test {

FakePrompt::FakePrompt() { previous_ = set_prompt(this); }

FakePrompt::~FakePrompt() { set_prompt(previous_); }

PromptButton FakePrompt::ask(const PromptRequest& request) {
  std::function<PromptButton(const PromptRequest&)> responder;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(request);
    responder = responder_;
    // With a responder set, queued answers stay in the queue untouched.
    if (!responder && !answers_.empty()) {
      const PromptButton b = answers_.front();
      answers_.pop_front();
      return b;
    }
  }
  // Runs after the lock is released, so a responder may call count() or last() without blocking on
  // mutex_.
  if (responder) return responder(request);
  if (request.default_button != PromptButton::None) return request.default_button;
  // Buttons 0b110 give 0b010. Shifting past the top bit makes the value 0, which ends the loop.
  for (unsigned bit = 1; bit != 0; bit <<= 1) {
    if (request.buttons & bit) return static_cast<PromptButton>(bit);
  }
  return PromptButton::None;
}

void FakePrompt::answer_next(PromptButton button) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_.push_back(button);
}

void FakePrompt::set_responder(std::function<PromptButton(const PromptRequest&)> responder) {
  std::lock_guard<std::mutex> lock(mutex_);
  responder_ = std::move(responder);
}

std::vector<PromptRequest> FakePrompt::calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

size_t FakePrompt::count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_.size();
}

PromptRequest FakePrompt::last() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_.empty() ? PromptRequest{} : calls_.back();
}

std::optional<QString> FakePrompt::ask_text(const TextRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  text_calls_.push_back(request);
  if (text_answers_.empty()) return request.text;
  std::optional<QString> answer = text_answers_.front();
  text_answers_.pop_front();
  return answer;
}

void FakePrompt::answer_text_next(std::optional<QString> text) {
  std::lock_guard<std::mutex> lock(mutex_);
  text_answers_.push_back(std::move(text));
}

std::vector<FakePrompt::TextRequest> FakePrompt::text_calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return text_calls_;
}

}  // namespace orvanta::test
