#include "Orvixel/recording/MovieGifEncoder.h"

#include "Orvixel/recording/GifEncoding.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace orvixel {
namespace {

QCoro::Task<> encodeInBackground(QString source, QString destination, int fps, int width,
                                 double maxSeconds, bool optimize) {
  std::exception_ptr failure = co_await QtConcurrent::run([=]() -> std::exception_ptr {
    try {
      orvixel::encodeGIF(source, destination, fps, width, maxSeconds, optimize);
      return nullptr;
    } catch (...) {
      return std::current_exception();
    }
  });
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

QCoro::Task<> MovieGifEncoder::encodeGIF(QString source, QString destination, int fps, int width,
                                         double maxSeconds, bool optimize) {
  // A plain function hands its arguments to the coroutine, so temporaries in the caller's
  // co_await expression are never owned by the coroutine frame.
  return encodeInBackground(std::move(source), std::move(destination), fps, width, maxSeconds,
                            optimize);
}

std::unique_ptr<GifEncoder> makeMovieGifEncoder() {
  return std::make_unique<MovieGifEncoder>();
}

}  // namespace orvixel
