/*
 * Records fatal signals and reported errors and posts them to an endpoint. Log lines flow through
 * a sink into a fixed ring of breadcrumbs; a fatal signal dumps that ring and the stack into a
 * pending file, which a later start() parses back into an event and sends. A reported message
 * skips the file and goes straight to send(). The ring and the file's path are plain globals
 * because the signal handler reads them, while options, session and counters live in one Reporter.
 * start() must fill in the path before it installs the handlers.
 */
#include "platform/crash/CrashReporter.h"

#include "platform/http/HttpSession.h"
#include "platform/log/Loggers.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimeZone>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace orvixel {
namespace {

// ---- What the signal handler reads: fixed memory, written before any crash. ----

constexpr int kCrumbCount = 64;
constexpr int kCrumbLength = 240;
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// A writer sets sequence to 0, changes the text, then stores index + 1, so a reader that finds
// another number knows the slot is empty, being rewritten or already reused for a later line.
struct CrumbSlot {
  std::atomic<uint64_t> sequence{0};  // index + 1 of the line held, 0 while empty or rewriting
  char text[kCrumbLength];            // "<ms since epoch>\t<category>\t<message>", no newline
};

CrumbSlot gCrumbs[kCrumbCount];
std::atomic<uint64_t> gNextCrumb{0};
char gPendingPath[PATH_MAX];
struct sigaction gPrevious[NSIG];
std::atomic<bool> gHandlersInstalled{false};
alignas(16) char gAltStack[64 * 1024];

// write() may take only part of the data, so the loop goes on from where it stopped. An error ends
// it quietly, as the handler has nobody to report to.
void writeAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n <= 0) return;
    data += n;
    length -= size_t(n);
  }
}

void writeText(int fd, const char* text) {
  writeAll(fd, text, strlen(text));
}

// Formats by hand because printf is not async-signal-safe. Digits fill the buffer from its end:
// 139 stores 9, 3, 1 and writes "139". The do-while makes 0 come out as "0", and negating as
// unsigned keeps the smallest long long from overflowing.
void writeNumber(int fd, long long value) {
  char digits[24];
  int at = sizeof digits;
  const bool negative = value < 0;
  unsigned long long rest = negative ? 0ULL - static_cast<unsigned long long>(value) : value;
  do {
    digits[--at] = char('0' + rest % 10);
    rest /= 10;
  } while (rest && at > 1);
  if (negative) digits[--at] = '-';
  writeAll(fd, digits + at, sizeof digits - at);
}

// Only async-signal-safe calls from here on: open, write, close, backtrace (primed at start),
// sigaction, raise.
void onFatalSignal(int signal, siginfo_t*, void*) {
  const int fd = ::open(gPendingPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) {
    writeText(fd, "orvixel-crash 1\nsignal ");
    writeNumber(fd, signal);
    writeText(fd, "\ntime ");
    writeNumber(fd, static_cast<long long>(::time(nullptr)));
    writeText(fd, "\n");
    const uint64_t end = gNextCrumb.load();
    // Walks at most the last 64 indexes, oldest first. With end at 70 it goes from 6 to 69, and
    // index 69 sits in slot 5 with sequence 70.
    for (uint64_t i = end > kCrumbCount ? end - kCrumbCount : 0; i < end; ++i) {
      const CrumbSlot& slot = gCrumbs[i % kCrumbCount];
      if (slot.sequence.load() != i + 1) continue;
      writeText(fd, "crumb ");
      writeAll(fd, slot.text, strnlen(slot.text, kCrumbLength));
      writeText(fd, "\n");
    }
    // Must stay the last section: readPendingFile takes every non-empty line after it as a frame.
    writeText(fd, "stack\n");
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, fd);
    ::close(fd);
  }
  // Die the way the signal would have killed us.
  struct sigaction standard {};
  // The default action is set, not the one saved in gPrevious. The signal is blocked while its
  // handler runs, so the raise below stays pending and ends the process once the handler returns.
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  ::sigaction(signal, &standard, nullptr);
  ::raise(signal);
}

void installHandlers() {
  // A second install would save our own handler into gPrevious, and removeHandlers would then put
  // that back instead of the earlier one.
  if (gHandlersInstalled.exchange(true)) return;
  void* prime[4];
  ::backtrace(prime, 4);  // loads the unwinder now, not inside the handler
  stack_t stack{};
  // After a stack overflow the normal stack has no room left, so the handler gets its own.
  // sigaltstack applies to the calling thread alone.
  stack.ss_sp = gAltStack;
  stack.ss_size = sizeof gAltStack;
  ::sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_sigaction = onFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int signal : kFatalSignals) ::sigaction(signal, &action, &gPrevious[signal]);
}

void removeHandlers() {
  if (!gHandlersInstalled.exchange(false)) return;
  for (int signal : kFatalSignals) ::sigaction(signal, &gPrevious[signal], nullptr);
}

// ---- The reporter's state on the main thread. ----

const Logger& crashLog() {
  static const Logger logger(kLogSubsystem, QStringLiteral("crash"));
  return logger;
}

struct Reporter {
  bool running = false;
  CrashReporterOptions options;
  // Shared with the sends in flight, which finish on it after a close.
  std::shared_ptr<http::HttpSession> network;
  LogSink previousSink;
  int inFlight = 0;
};

// Allocated once and never deleted, so a send that ends late, after close() or during exit, still
// finds its state.
Reporter& reporter() {
  static Reporter* instance = new Reporter;
  return *instance;
}

bool allowedEndpoint(const CrashReporterOptions& options) {
  const QUrl& url = options.endpoint;
  if (!url.isValid() || url.host().isEmpty()) return false;
  return url.scheme() == QLatin1String("https") ||
         (options.allowLoopbackHttp && url.scheme() == QLatin1String("http") &&
          http::isLoopbackHost(url.host()));
}

QString defaultStoreDir() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
         QStringLiteral("/Orvixel/Crashes");
}

// A ring line as addBreadcrumb writes it: "<ms since epoch>\t<category>\t<message>".
std::optional<CrashBreadcrumb> parseCrumb(const QString& text) {
  // The join below puts back tabs that belong to the message: "5\tnet\ta\tb" splits into four
  // parts and gives the message "a\tb".
  const QStringList parts = text.split('\t');
  if (parts.size() < 3) return std::nullopt;
  return CrashBreadcrumb{QDateTime::fromMSecsSinceEpoch(parts[0].toLongLong(), Qt::UTC), parts[1],
                         parts.mid(2).join('\t')};
}

std::vector<CrashBreadcrumb> currentBreadcrumbs() {
  std::vector<CrashBreadcrumb> out;
  const uint64_t end = gNextCrumb.load();
  for (uint64_t i = end > kCrumbCount ? end - kCrumbCount : 0; i < end; ++i) {
    const CrumbSlot& slot = gCrumbs[i % kCrumbCount];
    // Skips a slot that another thread is rewriting or has reused since end was read.
    if (slot.sequence.load() != i + 1) continue;
    if (auto crumb =
            parseCrumb(QString::fromUtf8(slot.text, int(strnlen(slot.text, kCrumbLength)))))
      out.push_back(std::move(*crumb));
  }
  return out;
}

// A frame as backtrace prints it, with the module's folders left out: they can name the user.
QString frameWithoutFolders(const QString& line) {
  // Cuts at the first "(" or space: "/opt/x/app(main+0x1f) [0x40]" becomes "app(main+0x1f)
  // [0x40]".
  const int end = line.indexOf(QRegularExpression(QStringLiteral("[( ]")));
  const QString module = end < 0 ? line : line.left(end);
  return QFileInfo(module).fileName() + (end < 0 ? QString() : line.mid(end));
}

QString signalName(int signal) {
  switch (signal) {
    case SIGSEGV:
      return QStringLiteral("SIGSEGV");
    case SIGBUS:
      return QStringLiteral("SIGBUS");
    case SIGILL:
      return QStringLiteral("SIGILL");
    case SIGFPE:
      return QStringLiteral("SIGFPE");
    case SIGABRT:
      return QStringLiteral("SIGABRT");
    default:
      return QStringLiteral("signal %1").arg(signal);
  }
}

// Takes the event by value because captureMessage does not wait: the coroutine can still be
// running after that caller has returned.
QCoro::Task<bool> send(CrashEvent event) {
  Reporter& r = reporter();
  event.environment = r.options.environment;
  event.release = r.options.release;
  // Runs after environment and release are set, so the hook sees them and may replace them.
  if (r.options.beforeSend) r.options.beforeSend(event);
  http::Request request(r.options.endpoint, "POST");
  request.headers = {{"Content-Type", "application/json"}};
  request.timeoutMs = 30'000;
  request.maxRedirects = 0;  // a redirect is not an acceptance
  request.body = QJsonDocument(event.toJson()).toJson(QJsonDocument::Compact);
  // A reference of its own keeps the session alive if close() resets r.network while the answer is
  // awaited.
  const std::shared_ptr<http::HttpSession> network = r.network;
  ++r.inFlight;
  int status = 0;
  try {
    status = (co_await network->send(std::move(request))).status;
  } catch (const http::TransferError&) {
    status = 0;  // no answer came
  }
  --r.inFlight;
  if (status < 200 || status >= 300) {
    crashLog().notice(QStringLiteral("crash report not accepted (%1)").arg(status));
    co_return false;
  }
  co_return true;
}

QCoro::Task<> sendPending(QStringList files) {
  for (const QString& path : files) {
    // close() may have run while the previous send was awaited; the remaining files then wait for
    // a later start.
    if (!reporter().running) co_return;
    const auto event = CrashReporter::readPendingFile(path);
    if (!event) {
      QFile::remove(path);  // unreadable: it would fail again at every start
      continue;
    }
    // The file goes only after a 2xx answer; otherwise it stays to be tried again.
    if (co_await send(*event)) QFile::remove(path);
  }
}

}  // namespace

bool CrashReporter::isRunning() {
  return reporter().running;
}

void CrashReporter::start(const std::function<void(CrashReporterOptions&)>& configure) {
  Reporter& r = reporter();
  if (r.running) return;
  CrashReporterOptions options;
  if (configure) configure(options);
  if (!allowedEndpoint(options)) {
    crashLog().notice(QStringLiteral("crash reports stay off: the endpoint is not an https URL"));
    return;
  }
  // Set after configure has run, so the caller cannot turn it on.
  options.sendDefaultPersonalData = false;
  if (options.storeDir.isEmpty()) options.storeDir = defaultStoreDir();
  QDir().mkpath(options.storeDir);
  QFile::setPermissions(options.storeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QByteArray path = QFile::encodeName(
      options.storeDir +
      QStringLiteral("/pending-%1.crash").arg(QCoreApplication::applicationPid()));
  if (path.size() >= PATH_MAX) return;
  memcpy(gPendingPath, path.constData(), path.size() + 1);

  // r.running is still false here, so pendingFiles() looks in the folder of gPendingPath; the path
  // must be copied first.
  const QStringList earlier = pendingFiles();
  r.options = std::move(options);
  r.network = std::make_shared<http::HttpSession>();
  r.running = true;
  // A log line becomes a breadcrumb, then goes on to the sink that was there before.
  r.previousSink = setLogSink([](const LogLine& line) {
    addBreadcrumb(line.category, line.message);
    if (reporter().previousSink) reporter().previousSink(line);
  });
  installHandlers();
  if (!earlier.isEmpty()) sendPending(earlier);
}

void CrashReporter::close() {
  Reporter& r = reporter();
  if (!r.running) return;
  removeHandlers();
  // The earlier sink goes back before the copy of it is cleared.
  setLogSink(r.previousSink);
  r.previousSink = {};
  r.running = false;
  r.network.reset();  // sends still in flight finish on their own reference
}

void CrashReporter::captureMessage(const QString& message) {
  if (!isRunning()) return;
  CrashEvent event = CrashEvent::make(QStringLiteral("error"));
  event.message = CrashMessage::fromFormatted(message);
  event.breadcrumbs = currentBreadcrumbs();
  send(std::move(event));
}

void CrashReporter::addBreadcrumb(const QString& category, const QString& message) {
  QByteArray text = QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + '\t' +
                    category.toUtf8() + '\t' + message.toUtf8();
  // The pending file is read line by line, so a newline would split the crumb. The cut below
  // leaves one byte for the terminator.
  text.replace('\n', ' ');
  text.truncate(kCrumbLength - 1);
  // fetch_add gives each caller its own index: index 64 lands in slot 0, over index 0, and is
  // marked 65.
  const uint64_t index = gNextCrumb.fetch_add(1);
  CrumbSlot& slot = gCrumbs[index % kCrumbCount];
  slot.sequence.store(0);
  memcpy(slot.text, text.constData(), text.size());
  slot.text[text.size()] = '\0';
  slot.sequence.store(index + 1);
}

QStringList CrashReporter::pendingFiles() {
  const QString dir = reporter().running ? reporter().options.storeDir : QString();
  const QString own = QFile::decodeName(gPendingPath);
  QStringList out;
  // While not running, the store is the folder of gPendingPath, which close() leaves in place.
  // Until a start has set that path, the list is empty.
  const QString base = dir.isEmpty() ? QFileInfo(own).absolutePath() : dir;
  if (base.isEmpty() || own.isEmpty()) return out;
  QDir folder(base);
  for (const QFileInfo& file : folder.entryInfoList({QStringLiteral("pending-*.crash")},
                                                    QDir::Files, QDir::Time | QDir::Reversed))
    if (file.absoluteFilePath() != QFileInfo(own).absoluteFilePath())
      out << file.absoluteFilePath();
  return out;
}

std::optional<CrashEvent> CrashReporter::readPendingFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
  if (lines.value(0) != QLatin1String("orvixel-crash 1")) return std::nullopt;
  CrashEvent event = CrashEvent::make(QStringLiteral("fatal"));
  CrashException exception;
  bool inStack = false;
  for (const QString& line : lines.mid(1)) {
    if (line.isEmpty()) continue;
    if (inStack) {
      exception.frames << frameWithoutFolders(line);
    } else if (line.startsWith(QLatin1String("signal "))) {
      const int signal = line.mid(7).toInt();
      exception.type = signalName(signal);
      exception.value = QString::fromLocal8Bit(strsignal(signal));
    } else if (line.startsWith(QLatin1String("time "))) {
      // Replaces the time from make(), which is the moment of reading and not of the crash.
      event.time = QDateTime::fromSecsSinceEpoch(line.mid(5).toLongLong(), Qt::UTC);
    } else if (line.startsWith(QLatin1String("crumb "))) {
      if (auto crumb = parseCrumb(line.mid(6))) event.breadcrumbs.push_back(std::move(*crumb));
    } else if (line == QLatin1String("stack")) {
      inStack = true;
    }
  }
  // Without a signal line there is no crash to report; sendPending deletes such a file.
  if (exception.type.isEmpty()) return std::nullopt;
  event.exceptions.push_back(std::move(exception));
  return event;
}

int CrashReporter::sendsInFlight() {
  return reporter().inFlight;
}

}  // namespace orvixel
