#pragma once

#include "platform/vision/TextRecognizer.h"

#include <QSize>

#include <functional>
#include <mutex>

namespace orvixel {

// A scripted recogniser for tests: answers every call through `answer` (no lines when unset)
// and records the size of each image and each request it was given.
class FakeTextRecognizer : public TextRecognizer {
 public:
  struct Call {
    QSize size;
    RecognitionRequest request;
  };
  using Answer =
      std::function<std::vector<RecognizedLine>(const QImage&, const RecognitionRequest&)>;

  std::vector<RecognizedLine> recognize(const QImage& image,
                                        const RecognitionRequest& request) override;
  QStringList languages() override { return languages_; }

  void setAnswer(Answer answer);
  void setLanguages(QStringList languages) { languages_ = std::move(languages); }
  std::vector<Call> calls() const;

 private:
  mutable std::mutex mutex_;
  Answer answer_;
  std::vector<Call> calls_;
  QStringList languages_;
};

}  // namespace orvixel
