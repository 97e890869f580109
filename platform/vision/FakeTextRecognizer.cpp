/*
 * Returns scripted results in place of real recognition and records each request; one mutex guards
 * both the script and the record.
 */
#include "platform/vision/FakeTextRecognizer.h"

namespace orvixel {

std::vector<RecognizedLine> FakeTextRecognizer::recognize(const QImage& image,
                                                          const RecognitionRequest& request) {
  Answer answer;
  {
    std::lock_guard lock(mutex_);
    calls_.push_back({image.size(), request});
    // The callback is copied and run after the lock is released, so it may itself call setAnswer()
    // or calls() without deadlock.
    answer = answer_;
  }
  return answer ? answer(image, request) : std::vector<RecognizedLine>{};
}

void FakeTextRecognizer::setAnswer(Answer answer) {
  std::lock_guard lock(mutex_);
  answer_ = std::move(answer);
}

std::vector<FakeTextRecognizer::Call> FakeTextRecognizer::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

}  // namespace orvixel
