/*
 * Runs real HTTP exchanges against servers living in the test process, first through httpGet alone
 * and then through the playlist and panel sources built on it. The blocking transfer sits on a
 * worker thread while the test thread turns its event loop to serve the answer, so a test must
 * wait with the loop running or the exchange cannot progress. The limits are process-wide: init()
 * makes them short so that stalls end quickly, tests that need longer ones raise them first, and
 * cleanup() puts longer values back. Failures are compared by the message a user would read.
 */
#include "services/http_transport.h"
#include "services/m3u.h"
#include "services/m3u_auto.h"
#include "services/provider_limits.h"
#include "services/source.h"
#include "services/xtream.h"
#include "support/await_or.h"
#include "support/deflate.h"
#include "support/fake_m3u_server.h"
#include "support/fake_xtream_panel.h"
#include "support/http_proxy.h"
#include "support/http_server.h"
#include "support/load_result.h"

#include <QCoroFuture>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QUrlQuery>
#include <QtConcurrent>

// Lets a whole Response be a column of a QTest data table. It has to stand at global scope, before
// the first use of the type as a column.
Q_DECLARE_METATYPE(zelto::test::Response)

using namespace zelto;
using namespace zelto::test;
using namespace std::chrono_literals;

namespace {

// The longest any exchange here may take before the test gives up on it.
constexpr int kExchangeBoundMs = 20'000;

// The outcome and the body mean something only when finished is true; after a timeout they keep
// their defaults.
struct Fetched {
    bool finished = false;
    HttpOutcome outcome;
    QByteArray body;
};

// Runs one exchange on a worker while this thread serves it.
Fetched fetch(const QUrl &url, const HttpOptions &options = {}) {
    // Shared with the worker because a fetch that times out returns while the transfer may still
    // be appending. A local buffer captured by reference would dangle then; url and options are
    // copied into the worker for the same reason.
    auto body = std::make_shared<QByteArray>();
    QFuture<HttpOutcome> pending = QtConcurrent::run([url, options, body] {
        return httpGet(url, options, [body](QByteArrayView piece) {
            body->append(piece);
            return true;
        });
    });
    Fetched out;
    // qWaitFor() keeps handling events, which is what lets the server on this thread answer.
    // Asking for pending.result() straight away would block the loop and stall the exchange.
    out.finished = QTest::qWaitFor([&] { return pending.isFinished(); }, kExchangeBoundMs);
    if (out.finished) {
        out.outcome = pending.result();
        // Read only once the future has finished, so the worker's last append is complete and no
        // lock is needed.
        out.body = *body;
    }
    return out;
}

// Has to give the same text each time for the same count, because faults() generates it again to
// compare with what arrived.
QByteArray playlist(int entries) {
    return FakeM3UServer::generate(entries);
}

// Labels the body but does not compress it, so the caller passes bytes already encoded. "gzip that
// is not" passes plain text on purpose.
Response encoded(const QByteArray &body, const QByteArray &coding, bool chunked) {
    Response r;
    r.chunked = chunked;
    // Cuts the body into pieces of 4096 bytes with no delay between them, the last one shorter:
    // 10,000 bytes become 4096, 4096 and 1808.
    for (qsizetype at = 0; at < body.size(); at += 4096)
        r.body.append({body.mid(at, 4096), 0});
    r.setHeader("Content-Encoding", coding);
    return r;
}

// Sends the head as written, which allows heads that are contradictory or malformed. The caller
// supplies the status line and the closing blank line.
Response raw(const QByteArray &head, const QByteArray &body = {}) {
    Response r;
    r.rawHead = head;
    if (!body.isEmpty())
        r.body.append({body, 0});
    return r;
}

QString messageOf(const std::optional<HttpFailure> &failure) {
    return failure ? httpFailureText(*failure) : QStringLiteral("success");
}

// Passes the status along as well, so the text can name it, as in "(404)". The overload above has
// no status to give and suits checks of the failure alone.
QString messageOf(const HttpOutcome &outcome) {
    return outcome.failure ? failureMessage(httpFailureText(*outcome.failure), outcome.status)
                           : QStringLiteral("success");
}

// Restores the proxy variables the test changes.
class ProxyEnvironment {
public:
    // Clears the variables as well as saving them, so proxy settings of the machine running the
    // tests cannot steer an exchange.
    ProxyEnvironment() {
        for (const char *name : kNames) {
            m_saved.append({name, qgetenv(name)});
            qunsetenv(name);
        }
    }
    ~ProxyEnvironment() {
        for (const auto &[name, value] : m_saved) {
            // qgetenv() returns a null array for a variable that was not set and an empty one for
            // a variable set to nothing; the two are restored differently.
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }

private:
    static constexpr const char *kNames[] = {"http_proxy", "https_proxy", "HTTPS_PROXY",
                                             "all_proxy",  "ALL_PROXY",   "no_proxy",
                                             "NO_PROXY"};
    // Keeping the bare name pointers is enough, as they point to string literals that live as long
    // as the program.
    QList<QPair<const char *, QByteArray>> m_saved;
};

} // namespace

class HttpTransportTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        // Several rows of faults() depend on how these limits relate. The idle limit is shorter
        // than the request limit, and rows meant to hit one of them are built to stay clear of the
        // others, so changing a number here can change which message a row gets.
        ProviderLimits::setRequest(1500ms);
        ProviderLimits::setIdle(700ms);
        // The cast comes before the shift because 2 shifted by 30 is 2,147,483,648, one more than
        // a 32-bit int can hold.
        ProviderLimits::setMaxAnswer(qint64(2) << 30);
        ProviderLimits::setLowSpeed(1000, 1s);
    }
    void cleanup() {
        ProviderLimits::setRequest(90s);
        ProviderLimits::setIdle(60s);
        ProviderLimits::setLowSpeed(60 * 1024, 60s);
        ProviderLimits::setMaxRetryWait(30s);
    }

    // Every way an answer can arrive broken ends in its own message, within its limit, and
    // leaves the transport ready for the next load.
    void faults_data() {
        QTest::addColumn<Response>("response");
        // 0 leaves the bound that HttpOptions starts with.
        QTest::addColumn<int>("maxBytes");
        QTest::addColumn<QString>("expected"); // a message, or "success"

        const QByteArray text = playlist(400);
        // The second argument follows zlib's window bits: 31 makes a gzip stream, 15 a
        // zlib-wrapped one and -15 raw deflate data without header or checksum.
        const QByteArray gzip = test::deflated(text, 31);
        const QByteArray halfGzip = gzip.first(gzip.size() / 2);
        const QString closed =
            "The server closed the connection before the answer was complete: try again";
        const QString unsafe =
            "The server redirected to an address that is not allowed: check the address";

        QTest::newRow("gzip with length") << encoded(gzip, "gzip", false) << 0 << "success";
        QTest::newRow("gzip in chunks") << encoded(gzip, "gzip", true) << 0 << "success";
        // With neither a length nor chunks, the closing of the connection is what marks the end of
        // the body.
        QTest::newRow("gzip until the close")
            << raw("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nConnection: close\r\n\r\n", gzip)
            << 0 << "success";
        // Servers send two different formats under the name "deflate", with and without the zlib
        // wrapper, so the receiver has to tell them apart from the data itself.
        QTest::newRow("deflate, zlib-wrapped")
            << encoded(test::deflated(text, 15), "deflate", false) << 0 << "success";
        QTest::newRow("deflate, raw")
            << encoded(test::deflated(text, -15), "deflate", true) << 0 << "success";
        const QByteArray zlib = test::deflated(text, 15);
        // The zlib header is two bytes long. With its first byte arriving 100 ms ahead of the
        // rest, the format cannot be settled on the first piece, and that byte must not be lost
        // while waiting.
        Response firstByteAlone = Response::chunks({{zlib.first(1), 0}, {zlib.mid(1), 100}});
        firstByteAlone.setHeader("Content-Encoding", "deflate");
        QTest::newRow("deflate, zlib-wrapped, its first byte alone")
            << firstByteAlone << 0 << "success";
        // The length matches the halved data, so the transfer itself looks complete. What gives
        // the loss away is that the gzip stream has not reached its end.
        QTest::newRow("truncated gzip, length matching")
            << encoded(halfGzip, "gzip", false) << 0 << closed;
        QTest::newRow("truncated gzip until the close")
            << raw("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nConnection: close\r\n\r\n",
                   halfGzip)
            << 0 << closed;
        // The framing is correct: the size in hex, the data, a closing chunk of size 0, a trailer
        // and a blank line. As in the two rows before, only the unfinished gzip stream shows that
        // data is missing.
        QTest::newRow("truncated gzip in chunks with a trailer")
            << raw("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nTransfer-Encoding: "
                   "chunked\r\n\r\n",
                   QByteArray::number(halfGzip.size(), 16) + "\r\n" + halfGzip +
                       "\r\n0\r\nX-Checksum: 1\r\n\r\n")
            << 0 << closed;
        QTest::newRow("gzip that is not") << encoded(text, "gzip", false) << 0
                                          << "The server's answer could not be decoded: try again";

        Response reset = Response::text(text);
        reset.cutAfterBytes = text.size() / 2;
        reset.resetAtCut = true;
        QTest::newRow("reset half-way, with length") << reset << 0 << closed;
        // An HTTP/1.0 answer without a length ends when the connection closes, so an orderly close
        // here would pass for a complete body. The reset is the one sign that it was cut.
        Response resetClose = raw("HTTP/1.0 200 OK\r\n\r\n", text);
        resetClose.cutAfterBytes = text.size() / 2;
        resetClose.resetAtCut = true;
        QTest::newRow("reset half-way, HTTP/1.0 without length") << resetClose << 0 << closed;
        // The cut falls after the first chunk of 5000 bytes and before the closing chunk, whose
        // absence marks the answer as incomplete.
        Response cutChunked = Response::chunks({{text.first(5000), 0}, {text.mid(5000), 0}});
        cutChunked.cutAfterBytes = 7000;
        QTest::newRow("chunks cut short") << cutChunked << 0 << closed;

        // The 10 s gap comes after the head and 100 bytes have arrived, so the 700 ms idle limit
        // ends it and the message says that the server stopped sending.
        Response silent = Response::chunks({{text.first(100), 0}, {text.mid(100), 10'000}}, false);
        QTest::newRow("silent after the head")
            << silent << 0 << "The server stopped sending the answer: try again";
        // A byte every 200 ms keeps each gap under the 700 ms idle limit, but at five bytes a
        // second the head cannot be complete within the 1500 ms request limit.
        Response trickle = Response::text(text);
        trickle.headByteDelayMs = 200;
        QTest::newRow("one byte at a time in the head")
            << trickle << 0
            << "The server did not answer in time: check the address and your connection";

        // Two lengths that disagree leave the end of the body undefined: "hello!" would be cut to
        // five bytes or read as six. The answer is refused instead of picking one.
        QTest::newRow("two lengths")
            << raw("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", "hello!")
            << 0 << "The server's answer is not valid HTTP: check the address and port";
        // A bare CR inside the value could be taken for a line end by some readers and turn the
        // rest into a header of its own, so the redirect is refused and not followed.
        QTest::newRow("location with a CR")
            << raw("HTTP/1.1 302 Found\r\nLocation: /ok\rSet-Cookie: x=1\r\nContent-Length: "
                   "0\r\n\r\n")
            << 0 << unsafe;
        Response toFile = Response::text("", 302);
        toFile.setHeader("Location", "file:///etc/passwd");
        QTest::newRow("redirect to a file") << toFile << 0 << unsafe;

        // The message says 2 GB whatever bound is in force; here it is 1000 bytes.
        QTest::newRow("over the size bound")
            << Response::text(text) << 1000
            << "The answer is larger than 2 GB and cannot be loaded";
        Response endless;
        // This callback does not return an empty piece, so the body has no end of its own. Pieces
        // are 65,537 bytes long, and the 64th takes the total past the bound of 4 MiB.
        endless.stream = [] { return QByteArray(64 * 1024, 'x') + '\n'; };
        QTest::newRow("endless line")
            << endless << 4 * 1024 * 1024 << "The answer is larger than 2 GB and cannot be loaded";
        // A lone E9 is "é" in Latin-1 but an unfinished sequence in UTF-8. The default options
        // reject it, while Utf8Check::Repair replaces it, as repairsPlaylistsAndCountsTheBytes()
        // shows.
        QTest::newRow("invalid UTF-8")
            << Response::text("caf\xe9") << 0 << "The answer is not valid UTF-8 text";
        // Ten bytes every 100 ms is about 100 bytes a second for four seconds. The gaps stay under
        // the idle limit, so it is the low-speed limit from init(), 1000 over one second, that
        // ends the transfer.
        Response trickleBody;
        for (int i = 0; i < 40; ++i)
            trickleBody.body.append({text.mid(i * 10, 10), 100});
        trickleBody.chunked = true;
        QTest::newRow("a body that trickles, never silent for long")
            << trickleBody << 0
            << "The server sends the answer too slowly: check your connection or try again later";

        // An error page is never read as the answer, whatever its body.
        const QString refused =
            "The provider refused the user name, password or link (%1): check them";
        const QString missing = "The address was not found on the server (%1): check the address";
        const QString fault = "The provider did not answer (%1): it has a fault, try again later";
        const QString other = "The server answered with error %1: check the address";
        const QList<QPair<int, QString>> statuses{
            {401, refused.arg(401)},
            {403, refused.arg(403)},
            {404, missing.arg(404)},
            {410, missing.arg(410)},
            {429, "The provider asks to wait before trying again (429): try again in a minute"},
            {500, fault.arg(500)},
            {503, fault.arg(503)},
            {405, other.arg(405)},
            {400, other.arg(400)}};
        for (const auto &[status, message] : statuses) {
            // The body is a valid playlist, so a transport that ignored the status would report
            // success and fail the row.
            Response page = Response::text(text, status);
            page.setHeader("Content-Type", "text/html");
            QTest::addRow("status %d", status) << page << 0 << message;
        }
        // Only 301, 302, 303, 307 and 308 are followed; any other 3xx is the final answer, and
        // a redirect's own head never decides how the final body is decoded.
        for (const int status : {300, 304, 305, 399}) {
            // Both wrong turns would look like success: the address behind the Location serves the
            // compressed playlist, and this body unpacks to the same text. The status message
            // shows that neither was taken.
            QTest::addRow("%d with a Location, gzip behind it", status)
                << raw("HTTP/1.1 " + QByteArray::number(status) +
                           " Odd\r\nLocation: /gzipped\r\nContent-Encoding: gzip\r\n"
                           "Content-Length: " +
                           QByteArray::number(gzip.size()) + "\r\n\r\n",
                       gzip)
                << 0 << other.arg(status);
        }
        // The same kind of CR as in "location with a CR", but 399 is not followed, so the Location
        // plays no part and the error is the plain one for the status.
        QTest::newRow("399 with a Location carrying a CR")
            << raw("HTTP/1.1 399 Odd\r\nLocation: /gzipped\rX-Injected: yes\r\n"
                   "Content-Length: 0\r\n\r\n")
            << 0 << other.arg(399);
        // These redirects carry no Content-Encoding while the final answer does, so the decoder
        // has to be chosen from the last head.
        for (const int status : {301, 302, 303, 307, 308}) {
            QTest::addRow("%d to a gzip answer", status)
                << raw("HTTP/1.1 " + QByteArray::number(status) +
                       " Moved\r\nLocation: /gzipped\r\nContent-Length: 0\r\n\r\n")
                << 0 << "success";
        }
    }
    // Runs the row's exchange and then a plain one against the same server, which shows that
    // whatever the first left behind does not reach the second.
    void faults() {
        QFETCH(Response, response);
        QFETCH(int, maxBytes);
        QFETCH(QString, expected);
        HttpServer server;
        server.route("/list", [response](const Request &) { return response; });
        server.route("/ok", [](const Request &) { return Response::text("fine"); });
        const QByteArray gzip = test::deflated(playlist(400), 31);
        server.route("/gzipped", [gzip](const Request &) { return encoded(gzip, "gzip", false); });
        HttpOptions options;
        if (maxBytes > 0)
            options.maxBytes = maxBytes;
        const Fetched got = fetch(server.url("/list"), options);
        QVERIFY2(got.finished, "the faulty exchange did not end");
        QCOMPARE(messageOf(got.outcome), expected);
        // The body is compared only on success, because a failed transfer may already have handed
        // over part of it.
        if (expected == QLatin1String("success"))
            QCOMPARE(got.body, playlist(400));

        const Fetched next = fetch(server.url("/ok"));
        QVERIFY2(next.finished, "the next exchange did not end");
        QCOMPARE(messageOf(next.outcome.failure), QStringLiteral("success"));
        QCOMPARE(next.body, QByteArray("fine"));
    }

    void sendsTheCallersHeadersAndHandsBackTheStatus() {
        HttpServer server;
        server.route("/list", [](const Request &) { return Response::text("gone", 410); });
        HttpOptions options;
        options.headers = {{"User-Agent", kUserAgent}, {"Connection", "close"}};
        // Turns an error status from a failure into an ordinary answer: the body is handed over
        // and no failure is set, whereas the 410 row in faults() ends with a message.
        options.readErrorBody = true;
        const Fetched got = fetch(server.url("/list"), options);
        QVERIFY(got.finished);
        QCOMPARE(got.outcome.status, 410);
        QCOMPARE(got.body, QByteArray("gone"));
        QVERIFY(!got.outcome.failure);
        const Request request = server.requests().first();
        QStringList names;
        for (const auto &header : request.headers)
            names.append(QString::fromLatin1(header.first).toLower());
        names.sort();
        // Comparing the complete sorted list also catches a header that is added or sent twice.
        // The caller gave two of these; the transport contributed the host and the accepted
        // encodings.
        QCOMPARE(names, (QStringList{"accept-encoding", "connection", "host", "user-agent"}));
        QCOMPARE(request.header("Accept-Encoding"), QByteArray("gzip, deflate"));
    }

    void basicAuthFromTheAddress() {
        HttpServer server;
        server.route("/list", [](const Request &request) {
            if (request.header("Authorization") == "Basic " + QByteArray("joe:s3cret").toBase64())
                return Response::text("welcome");
            Response r = Response::text("who?", 401);
            r.setHeader("WWW-Authenticate", "Basic realm=\"panel\"");
            return r;
        });
        QUrl url = server.url("/list");
        // The same server refuses the bare address first, so the later 200 can be put down to the
        // user name and password in the address.
        QCOMPARE(fetch(url).outcome.status, 401);
        url.setUserName("joe");
        url.setPassword("s3cret");
        const Fetched got = fetch(url);
        QCOMPARE(got.outcome.status, 200);
        QCOMPARE(got.body, QByteArray("welcome"));
    }

    void cancelEndsASlowBody() {
        HttpServer server;
        QList<Chunk> slow;
        // 100 bytes every 50 ms is about 2000 a second, above the low-speed limit of 1000, and the
        // gaps are well under the idle limit, so neither ends the transfer before the cancel does.
        for (int i = 0; i < 400; ++i)
            slow.append({QByteArray(100, 'a'), 50});
        server.route("/list", [slow](const Request &) { return Response::chunks(slow); });
        auto flag = std::make_shared<CancelToken>();
        // Atomic because the worker adds to it while this thread polls it.
        auto received = std::make_shared<std::atomic<qint64>>(0);
        HttpOptions options;
        options.cancel = flag;
        QFuture<HttpOutcome> pending =
            QtConcurrent::run([url = server.url("/list"), options, received] {
                return httpGet(url, options, [received](QByteArrayView piece) {
                    *received += piece.size();
                    return true;
                });
            });
        // Waiting for the first bytes makes sure that the cancel hits a body in progress and not a
        // request still on its way out.
        QVERIFY2(QTest::qWaitFor([&] { return *received > 0; }, kExchangeBoundMs),
                 "the body never began");
        flag->cancel();
        // Twenty seconds of body remain: only the cancel ends it this soon.
        QVERIFY2(QTest::qWaitFor([&] { return pending.isFinished(); }, 5000),
                 "the cancelled exchange did not end");
        QCOMPARE(messageOf(pending.result().failure), QStringLiteral("The load was cancelled"));
    }

    // Loads in flight end as cancelled within moments, whatever kind of source started them,
    // and the source goes on working for loads started afterwards.
    void sourcesCancelTheirLoads_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("playlist") << "m3u";
        QTest::newRow("panel account") << "xtream";
        QTest::newRow("playlist link of a panel") << "auto";
    }
    void sourcesCancelTheirLoads() {
        QFETCH(QString, kind);
        // The request limit stays far away: only the cancel can end these loads soon.
        ProviderLimits::setRequest(60s);
        FakeM3UServer playlistServer;
        FakeM3UServer::Options slow;
        // With the first byte held back for 30 s, the list request is still unanswered when the
        // cancel comes. The panel gets the same delay below.
        slow.firstByteDelayMs = 30'000;
        playlistServer.serve(playlist(30), slow);
        FakeXtreamPanel panel;
        panel.firstByteDelayMs = 30'000;
        std::shared_ptr<Source> source;
        if (kind == QLatin1String("m3u")) {
            source = std::make_shared<M3USource>(playlistServer.link());
        } else if (kind == QLatin1String("xtream")) {
            source = std::make_shared<XtreamAccount>(panel.address(), panel.user, panel.pass);
        } else {
            QUrlQuery query;
            query.addQueryItem("username", panel.user);
            // QUrlQuery passes on characters such as "+" unchanged, so the password is encoded
            // beforehand to reach the panel as it is.
            query.addQueryItem("password", QUrl::toPercentEncoding(panel.pass));
            source = std::make_shared<M3UAuto>(panel.address() + "/get.php?" +
                                               query.toString(QUrl::FullyEncoded));
        }
        // A QCoro task starts running when it is called, so the request goes out while the task is
        // merely held here; it is awaited after the cancel.
        auto loading = source->liveStreams();
        auto listRequested = [&] {
            if (kind == QLatin1String("m3u"))
                return !playlistServer.server().requests().isEmpty();
            // A panel may be asked to sign in before it is asked for a list. The "action"
            // parameter tells the list request apart, so the cancel does not come too early.
            const QList<Request> seen = panel.requests();
            return !seen.isEmpty() && seen.last().query.hasQueryItem("action");
        };
        QVERIFY2(QTest::qWaitFor(listRequested, kExchangeBoundMs), "the list was never asked for");
        source->cancelLoads();
        bool cancelled = false;
        // Takes ownership of the task and turns its end into a flag. Another load error leaves the
        // flag false and so fails the check below instead of escaping as an exception. The
        // reference to the flag stays valid because awaitOr() returns before the local goes away.
        auto watch = [](QCoro::Task<QList<ContentItem>> task, bool &flag) -> QCoro::Task<> {
            try {
                co_await std::move(task);
            } catch (const LoadCancelled &) {
                flag = true;
            } catch (const LoadError &) {
            }
        };
        test::awaitOr(watch(std::move(loading), cancelled), 30s, "the watch to finish");
        QVERIFY(cancelled);
        playlistServer.serve(playlist(30));
        panel.firstByteDelayMs = 0;
        // Of the 30 generated entries, 6 are live channels; a panel reports its own count.
        QCOMPARE(std::get<QList<ContentItem>>(outcome(source->liveStreams())).size(),
                 kind == QLatin1String("m3u") ? 6 : panel.liveCount);
    }

    void repairsPlaylistsAndCountsTheBytes() {
        HttpServer server;
        // "é" in Latin-1, a character cut after two of its three bytes, and a stray
        // continuation byte.
        server.route("/list", [](const Request &) {
            return Response::text("#EXTM3U\n#EXTINF:-1,Caf\xe9\n#EXTINF:-1,\xe2\x82 \x80!\n");
        });
        HttpOptions options;
        options.utf8 = Utf8Check::Repair;
        const Fetched got = fetch(server.url("/list"), options);
        QCOMPARE(messageOf(got.outcome.failure), QStringLiteral("success"));
        QCOMPARE(QString::fromUtf8(got.body),
                 QString::fromUtf8("#EXTM3U\n#EXTINF:-1,Caf\xef\xbf\xbd\n#EXTINF:-1,\xef\xbf\xbd "
                                   "\xef\xbf\xbd!\n"));
        // Counts the bytes that were replaced, not the marks put in: one for E9, two for the cut
        // character and one for the stray byte make 4, although the text holds three marks.
        QCOMPARE(got.outcome.repairedBytes, 4);
    }

    void repairAcrossPieces_data() {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<qint64>("replaced");
        const QByteArray fffd = "\xef\xbf\xbd";
        // A two-byte and a four-byte character are spread over five pieces. An unfinished tail has
        // to be held back until the next piece completes it, and nothing is counted as replaced.
        // The expected literal is split before the "b" because that is a hex digit and would join
        // the escape.
        QTest::newRow("split character")
            << QList<QByteArray>{"a\xd8", "\xa7", "b\xf0\x9f", "\x98", "\x80"}
            << QByteArray("a\xd8\xa7"
                          "b\xf0\x9f\x98\x80")
            << qint64(0);
        // E2 82 is a valid beginning, so it is held back until the "x" proves it broken. The two
        // bytes then become one mark, and the "x" itself is kept.
        QTest::newRow("split, then broken")
            << QList<QByteArray>{"a\xe2\x82", "x"} << "a" + fffd + "x" << qint64(2);
        // No further piece comes to show that the character is broken, so it is finish() that has
        // to replace the held bytes.
        QTest::newRow("cut off at the end")
            << QList<QByteArray>{"ok\xf0\x9f"} << "ok" + fffd << qint64(2);
        // ED may not be followed by A0, and C0 cannot begin a character, so no two of these bytes
        // form a valid beginning. Each of the five gets its own mark, unlike the cut E2 82 above.
        QTest::newRow("surrogate and overlong") << QList<QByteArray>{"\xed\xa0\x80", "\xc0\xaf"}
                                                << fffd + fffd + fffd + fffd + fffd << qint64(5);
    }
    void repairAcrossPieces() {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QByteArray, expected);
        QFETCH(qint64, replaced);
        Utf8Repair repair;
        QByteArray out;
        auto take = [&out](QByteArrayView piece) {
            out.append(piece);
            return true;
        };
        for (const QByteArray &piece : pieces)
            QVERIFY(repair.feed(piece, take));
        // Called once after the last piece and before the results are read, since a held tail is
        // missing from both the text and the count until then.
        QVERIFY(repair.finish(take));
        QCOMPARE(out, expected);
        QCOMPARE(repair.replacedBytes(), replaced);
    }

    void proxies() {
        // Created before the variables are set, so its destructor restores them on each way out,
        // including the early return of a failed check.
        ProxyEnvironment environment;
        HttpServer server;
        server.route("/list", [](const Request &) { return Response::text("listed"); });
        HttpProxy proxy;
        // A name only the proxy can reach: the answer proves the proxy was used.
        const QUrl viaName(
            QStringLiteral("http://provider.invalid:%1/list").arg(QString::number(server.port())));
        qputenv("http_proxy", proxy.address());
        qputenv("https_proxy", proxy.address());
        const Fetched proxied = fetch(viaName);
        QCOMPARE(messageOf(proxied.outcome.failure), QStringLiteral("success"));
        QCOMPARE(proxied.body, QByteArray("listed"));
        // Forwarded, not tunnelled: this proxy tunnels to port 443 only.
        QCOMPARE(proxy.requestLines(),
                 QList<QByteArray>{"GET " + viaName.toEncoded() + " HTTP/1.1"});

        // A proxy for secure addresses is none of a plain address's business.
        qunsetenv("http_proxy");
        // https_proxy still names the proxy at this point, so the unchanged count of one request
        // shows that this plain address went directly.
        const Fetched direct = fetch(server.url("/list"));
        QCOMPARE(messageOf(direct.outcome.failure), QStringLiteral("success"));
        QCOMPARE(proxy.requestLines().size(), 1);
    }

    void fallsBackFromAnUnreachableAddress() {
        HttpServer server;
        server.route("/list", [](const Request &) { return Response::text("reached"); });
        HttpOptions options;
        // Maps the name and port to two addresses in order. The first lies in the IPv6 range
        // reserved for discarding traffic, so the exchange can succeed only by moving on to the
        // loopback address. The port has to match the one in the URL for the entry to apply.
        options.resolve = {"provider.invalid:" + QByteArray::number(server.port()) +
                           ":[100::1],127.0.0.1"};
        const Fetched got = fetch(
            QStringLiteral("http://provider.invalid:%1/list").arg(QString::number(server.port())),
            options);
        QVERIFY(got.finished);
        QCOMPARE(messageOf(got.outcome.failure), QStringLiteral("success"));
        QCOMPARE(got.body, QByteArray("reached"));
    }

    void secureAddressesStaySecure() {
        QTemporaryDir dir;
        const QString cert = dir.filePath("cert.pem");
        const QString key = dir.filePath("key.pem");
        QProcess openssl;
        // The certificate signs itself, and its key has no passphrase so the server can load it.
        // The address is listed as an alternative name because that is where clients look when the
        // host is an IP address.
        openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                                  "-subj", "/CN=127.0.0.1", "-addext",
                                  "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert});
        if (!openssl.waitForFinished(60'000) || openssl.exitCode() != 0)
            QSKIP("openssl cannot make a test certificate here");
        QFile certFile(cert);
        QFile keyFile(key);
        QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
        HttpServer plain;
        plain.route("/list", [](const Request &) { return Response::text("plain"); });
        HttpServer secure;
        QVERIFY(secure.useTls(certFile.readAll(), keyFile.readAll()));
        secure.route("/list", [](const Request &) { return Response::text("secure"); });
        secure.route("/down", [&plain](const Request &) {
            Response r = Response::text("", 302);
            r.setHeader("Location", plain.url("/list").toEncoded());
            return r;
        });
        HttpOptions options;
        // Makes the self-signed certificate its own authority for these exchanges. The last fetch
        // in this test leaves the option out and is refused.
        options.caFile = cert;
        const Fetched good = fetch(secure.url("/list"), options);
        QCOMPARE(messageOf(good.outcome.failure), QStringLiteral("success"));
        QCOMPARE(good.body, QByteArray("secure"));
        const Fetched down = fetch(secure.url("/down"), options);
        QCOMPARE(messageOf(down.outcome.failure),
                 QStringLiteral(
                     "The server redirected to an address that is not allowed: check the address"));
        // The plain server saw no request, so the step down from https was refused before anything
        // was sent and not after the answer came.
        QVERIFY(plain.requests().isEmpty());
        // A certificate nobody vouches for is refused.
        QCOMPARE(messageOf(fetch(secure.url("/list")).outcome.failure),
                 QStringLiteral("The secure connection failed: check the address (http or https)"));
    }

    // A huge answer on a machine short of memory ends with a message, neither a crash nor a
    // hang, in a process of its own whose address space is limited.
    void hugeAnswerUnderAMemoryLimit() {
#ifndef ZELTO_MEMORY_BOUND_CHILD
        QSKIP("address space limits are set only on Linux here");
#else
        const QByteArray entry = "#EXTINF:-1 tvg-logo=\"http://logo.example/channel.png\" "
                                 "group-title=\"News\",Channel\nhttp://h/live/1.ts\n";
        // 3 GiB, announced in full in the head and well above the 2 GiB named in the size message.
        const qint64 total = qint64(3) << 30;
        QByteArray block;
        while (block.size() < 256 * 1024)
            block += entry;
        auto sent = std::make_shared<qint64>(0);
        HttpServer server;
        server.setRecording(false);
        server.route("/list", [block, total, sent](const Request &) {
            Response r;
            r.headers.append({"Content-Length", QByteArray::number(total)});
            r.stream = [block, total, sent] {
                const qint64 left = total - *sent;
                // Trims the last piece so that the bytes sent match the announced length. After
                // that, left is 0 and the empty piece ends the stream.
                const QByteArray piece = left < block.size() ? block.first(left) : block;
                *sent += piece.size();
                return piece;
            };
            return r;
        });
        QProcess child;
        child.start(ZELTO_MEMORY_BOUND_CHILD,
                    {server.url("/list").toString(), QString::number(qint64(2) << 30)});
        QVERIFY2(child.waitForStarted(10'000), "the child did not start");
        // Waits with the event loop running because this thread serves the child's download; a
        // blocking wait for the process would starve it.
        QVERIFY2(QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, 280'000),
                 "the load under the memory limit did not end");
        // Separates a crash from an orderly end with an error message, which is expected to return
        // 0.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        const QString printed = QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
        qInfo("The child said: %s", qPrintable(printed));
        // Either limit may be hit first, so both messages are accepted; a finished load is not.
        QVERIFY2(printed == "failed: Not enough memory to load this list" ||
                     printed == "failed: The answer is larger than 2 GB and cannot be loaded",
                 qPrintable(printed));
#endif
    }

    void refusedLoginWithoutJson_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected");
        // At sign-in, 401 and 403 get a shorter message of their own. The other statuses keep the
        // general wording used in faults().
        QTest::newRow("401") << 401 << "Wrong username or password";
        QTest::newRow("403") << 403 << "Wrong username or password";
        QTest::newRow("404") << 404
                             << "The address was not found on the server (404): check the address";
        QTest::newRow("429")
            << 429 << "The provider asks to wait before trying again (429): try again in a minute";
        QTest::newRow("500")
            << 500 << "The provider did not answer (500): it has a fault, try again later";
    }
    void refusedLoginWithoutJson() {
        QFETCH(int, status);
        QFETCH(QString, expected);
        HttpServer server;
        server.route("/player_api.php", [status](const Request &) {
            return Response::text("<html>no</html>", status);
        });
        // Drops the closing slash, so that a path added to the address does not begin with two.
        const QString address = server.url("/").toString().chopped(1);
        const auto result = outcome(XtreamAccount::login(address, "joe", "pw"));
        QCOMPARE(std::get<QString>(result), expected);
    }

    // Answers that are not lists are bounded far below a list: each names what was asked for.
    void oversizedRequestAnswers_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("expected");
        QTest::newRow("sign-in") << ""
                                 << "The sign-in answer is too large: check the server address";
        QTest::newRow("series info") << "get_series_info"
                                     << "The series' details are too large to load";
        QTest::newRow("short guide") << "get_simple_data_table"
                                     << "The channel's programme guide is too large to load";
    }
    void oversizedRequestAnswers() {
        QFETCH(QString, action);
        QFETCH(QString, expected);
        // Raised so that the size bound ends these transfers and not the clock.
        ProviderLimits::setRequest(60s);
        // Counts what the server has handed out. The final check allows 256 MiB, a quarter of the
        // gigabyte on offer, which leaves room for data already buffered on its way when the
        // reader stops.
        auto sent = std::make_shared<std::atomic<qint64>>(0);
        HttpServer server;
        server.setRecording(false);
        server.route("/player_api.php", [sent](const Request &) {
            // Opens a string that is not closed, so no complete JSON value arrives however much is
            // read.
            Response r = Response::json("{\"user_info\":{\"auth\":1,\"note\":\"");
            // A gigabyte, far more than any bound lets through.
            r.stream = [sent]() -> QByteArray {
                if (*sent >= (qint64(1) << 30))
                    return {};
                *sent += 1 << 20;
                return QByteArray(1 << 20, 'a');
            };
            return r;
        });
        const QString address = server.url("/").toString().chopped(1);
        auto account = std::make_shared<XtreamAccount>(address, "joe", "pw");
        if (action.isEmpty()) {
            const auto result = outcome(XtreamAccount::login(address, "joe", "pw"), 60s);
            // Checked first because std::get throws when the variant holds the other type, which
            // would hide the real result.
            QVERIFY(std::holds_alternative<QString>(result));
            QCOMPARE(std::get<QString>(result), expected);
        } else if (action == "get_series_info") {
            const auto result = outcome(account->seriesEpisodes("1"), 60s);
            QVERIFY(std::holds_alternative<QString>(result));
            QCOMPARE(std::get<QString>(result), expected);
        } else {
            const auto result = outcome(account->epg("1"), 60s);
            QVERIFY(std::holds_alternative<QString>(result));
            QCOMPARE(std::get<QString>(result), expected);
        }
        // The transfer stopped near the bound, not at the end of the gigabyte.
        QVERIFY2(*sent < (qint64(256) << 20), qPrintable(QString::number(*sent)));
    }

    // A provider that stalls its list downloads holds up neither a sign-in nor another
    // provider's lists.
    void stalledProviderCostsOthersNothing() {
        // Both limits match the panel's delay of 60 s, so the stalled loads are still waiting
        // while the healthy provider is used.
        ProviderLimits::setRequest(60s);
        ProviderLimits::setIdle(60s);
        FakeXtreamPanel stalled;
        stalled.firstByteDelayMs = 60'000;
        FakeXtreamPanel healthy;
        auto stuck = std::make_shared<XtreamAccount>(stalled.address(), stalled.user, stalled.pass);
        QList<QFuture<ListResult>> stalledLoads;
        for (int i = 0; i < 8; ++i)
            stalledLoads.append(XtreamAccount::_bgList(stuck->_api("get_live_streams")));
        // Goes on only when the eight requests have arrived, so the stalled loads really are under
        // way during the sign-in below.
        QVERIFY2(QTest::qWaitFor([&] { return stalled.requests().size() == 8; }, kExchangeBoundMs),
                 "the eight stalled loads never reached their panel");

        // Allowed 30 s, half of the stall, so it cannot pass merely by waiting until the stalled
        // loads end.
        const auto login =
            outcome(XtreamAccount::login(healthy.address(), healthy.user, healthy.pass), 30s);
        if (const QString *error = std::get_if<QString>(&login))
            QFAIL(qPrintable(*error));
        const auto account = std::get<std::shared_ptr<XtreamAccount>>(login);
        const auto live = outcome(account->liveStreams(), 30s);
        QVERIFY(std::holds_alternative<QList<ContentItem>>(live));
        QCOMPARE(std::get<QList<ContentItem>>(live).size(), healthy.liveCount);
        // Still unfinished, which proves that the healthy provider's work overlapped with the
        // stall.
        for (const QFuture<ListResult> &load : stalledLoads)
            QVERIFY(!load.isFinished());
        // Ends the eight loads now, which would otherwise occupy their workers until the panel
        // answers or a limit expires.
        stuck->cancelLoads();
    }

    // A provider that asks for a pause gets it before the next request is sent.
    void retryAfterIsHonoured() {
        HttpServer server;
        QList<QDateTime> arrivals;
        server.route("/list", [&arrivals](const Request &) {
            arrivals.append(QDateTime::currentDateTimeUtc());
            // The current request is already in the list, so the first one sees a size of 1 and is
            // refused, and later ones are answered.
            if (arrivals.size() > 1)
                return Response::text("fine");
            Response r = Response::text("slow down", 429);
            r.setHeader("Retry-After", "2");
            return r;
        });
        const Fetched first = fetch(server.url("/list"));
        QCOMPARE(messageOf(first.outcome),
                 "The provider asks to wait before trying again (429): try again in a minute");
        QCOMPARE(first.outcome.retryAfter, std::optional(std::chrono::seconds(2)));
        // Taken after the refusal was received, slightly later than the pause began, so the check
        // asks for 1500 ms of the 2000. The second exchange succeeds although the pause is longer
        // than the 1500 ms request limit, so waiting does not count against that limit.
        const QDateTime refused = QDateTime::currentDateTimeUtc();
        const Fetched second = fetch(server.url("/list"));
        QCOMPARE(messageOf(second.outcome), "success");
        QCOMPARE(arrivals.size(), 2);
        QVERIFY2(refused.msecsTo(arrivals.last()) >= 1500,
                 "the second request did not wait for the pause asked for");

        // The pause is bounded, and read as seconds or as a date.
        const QDateTime now = QDateTime::fromString("2026-12-18T10:00:00Z", Qt::ISODate);
        // The parser returns the wait as it was asked for. A date is turned into the time left
        // from now: 10:00:00 to 10:01:30 gives 90 s.
        QCOMPARE(parseRetryAfter("120", now), std::optional(std::chrono::seconds(120)));
        QCOMPARE(parseRetryAfter("Fri, 18 Dec 2026 10:01:30 GMT", now),
                 std::optional(std::chrono::seconds(90)));
        // Text that is neither a number nor a date, and a negative number, give no value at all
        // instead of a pause of zero.
        QCOMPARE(parseRetryAfter("soon", now), std::nullopt);
        QCOMPARE(parseRetryAfter("-5", now), std::nullopt);
    }

    void proxyThatRefusesTheTunnel() {
        ProxyEnvironment environment;
        HttpProxy proxy;
        qputenv("https_proxy", proxy.address());
        // This proxy tunnels to port 443 only, so it refuses this CONNECT.
        const Fetched got = fetch(QUrl("https://provider.invalid:8443/list"));
        QVERIFY(got.finished);
        // The message points to the proxy settings and not to the provider's address, because the
        // exchange failed before the provider was reached.
        QCOMPARE(messageOf(got.outcome), "The proxy server failed: check your proxy settings");
    }
};

QTEST_GUILESS_MAIN(HttpTransportTest)
#include "http_transport_test.moc"
