/*
 * Plays scripted HTTP exchanges over loopback sockets. `HttpServer` gives an accepted socket a
 * `Connection`, which collects one request, calls back into `dispatch` for a `Response` and sends
 * that out: the head, the listed chunks, then the streamed pieces, with the delays and the cut it
 * asks for. Progress is kept in the connection's members and waiting is done by timers, so one
 * event loop serves many exchanges at once. An exchange closes through `finish` or `cut`, or by
 * the socket's deletion, and all three report it through `end`.
 */
#include "support/http_server.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <QTimer>
#include <QtDebug>
#include <utility>

#include <utility>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

namespace zelto::test {

namespace {

// The head limit applies while the blank line is still awaited; the body limit is checked against
// the announced length, before the body is collected.
constexpr qsizetype kMaxHeadBytes = 64 * 1024;
constexpr qint64 kMaxBodyBytes = 64 * 1024 * 1024;

// The first match wins. An absent header and an empty one look the same here, which is why
// `containsHeader` exists.
QByteArray findHeader(const HeaderList &headers, QByteArrayView name) {
    for (const auto &[key, value] : headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool containsHeader(const HeaderList &headers, QByteArrayView name) {
    for (const auto &header : headers) {
        if (QByteArrayView(header.first).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QByteArray standardReason(int status) {
    static constexpr std::pair<int, const char *> reasons[] = {
        {100, "Continue"},
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {204, "No Content"},
        {206, "Partial Content"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {408, "Request Timeout"},
        {410, "Gone"},
        {413, "Content Too Large"},
        {416, "Range Not Satisfiable"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
    };
    for (const auto &[code, reason] : reasons) {
        if (code == status)
            return reason;
    }
    // Clients ignore the phrase, so an unlisted status only needs some non-empty token.
    return "Status";
}

// Lives as a child of its socket, so its pending timers die with the connection.
class Connection : public QObject {
public:
    using Dispatcher = std::function<Response(const Request &)>;

    Connection(QTcpSocket *socket, Dispatcher dispatcher)
        : QObject(socket), m_socket(socket), m_dispatch(std::move(dispatcher)) {
        connect(socket, &QTcpSocket::readyRead, this, &Connection::readRequest);
        // Deleting the socket deletes this child too, and the destructor then reports an exchange
        // the client broke off.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
    ~Connection() override { end(); }

private:
    void readRequest();
    bool parseHead(const QByteArray &head);
    void reject(int status, const QByteArray &message);
    void respond(Response response);
    void schedule(int delayMs, void (Connection::*step)());
    void sendHead();
    void sendDelayedChunk();
    void continueBody();
    void writeChunk();
    void sendHeadByte();
    void startBody();
    void pumpStream();
    void finish();
    void cut();
    // The callback is taken out of the response before it runs, so a later call, such as the
    // destructor's after `finish`, finds nothing and it runs at most once.
    void end() {
        if (auto ended = std::exchange(m_response.ended, nullptr))
            ended();
    }
    bool connected() const { return m_socket->state() == QAbstractSocket::ConnectedState; }

    QTcpSocket *m_socket; // the parent, so it always outlives this object
    Dispatcher m_dispatch;
    QByteArray m_buffer;
    Request m_request;
    // Offset of the body in `m_buffer`; -1 until the head has been parsed, which keeps it from
    // being parsed again when more of the body arrives.
    qsizetype m_bodyStart = -1;
    qint64 m_contentLength = 0;
    // Set once the request is complete or rejected; later input is then read and thrown away.
    bool m_answering = false;
    // Stays here for the whole exchange, because steps run by timers and socket signals read it
    // again.
    Response m_response;
    qsizetype m_nextChunk = 0;
    // Counts payload only, without chunk framing, and is what `cutAfterBytes` is compared with.
    qint64 m_bodyBytesSent = 0;
    QByteArray m_head;
    qsizetype m_headSent = 0;
    bool m_pumping = false;
};

// Runs whenever bytes arrive, so a request may take many calls; what is incomplete waits in
// `m_buffer`.
void Connection::readRequest() {
    if (m_answering) {
        // Each connection carries one exchange, so anything pipelined after it is dropped.
        m_socket->readAll();
        return;
    }
    m_buffer += m_socket->readAll();

    if (m_bodyStart < 0) {
        const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            if (m_buffer.size() > kMaxHeadBytes)
                reject(431, "request head too large");
            return;
        }
        if (!parseHead(m_buffer.first(headEnd)))
            return;
        // Skips the four bytes of the blank line. A head ending at 120 puts the body at 124, and
        // with a Content-Length of 10 the request is complete at 134 bytes.
        m_bodyStart = headEnd + 4;
        const QByteArray expect = findHeader(m_request.headers, "Expect");
        // Such a client holds its body back until told to go on. The head has passed its checks by
        // now, so a body announced as too large gets its 413 instead.
        if (expect.compare("100-continue", Qt::CaseInsensitive) == 0)
            m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    }

    // Without a Content-Length the expected length is 0, so the request is complete as soon as its
    // head is.
    if (m_buffer.size() - m_bodyStart < m_contentLength)
        return;
    m_request.body = m_buffer.mid(m_bodyStart, m_contentLength);
    m_buffer.clear();
    // Set before the handler runs, so that input arriving during a nested event loop cannot start
    // a second answer.
    m_answering = true;
    respond(m_dispatch(m_request));
}

// Fills `m_request` and `m_contentLength` from the head without its closing blank line. On false
// an answer has already gone out through `reject`, so the caller must just stop.
bool Connection::parseHead(const QByteArray &head) {
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || requestLine[0].isEmpty() || requestLine[1].isEmpty() ||
        !requestLine[2].startsWith("HTTP/1.")) {
        reject(400, "malformed request line");
        return false;
    }
    const QByteArray &target = requestLine[1];
    m_request.method = QString::fromLatin1(requestLine[0]);
    m_request.target = QString::fromUtf8(target);

    QByteArray rawPath = target;
    QByteArray rawQuery;
    if (!target.startsWith('/')) {
        // Absolute-form targets come from clients that think they talk to a proxy.
        const QUrl absolute(m_request.target);
        rawPath = absolute.path(QUrl::FullyEncoded).toUtf8();
        rawQuery = absolute.query(QUrl::FullyEncoded).toUtf8();
    } else if (const qsizetype mark = target.indexOf('?'); mark >= 0) {
        rawPath = target.first(mark);
        rawQuery = target.mid(mark + 1);
    }
    // Decoded only after the query is split off, so an encoded question mark stays in the path:
    // "/a%3Fb?c=1" gives the path "/a?b" and the query "c=1".
    m_request.path = QUrl::fromPercentEncoding(rawPath);
    m_request.query = QUrlQuery(QString::fromUtf8(rawQuery));

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            reject(400, "malformed header line");
            return false;
        }
        m_request.headers.append({line.first(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }

    // The body's end is found by Content-Length alone; letting this through would dispatch the
    // request with its body missing or misread.
    if (containsHeader(m_request.headers, "Transfer-Encoding")) {
        reject(501, "chunked request bodies are not supported");
        return false;
    }
    if (containsHeader(m_request.headers, "Content-Length")) {
        bool ok = false;
        m_contentLength = findHeader(m_request.headers, "Content-Length").toLongLong(&ok);
        if (!ok || m_contentLength < 0) {
            reject(400, "bad Content-Length");
            return false;
        }
        if (m_contentLength > kMaxBodyBytes) {
            reject(413, "request body too large");
            return false;
        }
    }
    return true;
}

// Answers through the same steps as a handler's response, but the request is neither recorded nor
// dispatched.
void Connection::reject(int status, const QByteArray &message) {
    qWarning("zelto::test::HttpServer: %s", message.constData());
    m_answering = true;
    respond(Response::text(message, status));
}

void Connection::respond(Response response) {
    m_response = std::move(response);
    if (m_response.firstByteDelayMs > 0)
        schedule(m_response.firstByteDelayMs, &Connection::sendHead);
    else
        sendHead();
}

// Runs `step` after the delay if the client is still there. Otherwise the chain of steps ends
// here, and the destructor reports the end of the exchange.
void Connection::schedule(int delayMs, void (Connection::*step)()) {
    // Coarse timers may fire early, which would make delay-sensitive tests flaky.
    QTimer::singleShot(delayMs, Qt::PreciseTimer, this, [this, step] {
        // The peer may have left while we waited; writing then would only warn.
        if (connected())
            (this->*step)();
    });
}

void Connection::sendHead() {
    const Response &r = m_response;
    QByteArray head = r.rawHead;
    // A raw head is sent as it stands, with no framing headers added.
    if (head.isEmpty()) {
        head = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' +
               (r.reason.isEmpty() ? standardReason(r.status) : r.reason) + "\r\n";
        for (const auto &[name, value] : r.headers)
            head += name + ": " + value + "\r\n";
        if (r.chunked && !containsHeader(r.headers, "Transfer-Encoding"))
            head += "Transfer-Encoding: chunked\r\n";
        // Announces the full body even when a cut will shorten it: 100 bytes cut after 40 still
        // promise 100, so the client can tell that the answer broke off.
        if (!r.chunked && !r.stream && !containsHeader(r.headers, "Content-Length"))
            head += "Content-Length: " + QByteArray::number(r.fullBody().size()) + "\r\n";
        if (!containsHeader(r.headers, "Connection"))
            head += "Connection: close\r\n";
        head += "\r\n";
    }
    // The head is kept in a member because the timer steps outlive this call; the first byte waits
    // for the pause too.
    if (r.headByteDelayMs > 0) {
        m_head = head;
        schedule(r.headByteDelayMs, &Connection::sendHeadByte);
        return;
    }
    m_socket->write(head);
    startBody();
}

void Connection::sendHeadByte() {
    m_socket->write(m_head.mid(m_headSent++, 1));
    if (m_headSent < m_head.size())
        schedule(m_response.headByteDelayMs, &Connection::sendHeadByte);
    else
        startBody();
}

// A HEAD request gets the same head, Content-Length included, but no chunks or streamed pieces.
void Connection::startBody() {
    if (m_request.method == QLatin1String("HEAD"))
        finish();
    else
        continueBody();
}

// Called once directly and then whenever the socket has written something, topping the queue up to
// about 1 MiB. After `finish` the socket is no longer in the connected state, so late signals do
// not ask `stream` for more.
void Connection::pumpStream() {
    const Response &r = m_response;
    // Only as much is queued as the client takes, so an endless answer costs no memory.
    while (connected() && m_socket->bytesToWrite() < 1024 * 1024) {
        if (r.cutAfterBytes >= 0 && m_bodyBytesSent >= r.cutAfterBytes) {
            cut();
            return;
        }
        QByteArray piece = r.stream();
        if (piece.isEmpty()) {
            finish();
            return;
        }
        // With a cut at 1000 and 900 bytes sent, a piece of 400 shrinks to 100, and the next round
        // of the loop cuts.
        if (r.cutAfterBytes >= 0)
            piece.truncate(r.cutAfterBytes - m_bodyBytesSent);
        m_socket->write(piece);
        m_bodyBytesSent += piece.size();
    }
}

void Connection::cut() {
    end();
    if (!m_response.resetAtCut) {
        finish();
        return;
    }
    // `abort` discards what Qt still has queued, so the bytes before the cut are pushed to the
    // system first.
    m_socket->flush();
#ifdef Q_OS_UNIX
    // A zero linger time makes the close a reset.
    const linger abrupt{1, 0};
    setsockopt(int(m_socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
#endif
    m_socket->abort();
}

// Writes the chunk whose delay has just passed without looking at that delay again; going straight
// to `continueBody` would schedule the same chunk forever.
void Connection::sendDelayedChunk() {
    writeChunk();
    continueBody();
}

void Connection::continueBody() {
    const Response &r = m_response;
    // Undelayed chunks go out in a loop rather than by recursion, so long bodies are fine.
    for (;;) {
        // Tested before the end of the body: a cut at 0 sends no body at all, and a cut at exactly
        // the body's length still counts as one and leaves out the closing zero chunk.
        if (r.cutAfterBytes >= 0 && m_bodyBytesSent >= r.cutAfterBytes) {
            cut();
            return;
        }
        if (m_nextChunk >= r.body.size()) {
            if (r.stream) {
                // A second connect would run `pumpStream` twice for each signal.
                if (!m_pumping) {
                    m_pumping = true;
                    connect(m_socket, &QTcpSocket::bytesWritten, this, &Connection::pumpStream);
                }
                pumpStream();
                return;
            }
            if (r.chunked)
                m_socket->write("0\r\n\r\n");
            finish();
            return;
        }
        // Delays of 0, 0 and 50 send two chunks at once and leave the third to a timer.
        const int delayMs = r.body.at(m_nextChunk).delayMs;
        if (delayMs > 0) {
            schedule(delayMs, &Connection::sendDelayedChunk);
            return;
        }
        writeChunk();
    }
}

// Sends the next chunk and moves past it. `continueBody` has checked that the cut is not yet
// reached, so the allowed length cannot be negative.
void Connection::writeChunk() {
    const Response &r = m_response;
    const QByteArray &bytes = r.body.at(m_nextChunk++).bytes;
    qint64 allowed = bytes.size();
    if (r.cutAfterBytes >= 0)
        allowed = qMin(allowed, r.cutAfterBytes - m_bodyBytesSent);
    const QByteArray payload = bytes.first(allowed);

    if (!r.chunked) {
        m_socket->write(payload);
    } else if (!bytes.isEmpty()) {
        // An empty HTTP chunk would end the body, so empty pieces only contribute their delay.
        QByteArray framed = QByteArray::number(bytes.size(), 16) + "\r\n" + payload;
        if (allowed == bytes.size())
            framed += "\r\n";
        m_socket->write(framed);
    }
    m_bodyBytesSent += allowed;
}

// Reports the end once everything is handed to the socket, which may be before the client has
// received it.
void Connection::finish() {
    end();
    // Unlike abort(), this flushes what is still buffered before closing.
    if (connected())
        m_socket->disconnectFromHost();
}

} // namespace

QByteArray Request::header(QByteArrayView name) const {
    return findHeader(headers, name);
}

bool Request::hasHeader(QByteArrayView name) const {
    return containsHeader(headers, name);
}

QUrlQuery Request::form() const {
    // Literal pluses arrive as %2B, so every remaining '+' stands for a space.
    QByteArray encoded = body;
    // Must come before any percent-decoding, or a real plus would turn into a space: "a+b%2Bc"
    // becomes "a%20b%2Bc", which fully decoded is "a b+c".
    encoded.replace('+', "%20");
    return QUrlQuery(QString::fromUtf8(encoded));
}

Response Response::text(QByteArray body, int status) {
    Response response;
    response.status = status;
    if (!body.isEmpty())
        response.body.append({std::move(body), 0});
    return response;
}

Response Response::json(QByteArray body, int status) {
    Response response = text(std::move(body), status);
    // Replaces the text/plain that `text` leaves as the default, so only one Content-Type is sent.
    response.setHeader("Content-Type", "application/json");
    return response;
}

Response Response::json(const QJsonDocument &document, int status) {
    return json(document.toJson(QJsonDocument::Compact), status);
}

Response Response::chunks(QList<Chunk> chunks, bool chunkedEncoding) {
    Response response;
    response.body = std::move(chunks);
    response.chunked = chunkedEncoding;
    return response;
}

// Drops every header of that name in any letter case, then appends the new one at the end. Returns
// the response so that calls can be chained.
Response &Response::setHeader(const QByteArray &name, const QByteArray &value) {
    headers.removeIf([&name](const auto &header) {
        return QByteArrayView(header.first).compare(name, Qt::CaseInsensitive) == 0;
    });
    headers.append({name, value});
    return *this;
}

QByteArray Response::header(QByteArrayView name) const {
    return findHeader(headers, name);
}

// Joins the listed chunks only; pieces from `stream` are not part of it.
QByteArray Response::fullBody() const {
    QByteArray all;
    for (const Chunk &chunk : body)
        all += chunk.bytes;
    return all;
}

HttpServer::HttpServer(QObject *parent) : QObject(parent), m_server(new QTcpServer(this)) {
    connect(m_server, &QTcpServer::newConnection, this, &HttpServer::acceptConnections);
    // Port 0 lets the system choose a free one. A failure is only logged, so `isListening` is the
    // way to find out.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        qWarning() << "zelto::test::HttpServer cannot listen:" << m_server->errorString();
}

HttpServer::~HttpServer() = default;

bool HttpServer::isListening() const {
    return m_server->isListening();
}

quint16 HttpServer::port() const {
    return m_server->serverPort();
}

// Changes to a new listening socket and so to a new port: `url` and `port` must be asked again
// afterwards. The key has to be RSA, since any other kind reads as null and gives false.
bool HttpServer::useTls(const QByteArray &certificatePem, const QByteArray &keyPem) {
    const QSslCertificate certificate(certificatePem, QSsl::Pem);
    const QSslKey key(keyPem, QSsl::Rsa, QSsl::Pem);
    if (certificate.isNull() || key.isNull())
        return false;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificate);
    tls.setPrivateKey(key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    auto *secure = new QSslServer(this);
    secure->setSslConfiguration(tls);
    // A secure connection is handed over only once its handshake is done.
    connect(secure, &QTcpServer::pendingConnectionAvailable, this, &HttpServer::acceptConnections);
    if (!secure->listen(QHostAddress::LocalHost, 0)) {
        delete secure;
        return false;
    }
    // The old server goes only after the new one listens, so a failure leaves it serving as
    // before. Its sockets are its children, so exchanges still running on it end here.
    delete m_server;
    m_server = secure;
    m_tls = true;
    return true;
}

bool HttpServer::listen(quint16 port, QString *error) {
    // A server that is already listening refuses to listen again, so it is closed first.
    // Connections already accepted carry on.
    m_server->close();
    if (m_server->listen(QHostAddress::LocalHost, port))
        return true;
    if (error)
        *error = m_server->errorString();
    return false;
}

void HttpServer::close() {
    m_server->close();
}

QUrl HttpServer::url(const QString &path) const {
    const QString absolutePath = path.startsWith(u'/') ? path : u'/' + path;
    // All three values go into one `arg` call, which does not look for markers in inserted text;
    // chained calls could take the "%20" of a path for one.
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                    .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"),
                         QString::number(port()), absolutePath));
}

void HttpServer::route(const QString &path, Handler handler) {
    m_routes.insert(path, std::move(handler));
}

void HttpServer::setDefaultHandler(Handler handler) {
    m_defaultHandler = std::move(handler);
}

QList<Request> HttpServer::requests() const {
    return m_requests;
}

void HttpServer::clearRequests() {
    m_requests.clear();
}

void HttpServer::acceptConnections() {
    // Takes all waiting sockets, as several may have queued up by the time the signal is handled.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // Sockets are children of m_server, so this server outlives every dispatch.
        new Connection(socket, [this](const Request &request) {
            if (m_recording)
                m_requests.append(request);
            // Recorded and announced before the handler runs, so a handler looking at `requests`
            // finds its own request there while recording is on.
            Q_EMIT requestReceived(request);
            return dispatch(request);
        });
    }
}

Response HttpServer::dispatch(const Request &request) {
    // A copy, so a handler may replace its own route while it is running.
    const Handler handler = m_routes.value(request.path, m_defaultHandler);
    if (handler)
        return handler(request);
    return Response::text("not found", 404);
}

} // namespace zelto::test
