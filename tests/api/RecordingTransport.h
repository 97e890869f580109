#pragma once

#include "OrvixelAPI/ClientTransport.h"

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace orvixel::api::test {

// A transport double: records what it is asked to send and answers from a queue (a default
// 500 once the queue is empty), or throws.
class RecordingTransport : public ClientTransport {
 public:
  struct Sent {
    HttpRequest request;
    std::optional<QByteArray> body;
    QUrl baseURL;
    QString operationId;
  };

  void answer(int status, QByteArray body = {},
              HeaderFields headers = {{"Content-Type", "application/json"}}) {
    answers_.push_back(TransportResponse{HttpResponse{status, std::move(headers)},
                                         std::make_shared<const QByteArray>(std::move(body))});
  }
  void answerWithoutBody(int status, HeaderFields headers = {}) {
    answers_.push_back(TransportResponse{HttpResponse{status, std::move(headers)}, nullptr});
  }
  void fail(QString why) { failure_ = std::move(why); }

  QCoro::Task<TransportResponse> send(HttpRequest request, std::optional<QByteArray> body,
                                      QUrl baseURL, QString operationId) override {
    sent.push_back({request, body, baseURL, operationId});
    if (failure_) throw std::runtime_error(failure_->toStdString());
    if (answers_.empty()) answer(500, "{}");  // undocumented for every operation
    TransportResponse next = answers_.front();
    answers_.pop_front();
    co_return next;
  }

  std::vector<Sent> sent;

 private:
  std::deque<TransportResponse> answers_;
  std::optional<QString> failure_;
};

}  // namespace orvixel::api::test
