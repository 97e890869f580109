/*
 * Records sound and lists inputs over libpulse. A device query opens a Connection, waits for the
 * server's answers and closes it again, while a PulseCapture keeps one for its whole life and
 * passes samples to the handler on the loop's thread. Waiting follows one pattern: the caller
 * holds the loop's lock and waits, a callback signals, and the caller checks the state again.
 * open() must succeed before anything else is asked of a Connection.
 */
#include "platform/audio/PulseAudioSystem.h"

#include "platform/core/ProcessWide.h"

#include <pulse/pulseaudio.h>

#include <chrono>

namespace orvixel {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kConnectSeconds = 3;

struct LoopDeleter {
  // Stopping waits for the loop's thread to end, so it must not happen in a callback or with the
  // lock held. After ~Connection has stopped the loop, this second stop does nothing.
  void operator()(pa_threaded_mainloop* m) const noexcept {
    pa_threaded_mainloop_stop(m);
    pa_threaded_mainloop_free(m);
  }
};
struct ContextDeleter {
  void operator()(pa_context* c) const noexcept {
    pa_context_disconnect(c);
    pa_context_unref(c);
  }
};
struct StreamDeleter {
  void operator()(pa_stream* s) const noexcept {
    pa_stream_disconnect(s);
    pa_stream_unref(s);
  }
};
struct OperationDeleter {
  void operator()(pa_operation* o) const noexcept { pa_operation_unref(o); }
};

// One connection to the server with its own thread. Everything that touches the context runs
// with the loop locked (Lock) or on the loop's thread (callbacks).
class Connection {
 public:
  struct Lock {
    explicit Lock(pa_threaded_mainloop* m) : m(m) { pa_threaded_mainloop_lock(m); }
    ~Lock() { pa_threaded_mainloop_unlock(m); }
    pa_threaded_mainloop* m;
  };

  // False when there is no server (or it does not answer in time).
  bool open() {
    loop_.reset(pa_threaded_mainloop_new());
    if (!loop_) return false;
    pa_threaded_mainloop* m = loop_.get();
    context_.reset(pa_context_new(pa_threaded_mainloop_get_api(m), "Orvixel"));
    if (!context_) return false;
    // Set before the loop's thread starts, so no lock is needed yet. Its signals wake the wait in
    // await() as well as the one in open().
    pa_context_set_state_callback(
        context_.get(),
        [](pa_context*, void* m) {
          pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(m), 0);
        },
        m);
    if (pa_context_connect(context_.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
      return false;
    if (pa_threaded_mainloop_start(m) < 0) return false;
    Lock lock(m);
    const auto deadline = Clock::now() + std::chrono::seconds(kConnectSeconds);
    for (;;) {
      const pa_context_state_t state = pa_context_get_state(context_.get());
      if (state == PA_CONTEXT_READY) return true;
      if (!PA_CONTEXT_IS_GOOD(state) || Clock::now() > deadline) return false;
      // Waiting gives up the lock until a signal comes, which lets the loop's thread run the
      // callbacks.
      pa_threaded_mainloop_wait(m);
    }
  }

  // Waits (loop locked) until `operation` is done.
  void await(pa_operation* operation) {
    // A request that could not be made is null and ends the wait at once; a cancelled operation
    // ends it just as a finished one does.
    std::unique_ptr<pa_operation, OperationDeleter> op(operation);
    while (op && pa_operation_get_state(op.get()) == PA_OPERATION_RUNNING)
      pa_threaded_mainloop_wait(loop_.get());
  }

  pa_threaded_mainloop* loop() const { return loop_.get(); }
  pa_context* context() const { return context_.get(); }

  ~Connection() {
    if (loop_) {
      // Streams and the context go with the loop stopped, so no callback runs meanwhile.
      pa_threaded_mainloop_stop(loop_.get());
      // Left to member order, stream_ would be destroyed last, after the context and the loop it
      // depends on.
      stream_.reset();
      context_.reset();
    }
  }

  std::unique_ptr<pa_stream, StreamDeleter> stream_;

 private:
  std::unique_ptr<pa_threaded_mainloop, LoopDeleter> loop_;
  std::unique_ptr<pa_context, ContextDeleter> context_;
};

struct Sources {
  QList<AudioDevice> inputs;
  QString defaultSource;
  // Callbacks get only a pointer to this struct, so it carries the loop they must signal.
  pa_threaded_mainloop* loop = nullptr;
};

// The callbacks fill the local `sources` through a pointer, so both requests must be awaited
// before it is returned.
Sources listSources(Connection& connection) {
  Sources sources;
  sources.loop = connection.loop();
  Connection::Lock lock(connection.loop());
  connection.await(pa_context_get_source_info_list(
      connection.context(),
      [](pa_context*, const pa_source_info* info, int eol, void* data) {
        auto* s = static_cast<Sources*>(data);
        // The list ends with one extra call where eol is nonzero (negative on an error); only that
        // call wakes the waiter.
        if (eol) {
          pa_threaded_mainloop_signal(s->loop, 0);
          return;
        }
        if (info->monitor_of_sink != PA_INVALID_INDEX) return;
        s->inputs << AudioDevice{
            QString::fromUtf8(info->name),
            QString::fromUtf8(info->description ? info->description : info->name)};
      },
      &sources));
  connection.await(pa_context_get_server_info(
      connection.context(),
      [](pa_context*, const pa_server_info* info, void* data) {
        auto* s = static_cast<Sources*>(data);
        if (info && info->default_source_name)
          s->defaultSource = QString::fromUtf8(info->default_source_name);
        // Signalled even when no info came, since the waiter needs a wake to see the end;
        // defaultSource then stays empty.
        pa_threaded_mainloop_signal(s->loop, 0);
      },
      &sources));
  return sources;
}

// handler_ is declared before connection_, so the connection goes first and ends the loop's thread
// while the handler still exists. The handler runs on that thread and must not destroy the capture
// itself.
class PulseCapture : public AudioCapture {
 public:
  explicit PulseCapture(AudioSystem::Handler handler) : handler_(std::move(handler)) {}

  bool start(const QByteArray& device) {
    if (!connection_.open()) return false;
    // Keeps the loop's thread from calling read() until the stream is set up.
    Connection::Lock lock(connection_.loop());
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, AudioSystem::kSampleRate,
                              uint8_t(AudioSystem::kChannels)};
    connection_.stream_.reset(pa_stream_new(connection_.context(), "Recording", &spec, nullptr));
    pa_stream* s = connection_.stream_.get();
    if (!s) return false;
    pa_stream_set_read_callback(
        s, [](pa_stream* s, size_t, void* self) { static_cast<PulseCapture*>(self)->read(s); },
        this);
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    // 20000 µs at 48 kHz is 960 frames of 8 bytes, so 7680 bytes.
    attr.fragsize = uint32_t(pa_usec_to_bytes(20000, &spec));  // pieces of about 20 ms
    // The first flag has the server fit the source's latency to fragsize; the timing flags keep up
    // the figures that read() asks for.
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE |
                                         PA_STREAM_INTERPOLATE_TIMING);
    // A null name means the server's default source. Success here only says the request went out;
    // the stream becomes ready later.
    return pa_stream_connect_record(s, device.isEmpty() ? nullptr : device.constData(), &attr,
                                    flags) == 0;
  }

 private:
  void read(pa_stream* s) {
    const void* data = nullptr;
    size_t bytes = 0;
    while (pa_stream_readable_size(s) > 0) {
      if (pa_stream_peek(s, &data, &bytes) < 0) return;
      if (bytes == 0) return;
      const int frames = int(bytes / (sizeof(float) * AudioSystem::kChannels));
      // The piece's last sample is what the source is hearing now, less the latency it reports.
      pa_usec_t latency = 0;
      int negative = 0;
      // Until timing data has arrived the call fails, and the piece is timed as if heard without
      // delay.
      if (pa_stream_get_latency(s, &latency, &negative) < 0 || negative) latency = 0;
      const int64_t now =
          std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
              .count();
      const int64_t duration = int64_t(frames) * 1'000'000'000 / AudioSystem::kSampleRate;
      // Latency is in microseconds: 960 frames last 20,000,000 ns, and a latency of 5000 adds
      // 5,000,000 ns, so the piece starts 25 ms before now.
      const int64_t start = now - int64_t(latency) * 1000 - duration;
      // Null data with a byte count is a hole in the recording: the handler is skipped, but the
      // hole must still be dropped to reach the next piece.
      if (data && frames > 0 && handler_) handler_(static_cast<const float*>(data), frames, start);
      pa_stream_drop(s);
    }
  }

  AudioSystem::Handler handler_;
  Connection connection_;
};

}  // namespace

QList<AudioDevice> PulseAudioSystem::microphones() {
  Connection connection;
  if (!connection.open()) return {};
  return listSources(connection).inputs;
}

std::optional<QString> PulseAudioSystem::defaultMicrophone() {
  Connection connection;
  if (!connection.open()) return std::nullopt;
  const Sources sources = listSources(connection);
  for (const AudioDevice& d : sources.inputs)
    if (d.id == sources.defaultSource) return d.id;
  // The server's default may be an output's monitor, which listSources() leaves out; then no input
  // matches and the first one stands in.
  if (!sources.inputs.isEmpty()) return sources.inputs.first().id;
  return std::nullopt;
}

std::unique_ptr<AudioCapture> PulseAudioSystem::captureSystemAudio(Handler handler) {
  auto capture = std::make_unique<PulseCapture>(std::move(handler));
  if (!capture->start(QByteArrayLiteral("@DEFAULT_MONITOR@"))) return nullptr;
  return capture;
}

std::unique_ptr<AudioCapture> PulseAudioSystem::captureMicrophone(const QString& id,
                                                                  Handler handler) {
  QByteArray device;
  {
    // The block closes the query's connection before the capture opens its own.
    Connection connection;
    if (!connection.open()) return nullptr;
    const Sources sources = listSources(connection);
    if (sources.inputs.isEmpty()) return nullptr;
    for (const AudioDevice& d : sources.inputs)
      if (d.id == id) device = id.toUtf8();
    // An unknown or empty identifier records the default input.
  }
  auto capture = std::make_unique<PulseCapture>(std::move(handler));
  if (!capture->start(device)) return nullptr;
  return capture;
}

namespace {
ProcessWide<AudioSystem>& slot() {
  static ProcessWide<AudioSystem> instance;
  return instance;
}
}  // namespace

AudioSystem& audioSystem() {
  return slot().get([] { return std::make_unique<PulseAudioSystem>(); });
}

std::unique_ptr<AudioSystem> setAudioSystem(std::unique_ptr<AudioSystem> system) {
  return slot().exchange(std::move(system));
}

}  // namespace orvixel
