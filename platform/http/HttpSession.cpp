/*
 * Runs HTTP requests as coroutines over libcurl, driven by the Qt event loop. For each hop, send
 * awaits once, which keeps a Transfer in its coroutine frame, gives its easy handle to CurlMulti
 * and suspends. Notifiers and a timer report events through act, libcurl fills the Transfer
 * through static callbacks, and collectFinished passes the result to finish. The coroutine wakes
 * on a later turn of the loop, where response yields an answer or throws. libcurl holds raw
 * pointers to both objects, so neither may move, and a Transfer must leave the multi handle before
 * its easy handle is freed.
 */
#include "platform/http/HttpSession.h"

#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <curl/curl.h>

#include <arpa/inet.h>

#include <coroutine>
#include <unordered_map>

namespace orvixel::http {
namespace {

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderSlist = std::unique_ptr<curl_slist, ListDeleter>;

// The static local runs the global set-up once, even when threads race to it, and keeps the
// outcome: after a failure every later call throws too.
void initializeCurl() {
  static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  if (!done) throw TransferError(QStringLiteral("the HTTP library could not be initialised"));
}

bool hasHeader(const HeaderList& headers, const QByteArray& name) {
  for (const auto& [key, value] : headers)
    if (key.compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

class Transfer;

// The multi handle and what drives it: a socket notifier per direction per socket libcurl
// watches, and one timer for libcurl's own timeouts.
class CurlMulti {
 public:
  CurlMulti();
  ~CurlMulti();

  void add(Transfer& transfer);
  void remove(Transfer& transfer);

 private:
  // One socket's notifiers. A null slot means libcurl has not asked for that direction yet; a
  // disabled one is kept for reuse.
  struct Watch {
    std::unique_ptr<QSocketNotifier> read;
    std::unique_ptr<QSocketNotifier> write;
  };

  static int onSocket(CURL*, curl_socket_t socket, int what, void* self, void*);
  static int onTimer(CURLM*, long timeoutMs, void* self);
  void watch(curl_socket_t socket, int what);
  void unwatch(curl_socket_t socket);
  void act(curl_socket_t socket, int flags);
  void collectFinished();

  CURLM* multi_;
  QTimer timer_;
  std::unordered_map<curl_socket_t, Watch> watches_;
};

// One request on the wire: the easy handle, what it sends, and what came back.
class Transfer {
 public:
  Transfer(CurlMulti& multi, const Request& request);
  ~Transfer();

  CURL* easy() const { return easy_.get(); }
  // Set by CurlMulti::add and cleared by CurlMulti::remove, so remove can be called again from the
  // destructor after a finish or a timeout has already detached the handle.
  bool inMulti = false;

  // Ends the transfer with libcurl's result; the waiting coroutine resumes on the next turn of
  // the event loop, never inside libcurl.
  void finish(CURLcode code);

  // Awaiting a finished transfer goes straight on. Otherwise the handle is stored for finish to
  // resume; there is room for one waiter, so a transfer is awaited from one place only.
  auto operator co_await() {
    struct Awaiter {
      Transfer& transfer;
      bool await_ready() const { return transfer.finished_; }
      void await_suspend(std::coroutine_handle<> waiter) { transfer.waiter_ = waiter; }
      void await_resume() const {}
    };
    return Awaiter{*this};
  }

  // The answer, or TransferError when none came.
  Response response(const QUrl& url) const;

 private:
  static size_t onHeader(char* data, size_t size, size_t count, void* self);
  static size_t onBody(char* data, size_t size, size_t count, void* self);
  static size_t onRead(char* data, size_t size, size_t count, void* self);
  static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t total, curl_off_t now);
  void setBody(const Request& request);
  void setHeaders(const Request& request);
  void onIdle();

  CurlMulti& multi_;
  EasyHandle easy_;
  HeaderSlist headerList_;
  // libcurl keeps a pointer to these bytes instead of copying them, so they have to live as long
  // as the transfer.
  QByteArray sentBody_;
  std::unique_ptr<QFile> bodyFile_;
  // Bytes of the file range not yet handed to libcurl; onRead counts it down to 0.
  qint64 fileLeft_ = 0;
  qint64 maxBodyBytes_;
  std::function<void(qint64, qint64)> uploadProgress_;
  // Last upload count seen. It starts at -1 so that a first count of 0 still differs and can be
  // reported.
  curl_off_t uploaded_ = -1;
  QTimer idle_;
  QObject context_;  // owns the queued resumption, so it is dropped with the transfer
  char errorText_[CURL_ERROR_SIZE] = {};

  HeaderList headers_;
  QByteArray body_;
  bool tooLarge_ = false;
  bool timedOut_ = false;
  bool finished_ = false;
  CURLcode code_ = CURLE_OK;
  std::coroutine_handle<> waiter_;
};

// ---- CurlMulti ----

CurlMulti::CurlMulti() : multi_(curl_multi_init()) {
  if (!multi_) throw TransferError(QStringLiteral("the HTTP library could not be initialised"));
  curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlMulti::onSocket);
  curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
  curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlMulti::onTimer);
  curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
  timer_.setSingleShot(true);
  // CURL_SOCKET_TIMEOUT tells libcurl that its own deadline has passed, with no socket involved.
  // This also starts new transfers, because adding a handle makes libcurl ask for a timeout.
  QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

CurlMulti::~CurlMulti() {
  // Transfers never outlive their session; what is left are idle kept-alive connections.
  curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, nullptr);
  // Both callbacks are detached before the cleanup, which closes connections and would otherwise
  // call back into an object being destroyed.
  curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, nullptr);
  curl_multi_cleanup(multi_);
}

// Only registers the handle; the traffic begins later, from the event loop. On failure inMulti
// stays false, so the Transfer's destructor does not try to remove a handle that was never added.
void CurlMulti::add(Transfer& transfer) {
  const CURLMcode code = curl_multi_add_handle(multi_, transfer.easy());
  if (code != CURLM_OK)
    throw TransferError(QStringLiteral("the request could not start: %1")
                            .arg(QString::fromUtf8(curl_multi_strerror(code))));
  transfer.inMulti = true;
}

void CurlMulti::remove(Transfer& transfer) {
  if (!transfer.inMulti) return;
  transfer.inMulti = false;
  curl_multi_remove_handle(multi_, transfer.easy());
}

int CurlMulti::onSocket(CURL*, curl_socket_t socket, int what, void* self, void*) {
  auto* multi = static_cast<CurlMulti*>(self);
  if (what == CURL_POLL_REMOVE)
    multi->unwatch(socket);
  else
    multi->watch(socket, what);
  return 0;
}

int CurlMulti::onTimer(CURLM*, long timeoutMs, void* self) {
  auto* multi = static_cast<CurlMulti*>(self);
  // libcurl must not be re-entered from its own callback: the timer calls it back.
  if (timeoutMs < 0)
    multi->timer_.stop();
  else
    multi->timer_.start(static_cast<int>(timeoutMs));
  return 0;
}

// Called whenever libcurl changes its interest in a socket. Going from CURL_POLL_IN to
// CURL_POLL_OUT, for instance, disables the existing read notifier and creates or enables the
// write one. Disabling matters because a socket that stays ready would keep waking the loop for
// nothing.
void CurlMulti::watch(curl_socket_t socket, int what) {
  Watch& w = watches_[socket];
  auto notifier = [&](std::unique_ptr<QSocketNotifier>& slot, QSocketNotifier::Type type, int flag,
                      bool wanted) {
    if (!slot && wanted) {
      slot = std::make_unique<QSocketNotifier>(socket, type);
      // The lambda copies the socket and flag and takes no reference to the Watch, whose map entry
      // may be erased while act is running.
      QObject::connect(slot.get(), &QSocketNotifier::activated,
                       [this, socket, flag] { act(socket, flag); });
    }
    if (slot) slot->setEnabled(wanted);
  };
  notifier(w.read, QSocketNotifier::Read, CURL_CSELECT_IN,
           what == CURL_POLL_IN || what == CURL_POLL_INOUT);
  notifier(w.write, QSocketNotifier::Write, CURL_CSELECT_OUT,
           what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
}

void CurlMulti::unwatch(curl_socket_t socket) {
  const auto it = watches_.find(socket);
  if (it == watches_.end()) return;
  // The notifier may be the one whose signal is running: it goes on the next turn.
  for (auto* slot : {&it->second.read, &it->second.write}) {
    if (!*slot) continue;
    (*slot)->setEnabled(false);
    // Ownership is released first, so that erasing the map entry below does not delete the
    // notifier at once.
    slot->release()->deleteLater();
  }
  watches_.erase(it);
}

void CurlMulti::act(curl_socket_t socket, int flags) {
  int running = 0;
  curl_multi_socket_action(multi_, socket, flags, &running);
  collectFinished();
}

// One socket event can complete several transfers, so the queue is read until it is empty.
void CurlMulti::collectFinished() {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    // The handle and result are copied out first, since the message is no longer valid once the
    // handle is removed from the multi handle.
    CURL* easy = message->easy_handle;
    const CURLcode code = message->data.result;
    Transfer* transfer = nullptr;
    // Gives back the Transfer pointer that its constructor stored with CURLOPT_PRIVATE.
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &transfer);
    remove(*transfer);
    transfer->finish(code);
  }
}

// ---- Transfer ----

Transfer::Transfer(CurlMulti& multi, const Request& request)
    : multi_(multi),
      easy_(curl_easy_init()),
      maxBodyBytes_(request.maxBodyBytes),
      uploadProgress_(request.uploadProgress) {
  // A throw from here on skips the destructor, but the members already built are still released,
  // and the handle has not joined the multi handle yet.
  if (!easy_) throw TransferError(QStringLiteral("the HTTP library could not be initialised"));
  CURL* e = easy_.get();
  const QByteArray url = request.url.toEncoded();
  curl_easy_setopt(e, CURLOPT_URL, url.constData());
  curl_easy_setopt(e, CURLOPT_PRIVATE, this);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorText_);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are left to HttpSession::send, which checks the origin and rewrites the method
  // before each hop.
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  // Limits the connection phase alone. The idle_ timer below uses the same figure but is restarted
  // by the header, body and read callbacks, so a long download that keeps delivering data does not
  // run out of time.
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeoutMs));
  // A request that may change something never rides on a kept-alive connection, the one case
  // in which libcurl would send it a second time.
  const bool safe = request.method == "GET" || request.method == "HEAD";
  curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, safe ? 0L : 1L);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
  // libcurl calls the progress function only when NOPROGRESS is switched off.
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
  setBody(request);
  setHeaders(request);

  idle_.setSingleShot(true);
  idle_.setInterval(request.timeoutMs);
  QObject::connect(&idle_, &QTimer::timeout, &context_, [this] { onIdle(); });
  idle_.start();
}

Transfer::~Transfer() {
  multi_.remove(*this);
}

void Transfer::setBody(const Request& request) {
  CURL* e = easy_.get();
  const QByteArray& method = request.method;
  // Without NOBODY libcurl would wait for a body that an answer to HEAD does not carry. Returning
  // here also means that no request body is set up.
  if (method == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    return;
  }
  // This replaces only the method word in the request line. The options below still decide how a
  // body is sent, and would otherwise imply PUT for an upload and POST for post fields.
  if (method != "GET") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.constData());
  if (request.bodyFile) {
    const auto& range = *request.bodyFile;
    bodyFile_ = std::make_unique<QFile>(range.path);
    // Seeking past the end of a file can succeed, so the range is compared with the size as well:
    // offset 100 and length 50 need at least 150 bytes.
    if (!bodyFile_->open(QIODevice::ReadOnly) || !bodyFile_->seek(range.offset) ||
        range.offset + range.length > bodyFile_->size())
      throw TransferError(QStringLiteral("the file to send could not be read"));
    fileLeft_ = range.length;
    curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(e, CURLOPT_READFUNCTION, &Transfer::onRead);
    curl_easy_setopt(e, CURLOPT_READDATA, this);
    curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(range.length));
    return;
  }
  // A method that carries a body sends an empty one rather than none, so its length is stated.
  if (request.body || method == "POST" || method == "PUT" || method == "PATCH") {
    sentBody_ = request.body.value_or(QByteArray());
    // The explicit size lets the body contain zero bytes; without it libcurl would measure the
    // data as a C string.
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(sentBody_.size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, sentBody_.constData());
  }
}

void Transfer::setHeaders(const Request& request) {
  curl_slist* list = nullptr;
  auto append = [&list](const QByteArray& line) {
    curl_slist* next = curl_slist_append(list, line.constData());
    if (!next) throw TransferError(QStringLiteral("the request headers could not be formed"));
    list = next;
  };
  try {
    // libcurl reads "Name:" as an order to drop that header, so one with an empty value is written
    // "Name;", which goes out as "Name:" with nothing after it.
    for (const auto& [name, value] : request.headers)
      append(value.isEmpty() ? name + ';' : name + ": " + value);
    // No header of libcurl's own choosing: no form type for a body, no wait for "100 Continue".
    if (!hasHeader(request.headers, "Content-Type")) append("Content-Type:");
    if (!hasHeader(request.headers, "Expect")) append("Expect:");
    if (!hasHeader(request.headers, "Accept")) append("Accept:");
  } catch (...) {
    // A failed append leaves the earlier nodes intact and still owned here, so they are freed
    // before the error travels on.
    curl_slist_free_all(list);
    throw;
  }
  // libcurl does not copy the list, so the member keeps it alive for the transfer.
  headerList_.reset(list);
  curl_easy_setopt(easy_.get(), CURLOPT_HTTPHEADER, list);
}

// Receives one header line per call, without a terminating zero. Trimming removes the line ending
// and any leading blank, so the test for a folded line looks at the raw first character. A line
// with no colon, or with one at its very start, is ignored.
size_t Transfer::onHeader(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
  t->idle_.start();
  if (line.startsWith("HTTP/")) {
    t->headers_.clear();  // an interim answer (100 Continue) is followed by the real one
  } else if (!line.isEmpty() && (data[0] == ' ' || data[0] == '\t') && !t->headers_.empty()) {
    t->headers_.back().second += ' ' + line;  // a folded continuation
  } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
    t->headers_.emplace_back(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
  }
  return size * count;
}

size_t Transfer::onBody(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  const qsizetype n = qsizetype(size * count);
  t->idle_.start();
  // The limit itself is allowed: with a limit of 10 and 8 bytes held, a chunk of 2 is kept and a
  // chunk of 3 ends the transfer without being stored.
  if (t->body_.size() + n > t->maxBodyBytes_) {
    t->tooLarge_ = true;
    return 0;  // libcurl ends the transfer with a write error
  }
  t->body_.append(data, n);
  return size * count;
}

// Hands over the next piece of the file range. With 100 bytes left and room for 64, successive
// calls give 64, then 36, then 0 for the end.
size_t Transfer::onRead(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  t->idle_.start();
  const qint64 want = std::min<qint64>(qint64(size * count), t->fileLeft_);
  if (want <= 0) return 0;
  const qint64 got = t->bodyFile_->read(data, want);
  // The full length has already been announced, so a file that shrank or cannot be read aborts the
  // transfer instead of ending the body early.
  if (got <= 0) return CURL_READFUNC_ABORT;
  t->fileLeft_ -= got;
  return size_t(got);
}

int Transfer::onProgress(void* self, curl_off_t, curl_off_t, curl_off_t total, curl_off_t now) {
  auto* t = static_cast<Transfer*>(self);
  // libcurl calls this often, even when nothing moved; only a changed count reaches the caller,
  // and only when the total is known.
  if (now == t->uploaded_) return 0;
  t->uploaded_ = now;
  if (t->uploadProgress_ && total > 0) t->uploadProgress_(now, total);
  return 0;
}

void Transfer::onIdle() {
  timedOut_ = true;
  // The handle is detached before finishing, so libcurl cannot deliver more data or a second
  // result for this transfer.
  multi_.remove(*this);
  finish(CURLE_OPERATION_TIMEDOUT);
}

void Transfer::finish(CURLcode code) {
  // The first result wins; a later call changes nothing and queues no second resumption.
  if (finished_) return;
  finished_ = true;
  code_ = code;
  idle_.stop();
  QTimer::singleShot(0, &context_, [this] {
    // The waiter is cleared before it resumes, because the resumed coroutine may destroy this
    // Transfer and no member may be touched afterwards.
    if (auto waiter = std::exchange(waiter_, {})) waiter.resume();
  });
}

namespace {
// Picks the failures reported as connectionLost, including an answer cut off partway
// (CURLE_PARTIAL_FILE). Other codes, such as a failed certificate check, are reported as other.
bool lostConnection(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return true;
    default:
      return false;
  }
}
}  // namespace

Response Transfer::response(const QUrl& url) const {
  // Checked first because libcurl reports the refused chunk as a mere write error, which would
  // hide the real cause. The timeout check also covers libcurl's own connection limit.
  if (tooLarge_) throw TransferError(QStringLiteral("the answer is larger than the client reads"));
  if (timedOut_ || code_ == CURLE_OPERATION_TIMEDOUT)
    throw TransferError(QStringLiteral("the request timed out"), TransferError::Reason::timedOut);
  if (code_ != CURLE_OK) {
    const QString detail = errorText_[0] ? QString::fromUtf8(errorText_)
                                         : QString::fromUtf8(curl_easy_strerror(code_));
    throw TransferError(QStringLiteral("the request got no answer: %1").arg(detail),
                        lostConnection(code_) ? TransferError::Reason::connectionLost
                                              : TransferError::Reason::other);
  }
  long status = 0;
  curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
  if (status == 0) throw TransferError(QStringLiteral("the request got no answer"));
  return Response{int(status), headers_, body_, url};
}

QByteArray Response::header(const QByteArray& name) const {
  QByteArray found;
  for (const auto& [key, value] : headers)
    if (key.compare(name, Qt::CaseInsensitive) == 0) found = value;
  return found;
}

// ---- HttpSession ----

HttpSession::HttpSession() {
  // Must come before the multi handle is created, which relies on the global set-up.
  initializeCurl();
  multi_ = std::make_unique<CurlMulti>();
}

// Defined here, where CurlMulti is a complete type, as the unique_ptr needs in order to delete it.
HttpSession::~HttpSession() = default;

// The Transfer lives in this coroutine's frame, so its address holds across the suspension, and
// destroying the frame early takes the handle out of libcurl. The request is held by reference and
// must outlive the call; send keeps it in its own frame.
QCoro::Task<Response> HttpSession::once(const Request& request) {
  Transfer transfer(*multi_, request);
  multi_->add(transfer);
  co_await transfer;
  co_return transfer.response(request.url);
}

QCoro::Task<Response> HttpSession::send(Request request) {
  for (int hop = 0;; ++hop) {
    Response answer = co_await once(request);
    // With maxRedirects at 10, hops 0 to 9 may be followed, so at most 11 requests go out, and a
    // further redirect is returned as the answer. A limit of 0 returns the first one.
    if (!isRedirect(answer.status) || hop >= request.maxRedirects) co_return answer;
    const QByteArray location = answer.header("Location");
    // Location may be relative: "c" against the path "/a/b" gives "/a/c".
    const QUrl next = request.url.resolved(QUrl::fromEncoded(location));
    if (location.isEmpty() || !next.isValid() || !sameOrigin(next, request.url)) co_return answer;
    // Only 301 and 302 can satisfy the second test, as isRedirect has ruled out lower codes. A PUT
    // answered with 302 therefore keeps its method and body, and a file range is opened again from
    // its offset on the next hop.
    if (answer.status == 303 || (answer.status <= 302 && request.method == "POST")) {
      request.method = "GET";
      request.body.reset();
      request.bodyFile.reset();
      // These headers described the body just dropped and would be wrong on a GET without one.
      std::erase_if(request.headers, [](const auto& h) {
        return h.first.compare("Content-Type", Qt::CaseInsensitive) == 0 ||
               h.first.compare("Content-Length", Qt::CaseInsensitive) == 0;
      });
    }
    request.url = next;
  }
}

// A missing port counts as the scheme's default, so an https address without a port matches one
// that names 443.
bool sameOrigin(const QUrl& a, const QUrl& b) {
  return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
         a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
         a.port(a.scheme() == QLatin1String("https") ? 443 : 80) ==
             b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

bool isLoopbackHost(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  // Characters outside Latin-1 become question marks, which the address parsers below reject.
  const QByteArray text = host.toLatin1();
  in_addr v4{};
  if (inet_pton(AF_INET, text.constData(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  // An IPv6 host may carry its zone ("::1%lo"); the address is what comes before it.
  const qsizetype zone = text.indexOf('%');
  const QByteArray address = zone < 0 ? text : text.left(zone);
  in6_addr v6{};
  if (inet_pton(AF_INET6, address.constData(), &v6) != 1) return false;
  // In an IPv4-mapped address the last four bytes hold the IPv4 address, so byte 12 is its first
  // octet: 127 for ::ffff:127.0.0.1.
  return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
}

}  // namespace orvixel::http
