#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <functional>

class QJsonDocument;
class QTcpServer;

namespace zelto::test {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One request as the server parsed it; bodies and header values stay raw bytes.
struct Request {
    QString method;
    QString path; // percent-decoded, without the query
    QUrlQuery query;
    QString target; // exactly as sent on the request line
    HeaderList headers;
    QByteArray body;

    // Header names are case-insensitive, so lookups must be too; empty when absent.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
    // Decodes an application/x-www-form-urlencoded body, including '+' as space.
    QUrlQuery form() const;
};

// A piece of the response body, sent after waiting delayMs since the previous piece.
struct Chunk {
    QByteArray bytes;
    int delayMs = 0;
};

struct Response {
    int status = 200;
    QByteArray reason; // empty picks the standard phrase for the status
    HeaderList headers{{"Content-Type", "text/plain; charset=utf-8"}};
    QList<Chunk> body;
    // Sends each Chunk as one HTTP chunk instead of announcing a Content-Length.
    bool chunked = false;
    // Nothing, not even the status line, goes out before this many milliseconds.
    int firstByteDelayMs = 0;
    // Closes the connection after this many body bytes; negative sends the whole body.
    qint64 cutAfterBytes = -1;
    // At the cut, resets the connection instead of closing it in order.
    bool resetAtCut = false;
    // Sent verbatim in place of the generated head, its blank line included.
    QByteArray rawHead;
    // The head goes out one byte at a time, each after this pause.
    int headByteDelayMs = 0;
    // After `body`, further pieces produced as the client takes them, until an empty one; the
    // end is marked by closing the connection (no Content-Length is added).
    std::function<QByteArray()> stream;
    // Called once when the exchange ends: the whole answer handed to the socket, the answer
    // cut, or the client gone. Servers that count requests in flight use it.
    std::function<void()> ended;

    static Response text(QByteArray body, int status = 200);
    static Response json(QByteArray body, int status = 200);
    static Response json(const QJsonDocument &document, int status = 200);
    static Response chunks(QList<Chunk> chunks, bool chunkedEncoding = true);

    // Replaces any header of the same name, so defaults such as Content-Type can be overridden.
    Response &setHeader(const QByteArray &name, const QByteArray &value);
    QByteArray header(QByteArrayView name) const;
    QByteArray fullBody() const;
};

// A scripted HTTP/1.1 server on a free loopback port, driven by the creating thread's event
// loop. Framing headers (Content-Length or Transfer-Encoding, and Connection: close) are added
// unless the handler set them itself; every connection is closed after one answer.
class HttpServer : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<Response(const Request &)>;

    explicit HttpServer(QObject *parent = nullptr);
    ~HttpServer() override;

    bool isListening() const;
    quint16 port() const;
    // Serves HTTPS from now on with this PEM certificate and key.
    bool useTls(const QByteArray &certificatePem, const QByteArray &keyPem);
    // Moves to this loopback port (0: a free one); false, with the reason in `error`, when the
    // port cannot be taken, in which case the server no longer listens.
    bool listen(quint16 port, QString *error = nullptr);
    // Stops accepting connections, for owners that only want a fake's answers.
    void close();
    // Servers that run for hours turn recording off so that their memory stays bounded.
    void setRecording(bool on) { m_recording = on; }
    // The path may carry a query, e.g. url("/get.php?type=m3u").
    QUrl url(const QString &path = QStringLiteral("/")) const;

    // Matches the decoded path exactly, ignoring the query; a later call replaces the handler.
    void route(const QString &path, Handler handler);
    // Answers every path without a route; unset, those get 404 "not found".
    void setDefaultHandler(Handler handler);

    QList<Request> requests() const;
    void clearRequests();

Q_SIGNALS:
    void requestReceived(const zelto::test::Request &request);

private:
    void acceptConnections();
    Response dispatch(const Request &request);

    QTcpServer *m_server = nullptr;
    bool m_tls = false;
    QHash<QString, Handler> m_routes;
    Handler m_defaultHandler;
    QList<Request> m_requests;
    bool m_recording = true;
};

} // namespace zelto::test
