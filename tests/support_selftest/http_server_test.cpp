/*
 * Exercises the test HTTP server over real loopback connections, mostly through
 * QNetworkAccessManager and once through a bare socket that shows the exact bytes. Each test
 * registers a handler for a path, sends requests, waits for them in the event loop, then compares
 * both what the client received and what the server recorded. A new server and client are made for
 * each test and each data row, so routes and recorded requests start out empty.
 */
#include "support/http_server.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using zelto::test::Chunk;
using zelto::test::HttpServer;
using zelto::test::Request;
using zelto::test::Response;

namespace {

// Long enough for a loaded CI machine, short enough that a hang fails quickly.
constexpr int kWaitMs = 5000;

using ReplyPtr = std::unique_ptr<QNetworkReply>;

// The finished state is checked first because a reply that ended earlier will not signal again,
// and the spy would then wait out its full time. False means that the time ran out.
bool waitFinished(QNetworkReply *reply) {
    return reply->isFinished() || QSignalSpy(reply, &QNetworkReply::finished).wait(kWaitMs);
}

// Gives 0 when no status line arrived, since the attribute is then unset.
int statusOf(QNetworkReply *reply) {
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

// Replies are held in local ReplyPtr variables, so they are deleted when a test function returns,
// before cleanup() deletes the manager that is their parent. A reply kept longer would be deleted
// twice.
class HttpServerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void plainAnswer_data();
    void plainAnswer();
    void unknownPathIsNotFound();
    void recordsHeadersAndQuery();
    void readsPostedForm();
    void chunkedDelivery_data();
    void chunkedDelivery();
    void cutShortBody_data();
    void cutShortBody();
    void firstByteDelay();
    void clientLeavingMidAnswer();
    void invalidUtf8IsExact_data();
    void invalidUtf8IsExact();

private:
    // A timeout of 0 turns the transfer timeout off; the caller owns the reply.
    ReplyPtr get(const QString &path, int transferTimeoutMs = 0);

    std::unique_ptr<HttpServer> m_server;
    std::unique_ptr<QNetworkAccessManager> m_manager;
};

// A check that fails here makes Qt Test skip the test function itself, so no test runs against a
// server that is not listening.
void HttpServerTest::init() {
    m_server = std::make_unique<HttpServer>();
    QVERIFY(m_server->isListening());
    QVERIFY(m_server->port() != 0);
    m_manager = std::make_unique<QNetworkAccessManager>();
    // A proxy from the environment would never reach our loopback server.
    m_manager->setProxy(QNetworkProxy::NoProxy);
}

// The client goes first, so its connections are closed while the server still exists.
void HttpServerTest::cleanup() {
    m_manager.reset();
    m_server.reset();
}

ReplyPtr HttpServerTest::get(const QString &path, int transferTimeoutMs) {
    QNetworkRequest request(m_server->url(path));
    request.setTransferTimeout(transferTimeoutMs);
    return ReplyPtr(m_manager->get(request));
}

// The header names are written in differing case on purpose: the client looks them up without
// regard to case. The last row expects an explicit Content-Length of 0 for an empty body.
void HttpServerTest::plainAnswer_data() {
    QTest::addColumn<Response>("response");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reason");
    QTest::addColumn<QByteArray>("headerName");
    QTest::addColumn<QByteArray>("headerValue");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("text") << Response::text("hello") << 200 << QByteArray("OK")
                          << QByteArray("Content-Type") << QByteArray("text/plain; charset=utf-8")
                          << QByteArray("hello");
    QTest::newRow("json") << Response::json(R"({"ok":true})", 201) << 201 << QByteArray("Created")
                          << QByteArray("content-type") << QByteArray("application/json")
                          << QByteArray(R"({"ok":true})");
    // Built from the text helper and then changed, to show that a reason set by hand replaces the
    // standard phrase for 403 and that an added header arrives with its value unchanged.
    Response custom = Response::text("nope", 403);
    custom.reason = "Go Away";
    custom.setHeader("X-Zelto", "Mixed Case");
    QTest::newRow("custom reason and header")
        << custom << 403 << QByteArray("Go Away") << QByteArray("X-Zelto")
        << QByteArray("Mixed Case") << QByteArray("nope");
    QTest::newRow("empty body") << Response::text({}, 204) << 204 << QByteArray("No Content")
                                << QByteArray("Content-Length") << QByteArray("0") << QByteArray();
}

void HttpServerTest::plainAnswer() {
    QFETCH(Response, response);
    QFETCH(int, status);
    QFETCH(QByteArray, reason);
    QFETCH(QByteArray, headerName);
    QFETCH(QByteArray, headerValue);
    QFETCH(QByteArray, body);

    // The response is captured by value, so the handler does not depend on this function's locals.
    m_server->route(QStringLiteral("/answer"), [response](const Request &) { return response; });
    const ReplyPtr reply = get(QStringLiteral("/answer"));
    QVERIFY(waitFinished(reply.get()));

    QCOMPARE(statusOf(reply.get()), status);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray(), reason);
    QCOMPARE(reply->rawHeader(headerName), headerValue);
    QCOMPARE(reply->readAll(), body);
}

void HttpServerTest::unknownPathIsNotFound() {
    m_server->route(QStringLiteral("/known"), [](const Request &) { return Response::text("k"); });

    // The query is there to show that it neither helps nor hinders the match, which goes by path.
    const ReplyPtr missing = get(QStringLiteral("/unknown?x=1"));
    QVERIFY(waitFinished(missing.get()));
    // The client turns a 404 into an error, yet the body stays readable.
    QCOMPARE(missing->error(), QNetworkReply::ContentNotFoundError);
    QCOMPARE(statusOf(missing.get()), 404);
    QCOMPARE(missing->readAll(), QByteArray("not found"));

    // Set while the server is already running: it takes over the paths without a route and leaves
    // the routed one alone, which the two requests below check side by side.
    m_server->setDefaultHandler([](const Request &) { return Response::text("fallback"); });
    const ReplyPtr fallback = get(QStringLiteral("/unknown"));
    const ReplyPtr known = get(QStringLiteral("/known"));
    QVERIFY(waitFinished(fallback.get()));
    QVERIFY(waitFinished(known.get()));
    QCOMPARE(fallback->readAll(), QByteArray("fallback"));
    QCOMPARE(known->readAll(), QByteArray("k"));
}

void HttpServerTest::recordsHeadersAndQuery() {
    m_server->route(QStringLiteral("/player_api.php"),
                    [](const Request &) { return Response::json("{}"); });
    // Has to exist before the request is sent, or the signal would be missed.
    QSignalSpy received(m_server.get(), &HttpServer::requestReceived);

    QNetworkRequest request(m_server->url(QStringLiteral("/player_api.php?user=joe&act=get%20it")));
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray("ZeltoTest/1.0"));
    const ReplyPtr reply(m_manager->get(request));
    QVERIFY(waitFinished(reply.get()));
    QCOMPARE(reply->error(), QNetworkReply::NoError);

    QCOMPARE(received.count(), 1);
    QCOMPARE(m_server->requests().size(), 1);
    // The request travels as the signal's only checked argument and is compared in three forms:
    // the path without its query, the target exactly as sent with %20 kept, and the decoded query,
    // where %20 has become a space.
    const Request seen = received.first().first().value<Request>();
    QCOMPARE(seen.method, QStringLiteral("GET"));
    QCOMPARE(seen.path, QStringLiteral("/player_api.php"));
    QCOMPARE(seen.target, QStringLiteral("/player_api.php?user=joe&act=get%20it"));
    QCOMPARE(seen.query.queryItemValue(QStringLiteral("user")), QStringLiteral("joe"));
    QCOMPARE(seen.query.queryItemValue(QStringLiteral("act"), QUrl::FullyDecoded),
             QStringLiteral("get it"));
    // Lower case here and upper case on the next line, one on the signal's copy and one on the
    // server's record: header lookup must ignore case in both.
    QCOMPARE(seen.header("user-agent"), QByteArray("ZeltoTest/1.0"));
    QCOMPARE(m_server->requests().first().header("USER-AGENT"), QByteArray("ZeltoTest/1.0"));
}

// Form encoding writes a space as a plus and a real plus as %2B. The pluses have to become spaces
// before the percent codes are decoded; the other way round, "w%2Brd" would end up as "w rd".
void HttpServerTest::readsPostedForm() {
    m_server->route(QStringLiteral("/login"), [](const Request &request) {
        return Response::text(
            request.form().queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded).toUtf8());
    });
    const QByteArray form = "username=joe+doe&password=p%26ss%3Dw%2Brd";

    QNetworkRequest request(m_server->url(QStringLiteral("/login")));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArray("application/x-www-form-urlencoded"));
    const ReplyPtr reply(m_manager->post(request, form));
    QVERIFY(waitFinished(reply.get()));
    QCOMPARE(reply->readAll(), QByteArray("joe doe"));

    QCOMPARE(m_server->requests().size(), 1);
    const Request seen = m_server->requests().first();
    QCOMPARE(seen.method, QStringLiteral("POST"));
    // The recorded body stays in its encoded form; decoding happens in form().
    QCOMPARE(seen.body, form);
    // %26 and %3D decode to & and = only after the pairs are split, so they stay part of the
    // password.
    QCOMPARE(seen.form().queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded),
             QStringLiteral("p&ss=w+rd"));
}

// The same three pieces are sent under both kinds of framing. The Content-Length of 18 is their
// sum: 6 for "first|", 7 for "second|" and 5 for "third".
void HttpServerTest::chunkedDelivery_data() {
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<QByteArray>("framingHeader");
    QTest::addColumn<QByteArray>("framingValue");

    QTest::newRow("chunked encoding")
        << true << QByteArray("Transfer-Encoding") << QByteArray("chunked");
    QTest::newRow("content-length") << false << QByteArray("Content-Length") << QByteArray("18");
}

void HttpServerTest::chunkedDelivery() {
    QFETCH(bool, chunked);
    QFETCH(QByteArray, framingHeader);
    QFETCH(QByteArray, framingValue);
    constexpr int gapMs = 60;

    m_server->route(QStringLiteral("/stream"), [chunked](const Request &) {
        return Response::chunks({{"first|", 0}, {"second|", gapMs}, {"third", gapMs}}, chunked);
    });
    QElapsedTimer clock;
    // Started before the request, so the measured time covers both gaps.
    clock.start();
    const ReplyPtr reply = get(QStringLiteral("/stream"));
    // Keeps what each readyRead delivered as its own entry, to tell a gradual delivery from one
    // lump.
    QList<QByteArray> portions;
    connect(reply.get(), &QNetworkReply::readyRead, this,
            [&portions, &reply] { portions.append(reply->readAll()); });
    QVERIFY(waitFinished(reply.get()));
    // Picks up bytes that were still unread when the reply finished.
    if (reply->bytesAvailable() > 0)
        portions.append(reply->readAll());

    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->rawHeader(framingHeader), framingValue);
    QCOMPARE(portions.join(), QByteArray("first|second|third"));
    // Two portions are enough proof: the client may merge neighbouring pieces, so asking for
    // exactly three would make the test depend on timing.
    QVERIFY2(portions.size() >= 2, portions.join('/').constData());
    // The first piece has no delay and the other two wait 60 ms each, so the answer cannot be
    // complete before 120 ms.
    QVERIFY(clock.elapsed() >= 2 * gapMs);
}

// The full body is "hello|world|", 12 bytes. The cut counts body bytes without the chunk framing:
// 4 ends inside the first piece, 6 exactly after it, before the second is due.
void HttpServerTest::cutShortBody_data() {
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<qint64>("cutAfter");
    QTest::addColumn<QByteArray>("received");

    QTest::newRow("content-length, inside a chunk") << false << qint64(4) << QByteArray("hell");
    QTest::newRow("chunked, inside a chunk") << true << qint64(4) << QByteArray("hell");
    QTest::newRow("chunked, at a chunk boundary") << true << qint64(6) << QByteArray("hello|");
}

void HttpServerTest::cutShortBody() {
    QFETCH(bool, chunked);
    QFETCH(qint64, cutAfter);
    QFETCH(QByteArray, received);

    m_server->route(QStringLiteral("/cut"), [=](const Request &) {
        Response response = Response::chunks({{"hello|", 0}, {"world|", 20}}, chunked);
        response.cutAfterBytes = cutAfter;
        return response;
    });
    const ReplyPtr reply = get(QStringLiteral("/cut"));
    QVERIFY(waitFinished(reply.get()));

    // What came before the cut must still reach the client, whichever framing is used.
    QCOMPARE(reply->readAll(), received);
    // QNetworkAccessManager sometimes takes a chunked body that ends without its terminating
    // chunk for complete, so only the Content-Length case reliably reports an error.
    if (!chunked)
        QCOMPARE(reply->error(), QNetworkReply::RemoteHostClosedError);
}

// One client gives up at 200 ms, before the 300 ms delay is over, one has 1000 ms to wait, and a
// bare socket measures the delay and sees the raw answer.
void HttpServerTest::firstByteDelay() {
    constexpr int delayMs = 300;
    m_server->route(QStringLiteral("/slow"), [](const Request &) {
        Response response = Response::text("late");
        response.firstByteDelayMs = delayMs;
        return response;
    });

    // All three clients wait concurrently, so the whole test costs one delay.
    QElapsedTimer clock;
    clock.start();
    const ReplyPtr impatient = get(QStringLiteral("/slow"), 200);
    const ReplyPtr patient = get(QStringLiteral("/slow"), 1000);
    QTcpSocket raw;
    // The spy is in place before connecting, so the first data cannot slip past it.
    QSignalSpy rawReady(&raw, &QTcpSocket::readyRead);
    raw.connectToHost(QHostAddress::LocalHost, m_server->port());
    // Written before the connection is up; the socket buffers it and sends it once connected.
    raw.write("GET /slow HTTP/1.1\r\nHost: localhost\r\n\r\n");

    QVERIFY(rawReady.wait(kWaitMs));
    // QElapsedTimer and the server's timer tick on different clocks, hence a little slack.
    QVERIFY2(clock.elapsed() >= delayMs - 5, QByteArray::number(clock.elapsed()).constData());

    QVERIFY(waitFinished(impatient.get()));
    // A transfer timeout aborts the request, which the client reports as a cancelled operation.
    QCOMPARE(impatient->error(), QNetworkReply::OperationCanceledError);
    QVERIFY(waitFinished(patient.get()));
    QCOMPARE(patient->error(), QNetworkReply::NoError);
    QCOMPARE(patient->readAll(), QByteArray("late"));

    // Once the server has closed the connection the answer is complete, so the checks on its
    // ending below can't see a partial one.
    QTRY_COMPARE_WITH_TIMEOUT(raw.state(), QAbstractSocket::UnconnectedState, kWaitMs);
    const QByteArray answer = raw.readAll();
    QVERIFY2(answer.startsWith("HTTP/1.1 200 OK\r\n"), answer.constData());
    QVERIFY(answer.contains("\r\nConnection: close\r\n"));
    // The blank line ends the headers, so this also shows that the body is exactly "late" with no
    // framing around it.
    QVERIFY(answer.endsWith("\r\n\r\nlate"));
    // The client that gave up is counted too: a request is recorded even when its answer is never
    // taken.
    QCOMPARE(m_server->requests().size(), 3);
}

// A client that drops the connection must not disturb the server or the answers to others.
void HttpServerTest::clientLeavingMidAnswer() {
    m_server->route(QStringLiteral("/stream"), [](const Request &) {
        return Response::chunks({{"a", 0}, {"b", 30}, {"c", 30}});
    });
    const ReplyPtr leaving = get(QStringLiteral("/stream"));
    // Aborts on the first data, while the later pieces are still waiting for their 30 ms delays.
    connect(leaving.get(), &QNetworkReply::readyRead, leaving.get(), &QNetworkReply::abort);
    QVERIFY(waitFinished(leaving.get()));
    QCOMPARE(leaving->error(), QNetworkReply::OperationCanceledError);

    // This answer outlasts the abandoned one, so its pending chunks come due meanwhile.
    const ReplyPtr staying = get(QStringLiteral("/stream"));
    // The second answer needs 60 ms of gaps as well and starts later, so the event loop is still
    // running here when the first one's timers expire.
    QVERIFY(waitFinished(staying.get()));
    QCOMPARE(staying->error(), QNetworkReply::NoError);
    QCOMPARE(staying->readAll(), QByteArray("abc"));
}

// Both framings are tried, since each writes the body in its own way.
void HttpServerTest::invalidUtf8IsExact_data() {
    QTest::addColumn<bool>("chunked");

    QTest::newRow("content-length") << false;
    QTest::newRow("chunked") << true;
}

void HttpServerTest::invalidUtf8IsExact() {
    QFETCH(bool, chunked);
    // Stray continuation bytes, an encoded surrogate, a NUL, and an emoji split across chunks.
    static const char rawBytes[] = "\xff\xfe\x00\xc3\x28 \xed\xa0\x80 \xf0\x9f\x98\x80 \x80";
    // The length is given because the data holds a NUL, at which a plain C string would end; the
    // minus one drops the literal's own terminator, leaving 16 bytes.
    const QByteArray bytes(rawBytes, sizeof rawBytes - 1);
    // Index 12, between the second and third byte of the four-byte emoji, so neither piece is
    // valid text by itself: the first has 12 bytes, the second 4.
    const qsizetype split = bytes.indexOf("\x98\x80");

    // Sends back the body it received, so one round trip covers both reading and writing of raw
    // bytes.
    m_server->route(QStringLiteral("/echo"), [chunked, split](const Request &request) {
        Response response = Response::chunks(
            {{request.body.first(split), 0}, {request.body.mid(split), 10}}, chunked);
        response.setHeader("Content-Type", "application/octet-stream");
        return response;
    });
    QNetworkRequest request(m_server->url(QStringLiteral("/echo")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/octet-stream"));
    const ReplyPtr reply(m_manager->post(request, bytes));
    QVERIFY(waitFinished(reply.get()));

    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(m_server->requests().size(), 1);
    // Compared on the server's side as well, which tells damage on the way in from damage on the
    // way back.
    QCOMPARE(m_server->requests().first().body, bytes);
    QCOMPARE(reply->readAll(), bytes);
}

// Runs on a QCoreApplication: the event loop is needed for the network, a display is not.
QTEST_GUILESS_MAIN(HttpServerTest)
#include "http_server_test.moc"
