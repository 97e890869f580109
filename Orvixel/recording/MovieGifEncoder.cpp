#include "Orvixel/recording/MovieGifEncoder.h"

#include "Orvixel/recording/GifEncoding.h"

#include "platform/core/Tasks.h"

namespace orvixel {
namespace {

QCoro::Task<> encodeInBackground(QString source, QString destination, int fps, int width,
                                 double maxSeconds, bool optimize) {
  auto work = [source, destination, fps, width, maxSeconds, optimize] {
    orvixel::encodeGIF(source, destination, fps, width, maxSeconds, optimize);
  };
  co_await runInBackground(std::move(work));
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
