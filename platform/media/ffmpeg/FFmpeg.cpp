/*
 * Creates FFmpeg objects already wrapped in their owners and turns negative return codes into
 * MediaErrors. The open functions wrap each raw pointer before the next call that can fail, so a
 * throw from check() frees what was built so far. Opening an input or output first lowers the
 * library's log level, once per process.
 */
#include "platform/media/ffmpeg/FFmpeg.h"

#include <QFile>

namespace orvixel::ff {
namespace {

// FFmpeg reports every encoder's statistics on stderr by default; only errors are ours to show.
void quietLibrary() {
  static const bool once = [] {
    av_log_set_level(AV_LOG_ERROR);
    return true;
  }();
  (void)once;
}

}  // namespace

void OutputDeleter::operator()(AVFormatContext* c) const noexcept {
  if (!c) return;
  // avformat_free_context() does not close the file handle, so it is closed first, unless the
  // format manages its own output.
  if (c->pb && !(c->oformat->flags & AVFMT_NOFILE)) avio_closep(&c->pb);
  avformat_free_context(c);
}

Frame makeFrame() {
  Frame f(av_frame_alloc());
  if (!f) throw MediaError(MediaError::Kind::other, QStringLiteral("Out of memory."));
  return f;
}

Packet makePacket() {
  Packet p(av_packet_alloc());
  if (!p) throw MediaError(MediaError::Kind::other, QStringLiteral("Out of memory."));
  return p;
}

QString errorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return QString::fromUtf8(text);
}

// Zero and positive codes pass through, as some calls return counts or indexes. A failed "header"
// step with fileWriteUnknown reads like "The file couldn't be saved. (header: Permission denied)".
int check(int code, MediaError::Kind kind, const char* what) {
  if (code >= 0) return code;
  throw MediaError(kind,
                   QStringLiteral("%1 (%2: %3)")
                       .arg(MediaError::describe(kind), QLatin1String(what), errorText(code)));
}

Input openInput(const QString& path) {
  quietLibrary();
  if (!QFile::exists(path)) throw MediaError(MediaError::Kind::fileReadUnknown);
  AVFormatContext* raw = nullptr;
  const QByteArray name = QFile::encodeName(path);
  // On failure avformat_open_input() frees the context itself, so `raw` needs no owner until the
  // call has succeeded.
  check(avformat_open_input(&raw, name.constData(), nullptr, nullptr),
        MediaError::Kind::fileReadCorruptFile, "open");
  Input input(raw);
  check(avformat_find_stream_info(input.get(), nullptr), MediaError::Kind::fileReadCorruptFile,
        "stream information");
  return input;
}

Output openOutput(const QString& path, const char* format) {
  quietLibrary();
  AVFormatContext* raw = nullptr;
  const QByteArray name = QFile::encodeName(path);
  check(avformat_alloc_output_context2(&raw, nullptr, format, name.constData()),
        MediaError::Kind::fileWriteUnknown, "container");
  Output output(raw);
  check(avio_open(&output->pb, name.constData(), AVIO_FLAG_WRITE),
        MediaError::Kind::fileWriteUnknown, "file");
  return output;
}

Codec openDecoder(const AVStream* stream, int threads) {
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) throw MediaError(MediaError::Kind::fileReadCorruptFile);
  Codec ctx(avcodec_alloc_context3(codec));
  if (!ctx) throw MediaError(MediaError::Kind::other, QStringLiteral("Out of memory."));
  // The parameters carry the codec's setup data from the container; they and the thread count must
  // be in place before avcodec_open2().
  check(avcodec_parameters_to_context(ctx.get(), stream->codecpar),
        MediaError::Kind::fileReadCorruptFile, "decoder parameters");
  ctx->pkt_timebase = stream->time_base;
  ctx->thread_count = threads;
  check(avcodec_open2(ctx.get(), codec, nullptr), MediaError::Kind::fileReadCorruptFile, "decoder");
  return ctx;
}

Frame allocVideoFrame(AVPixelFormat format, int width, int height) {
  Frame f = makeFrame();
  // av_frame_get_buffer() sizes the planes from format, width and height, so these come first.
  f->format = format;
  f->width = width;
  f->height = height;
  check(av_frame_get_buffer(f.get(), 0), MediaError::Kind::other, "frame");
  return f;
}

}  // namespace orvixel::ff
