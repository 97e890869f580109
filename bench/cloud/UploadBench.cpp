// A 200 MB capture uploaded to a loopback server, in one PUT and in 8 MB parts, beside
// `curl -T` of the same file to the same server in the same run. The server answers the API
// calls the upload needs and throws the stored bytes away. Counters: MB/s of each, the ratio
// against curl, and how far the resident memory grew while uploading.
//
// Run: QT_QPA_PLATFORM=offscreen build/bench/cloud/upload_bench

#include "Orvixel/cloud/Uploader.h"
#include "Orvixel/library/Library.h"
#include "OrvixelAPI/TokenStore.h"
#include "platform/defaults/Defaults.h"
#include "platform/defaults/MemoryDefaults.h"
#include "platform/keychain/MemorySecretStore.h"
#include "platform/keychain/SecretStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

namespace orvixel {
namespace {

constexpr qint64 kFileBytes = 200LL * 1024 * 1024;
constexpr qint64 kPartBytes = 8LL * 1024 * 1024;

// Picks the resident size out of the process status: a line such as "VmRSS:   51200 kB" loses its
// six-character label and yields 51200. Without such a line the result is 0. The loopback server
// runs in this process, so its buffers count too.
qint64 residentKB() {
  QFile status("/proc/self/status");
  status.open(QIODevice::ReadOnly);
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toLongLong();
  return 0;
}

// Just enough of the service for an upload: create, part URLs, storage PUTs, complete.
class SinkServer : public QTcpServer {
 public:
  bool multipart = false;

 protected:
  void incomingConnection(qintptr fd) override {
    auto* socket = new QTcpSocket(this);
    socket->setSocketDescriptor(fd);
    // The lambdas capture by copy, so the parse state lives on the heap, one pair per connection,
    // and survives from one readyRead to the next. A remaining count of -1 means the headers are
    // still being read; the disconnect handler frees both.
    auto* head = new QByteArray;
    auto* remaining = new qint64(-1);
    connect(socket, &QTcpSocket::readyRead, socket, [=] {
      while (socket->bytesAvailable() > 0) {
        if (*remaining < 0) {
          head->append(socket->readAll());
          const qsizetype end = head->indexOf("\r\n\r\n");
          if (end < 0) return;
          const QByteArray headers = head->left(end);
          // Body bytes may arrive with the headers. With a Content-Length of 100 and 30 bytes
          // already here, 70 remain; a request without a body leaves 0 and is answered at once.
          QByteArray rest = head->mid(end + 4);
          qint64 length = 0;
          for (const QByteArray& line : headers.split('\n'))
            if (line.toLower().startsWith("content-length:"))
              length = line.mid(15).trimmed().toLongLong();
          requestLine_ = headers.left(headers.indexOf("\r\n"));
          *remaining = length - rest.size();
          body_ = requestLine_.startsWith("PUT") ? QByteArray() : rest;
          head->clear();
        } else {
          // Reads at most 1 MiB and never past the end of the body, so a large PUT is drained in
          // small pieces.
          const QByteArray chunk = socket->read(std::min<qint64>(*remaining, 1 << 20));
          if (!requestLine_.startsWith("PUT")) body_ += chunk;
          *remaining -= chunk.size();
        }
        if (*remaining <= 0) {
          *remaining = -1;
          socket->write(answer());
          socket->flush();
        }
      }
    });
    connect(socket, &QTcpSocket::disconnected, socket, [=] {
      delete head;
      delete remaining;
      socket->deleteLater();
    });
  }

 private:
  QByteArray reply(int status, const QByteArray& json, const QByteArray& extra = {}) {
    return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\n" +
           extra + "Content-Length: " + QByteArray::number(json.size()) + "\r\n\r\n" + json;
  }
  QByteArray answer() {
    const QByteArray base = "http://127.0.0.1:" + QByteArray::number(serverPort());
    const QList<QByteArray> parts = requestLine_.split(' ');
    const QByteArray path = parts.value(1);
    if (requestLine_.startsWith("PUT")) return reply(200, "", "ETag: \"e\"\r\n");
    if (path == "/v1/uploads") {
      const qint64 size = QJsonDocument::fromJson(body_)["sizeBytes"].toInteger();
      if (!multipart)
        return reply(201, R"({"id":"u","slug":"s","uploadUrl":")" + base + R"(/put"})");
      // Rounds up so that a short last part counts: 200 MiB in 8 MiB parts gives 25, and one byte
      // more would give 26.
      const qint64 count = (size + kPartBytes - 1) / kPartBytes;
      return reply(201, R"({"id":"u","slug":"s","multipart":{"uploadId":"m","partSize":)" +
                            QByteArray::number(kPartBytes) + R"(,"partCount":)" +
                            QByteArray::number(count) + "}}");
    }
    if (path.endsWith("/parts")) {
      QJsonObject urls;
      for (const auto& n : QJsonDocument::fromJson(body_)["partNumbers"].toArray())
        urls.insert(QString::number(n.toInteger()),
                    QString::fromLatin1(base + "/put/") + QString::number(n.toInteger()));
      return reply(200, QJsonDocument(QJsonObject{{"urls", urls}, {"expiresAt", "x"}})
                            .toJson(QJsonDocument::Compact));
    }
    if (path.endsWith("/complete")) return reply(200, R"({"url":"https://example.com/s/s"})");
    return reply(404, R"({"error":"x"})");
  }
  QByteArray requestLine_;
  QByteArray body_;
};

struct Fixture {
  Fixture() {
    setSecretStore(std::make_unique<MemorySecretStore>());
    setDefaults(std::make_unique<MemoryDefaults>());
    api::TokenStore::save("bench");
    file = dir.filePath("capture.png");
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    QByteArray block(1 << 20, 'x');
    for (qint64 i = 0; i < kFileBytes / block.size(); ++i) out.write(block);
    out.close();
    library = std::make_unique<Library>(dir.path(), true);
    // The server gets its own thread so that it can take bytes while the benchmark thread works.
    // Listening starts on that thread, where the sockets are then created, and the blocking call
    // makes the port known before base() is used.
    server.moveToThread(&thread);
    thread.start();
    QMetaObject::invokeMethod(
        &server, [this] { server.listen(QHostAddress::LocalHost, 0); },
        Qt::BlockingQueuedConnection);
  }
  ~Fixture() {
    // Closing needs the server thread's event loop, so it comes before quit().
    QMetaObject::invokeMethod(
        &server, [this] { server.close(); }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
  }
  QUrl base() const { return QUrl("http://127.0.0.1:" + QString::number(server.serverPort())); }

  QTemporaryDir dir;
  QString file;
  std::unique_ptr<Library> library;
  SinkServer server;
  QThread thread;
};

Fixture& fixture() {
  // Built on first use, after main has made the application object, and kept for the whole run, so
  // both benchmarks share one file, library and server.
  static Fixture* f = new Fixture;
  return *f;
}

// Times the whole curl process, its start included, since execute() returns only when it exits. It
// sends one PUT even beside the multipart upload.
double curlSeconds(Fixture& f) {
  QElapsedTimer timer;
  timer.start();
  // No "Expect: 100-continue": its wait for the server would count against curl.
  QProcess::execute("curl", {"-s", "-o", "/dev/null", "-H", "Expect:", "-T", f.file,
                             f.base().toString() + "/put"});
  return timer.elapsed() / 1000.0;
}

void runUpload(benchmark::State& state, bool multipart) {
  Fixture& f = fixture();
  f.server.multipart = multipart;
  Uploader::Hooks hooks;
  hooks.apiURL = [&f] { return f.base(); };
  Uploader uploader(f.library->store(), hooks);
  double ours = 0, peer = 0;
  qint64 growthKB = 0;
  for (auto _ : state) {
    CaptureRecord record;
    record.fileName = "capture.png";
    record.sizeBytes = kFileBytes;
    record.kind = "image";
    record.createdAt = QDateTime::currentDateTimeUtc();
    // Static, because both benchmarks insert into the same library and an id must not repeat from
    // one to the other.
    static int uploads = 0;
    record.id = QString::number(++uploads);
    f.library->store().insertRecord(record);
    const qint64 before = residentKB();
    qint64 peak = before;
    // The timer fires only while the loop below processes events, so a peak that falls between two
    // samples goes unseen.
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { peak = std::max(peak, residentKB()); });
    sampler.start(20);
    QElapsedTimer timer;
    timer.start();
    bool done = false;
    // The lambda captures nothing, since its closure object is gone after this statement while the
    // coroutine may still be suspended. File and record are copied into the coroutine; the
    // uploader and the flag are references, valid because the loop below waits.
    [](Uploader& u, QString file, CaptureRecord r, bool& finished) -> QCoro::Task<> {
      try {
        co_await u.upload(file, r, std::nullopt, std::nullopt, [](double) {});
      } catch (const std::exception& e) {
        qWarning("upload failed: %s", e.what());
      }
      // Reached after a caught exception too, otherwise the loop below would not end.
      finished = true;
    }(uploader, f.file, record, done);
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ours += timer.elapsed() / 1000.0;
    sampler.stop();
    growthKB = std::max(growthKB, peak - before);
    // curl runs inside the measured loop, so the framework's own time covers both transfers; the
    // counters keep them apart.
    peer += curlSeconds(f);
  }
  // Three iterations make 600 MB; with 1.5 s for ours and 1.2 s for curl that is 400 and 500 MB/s
  // and a ratio of 0.8. A ratio above 1 means faster than curl.
  const double mb = double(kFileBytes) / (1024 * 1024) * double(state.iterations());
  state.counters["ours_MBps"] = mb / ours;
  state.counters["curl_MBps"] = mb / peer;
  state.counters["ratio_vs_curl"] = peer / ours;
  state.counters["rss_growth_MB"] = double(growthKB) / 1024;
}

void BM_SinglePut(benchmark::State& state) {
  runUpload(state, false);
}
void BM_Multipart(benchmark::State& state) {
  runUpload(state, true);
}
BENCHMARK(BM_SinglePut)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Multipart)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orvixel

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
