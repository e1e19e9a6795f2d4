#include "services/source.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QNetworkReply>
#include <QSslSocket>
#include <QTcpSocket>

#include <memory>

namespace zelto {

namespace {

// Bytes taken from the socket at a time; large enough to keep the per-piece work small,
// small enough that a piece never costs much memory.
constexpr qint64 kPieceSize = 256 * 1024;
// As many as Qt's own HTTP client follows.
constexpr int kMaxRedirects = 50;
// A response head larger than this is no HTTP server's.
constexpr qsizetype kMaxHead = 64 * 1024;

QNetworkReply::NetworkError errorOf(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError:
        return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::NetworkError:
        return QNetworkReply::TemporaryNetworkFailureError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

QString failureOf(const QAbstractSocket &socket) {
    return networkErrorText(errorOf(socket.error()));
}

int remainingMs(const QDeadlineTimer &deadline) {
    return static_cast<int>(qMin<qint64>(deadline.remainingTime(), 24 * 3600 * 1000));
}

// The final response head: its status and the headers that decide how the body is framed or
// where it moved.
struct Head {
    int status = 0;
    bool chunked = false;
    qint64 length = -1;
    QByteArray location;
};

// Parses a head without its closing blank line; none when it is no HTTP response head.
std::optional<Head> parseHead(QByteArrayView text) {
    const QList<QByteArrayView> lines = [&] {
        QList<QByteArrayView> out;
        qsizetype from = 0;
        while (from <= text.size()) {
            qsizetype nl = text.indexOf('\n', from);
            if (nl < 0)
                nl = text.size();
            QByteArrayView line = text.sliced(from, nl - from);
            if (line.endsWith('\r'))
                line.chop(1);
            out.append(line);
            from = nl + 1;
        }
        return out;
    }();
    const QByteArrayView statusLine = lines.value(0);
    if (!statusLine.startsWith("HTTP/1.") || statusLine.size() < 12 || statusLine[8] != ' ')
        return std::nullopt;
    bool ok = false;
    Head head;
    head.status = statusLine.sliced(9, 3).toInt(&ok);
    if (!ok)
        return std::nullopt;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArrayView line = lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.first(colon).trimmed().toByteArray().toLower();
        const QByteArrayView value = line.sliced(colon + 1).trimmed();
        if (name == "transfer-encoding") {
            head.chunked = value.toByteArray().toLower().trimmed().endsWith("chunked");
        } else if (name == "content-length") {
            const qint64 length = value.toLongLong(&ok);
            if (!ok || length < 0)
                return std::nullopt;
            head.length = length;
        } else if (name == "location") {
            head.location = value.toByteArray();
        }
    }
    return head;
}

// Takes a chunked body apart as it arrives, handing on the data and dropping the framing.
class ChunkReader {
public:
    // Feeds received bytes; false when the framing is broken.
    template <typename Deliver> bool feed(const char *p, const char *end, Deliver deliver) {
        while (p < end && m_state != State::Done) {
            switch (m_state) {
            case State::Size:
            case State::Trailer:
            case State::DataEnd: {
                const auto *nl = static_cast<const char *>(std::memchr(p, '\n', end - p));
                const char *lineEnd = nl ? nl : end;
                m_line.append(p, lineEnd - p);
                if (m_line.size() > 4096)
                    return false;
                if (!nl)
                    return true;
                p = nl + 1;
                if (!endLine())
                    return false;
                break;
            }
            case State::Data: {
                const qint64 n = qMin<qint64>(m_left, end - p);
                if (!deliver(QByteArrayView(p, n)))
                    return true;
                p += n;
                m_left -= n;
                if (m_left == 0)
                    m_state = State::DataEnd;
                break;
            }
            case State::Done:
                break;
            }
        }
        return true;
    }
    bool done() const { return m_state == State::Done; }

private:
    enum class State { Size, Data, DataEnd, Trailer, Done };

    bool endLine() {
        QByteArray line = std::move(m_line);
        m_line.clear();
        if (line.endsWith('\r'))
            line.chop(1);
        switch (m_state) {
        case State::Size: {
            const qsizetype extension = line.indexOf(';');
            if (extension >= 0)
                line.truncate(extension);
            bool ok = false;
            m_left = line.trimmed().toLongLong(&ok, 16);
            if (!ok || m_left < 0)
                return false;
            m_state = m_left == 0 ? State::Trailer : State::Data;
            return true;
        }
        case State::DataEnd:
            m_state = State::Size;
            return line.isEmpty();
        case State::Trailer:
            if (line.isEmpty())
                m_state = State::Done;
            return true;
        default:
            return false;
        }
    }

    State m_state = State::Size;
    QByteArray m_line;
    qint64 m_left = 0;
};

// A playlist saved as a local file is read like a download.
std::optional<QString> streamFile(const QString &path,
                                  const std::function<bool(QByteArrayView)> &onPiece) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("The file cannot be read");
    Utf8Validator utf8;
    QByteArray buffer(kPieceSize, Qt::Uninitialized);
    while (true) {
        const qint64 got = file.read(buffer.data(), kPieceSize);
        if (got < 0)
            return QStringLiteral("The file cannot be read");
        if (got == 0)
            break;
        const QByteArrayView piece(buffer.constData(), got);
        if (!utf8.feed(piece))
            return QStringLiteral("The answer is not valid UTF-8 text");
        if (!onPiece(piece))
            return std::nullopt;
    }
    if (!utf8.finish())
        return QStringLiteral("The answer is not valid UTF-8 text");
    return std::nullopt;
}

} // namespace

// A plain HTTP/1.1 client read on the calling thread: the request carries exactly the
// caller's headers (and the Host line HTTP/1.1 requires), and the body goes from the socket
// to the caller without passing through another thread.
std::optional<QString> streamGet(const QUrl &url, const HeaderList &headers,
                                 const std::function<bool(QByteArrayView)> &onPiece,
                                 bool limitWholeAnswer) {
    if (url.isLocalFile())
        return streamFile(url.toLocalFile(), onPiece);
    // One limit covers connecting, every redirect and the wait for the answer to begin.
    const QDeadlineTimer beginBy(ProviderLimits::request());
    QUrl current = url;
    for (int redirects = 0;; ++redirects) {
        const QString scheme = current.scheme().toLower();
        const bool tls = scheme == QLatin1String("https");
        if ((!tls && scheme != QLatin1String("http")) || current.host().isEmpty())
            return networkErrorText(QNetworkReply::ProtocolUnknownError);
        std::unique_ptr<QTcpSocket> socket;
        const quint16 port = static_cast<quint16>(current.port(tls ? 443 : 80));
        if (tls) {
            auto secure = std::make_unique<QSslSocket>();
            secure->connectToHostEncrypted(current.host(), port);
            if (!secure->waitForEncrypted(remainingMs(beginBy))) {
                // A server that hangs up during the handshake does not speak TLS here.
                const QNetworkReply::NetworkError error = errorOf(secure->error());
                return networkErrorText(error == QNetworkReply::RemoteHostClosedError ||
                                                error == QNetworkReply::UnknownNetworkError
                                            ? QNetworkReply::SslHandshakeFailedError
                                            : error);
            }
            socket = std::move(secure);
        } else {
            socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(current.host(), port);
            if (!socket->waitForConnected(remainingMs(beginBy)))
                return failureOf(*socket);
        }

        QByteArray target =
            current.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
        if (target.isEmpty() || target.front() != '/')
            target.prepend('/');
        QByteArray request =
            "GET " + target + " HTTP/1.1\r\nHost: " +
            current.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toUtf8() + "\r\n";
        for (const auto &[name, value] : headers)
            request += name + ": " + value + "\r\n";
        request += "\r\n";
        socket->write(request);
        if (!socket->waitForBytesWritten(remainingMs(beginBy)))
            return failureOf(*socket);

        // The head, skipping interim answers; bytes after it already belong to the body.
        QByteArray received;
        std::optional<Head> head;
        while (!head) {
            // The head ends at its first blank line, with or without carriage returns.
            qsizetype end = received.indexOf("\n\r\n");
            qsizetype bodyStart = end + 3;
            const qsizetype bare = received.indexOf("\n\n");
            if (bare >= 0 && (end < 0 || bare < end)) {
                end = bare;
                bodyStart = bare + 2;
            }
            if (end < 0) {
                if (received.size() > kMaxHead)
                    return networkErrorText(QNetworkReply::ProtocolFailure);
                if (!socket->bytesAvailable() && !socket->waitForReadyRead(remainingMs(beginBy)))
                    return failureOf(*socket);
                received += socket->readAll();
                continue;
            }
            head = parseHead(QByteArrayView(received).first(end));
            received.remove(0, bodyStart);
            if (!head)
                return networkErrorText(QNetworkReply::ProtocolFailure);
            if (head->status >= 100 && head->status < 200)
                head.reset();
        }

        const int status = head->status;
        if ((status == 301 || status == 302 || status == 303 || status == 307 || status == 308) &&
            !head->location.isEmpty()) {
            const QUrl next = current.resolved(QUrl::fromEncoded(head->location));
            if (redirects >= kMaxRedirects)
                return networkErrorText(QNetworkReply::TooManyRedirectsError);
            if (tls && next.scheme().toLower() != QLatin1String("https"))
                return networkErrorText(QNetworkReply::InsecureRedirectError);
            current = next;
            continue;
        }

        // The answer has begun: from here on there is no time limit unless the whole answer
        // has one. The HTTP status plays no part; whatever body arrives is read.
        Utf8Validator utf8;
        std::optional<QString> failure;
        bool stopped = false;
        auto deliver = [&](QByteArrayView piece) {
            if (piece.isEmpty())
                return true;
            if (!utf8.feed(piece)) {
                failure = QStringLiteral("The answer is not valid UTF-8 text");
                return false;
            }
            if (!onPiece(piece)) {
                stopped = true;
                return false;
            }
            return true;
        };
        const bool noBody = status == 204 || status == 304;
        const bool chunked = !noBody && head->chunked;
        qint64 left = noBody ? 0 : chunked ? -1 : head->length; // -1: until the server closes
        ChunkReader chunks;
        bool broken = false;
        // Hands on received bytes, framing removed; false once reading should end.
        auto take = [&](const char *p, qint64 n) {
            if (chunked) {
                broken = !chunks.feed(p, p + n, deliver);
                return !broken && !failure && !stopped && !chunks.done();
            }
            if (left >= 0)
                n = qMin(n, left);
            if (!deliver(QByteArrayView(p, n)))
                return false;
            if (left >= 0)
                left -= n;
            return left != 0;
        };

        bool reading = left != 0 && take(received.constData(), received.size());
        received = QByteArray();
        // Every piece is read into this one buffer: no allocation per piece.
        QByteArray buffer(kPieceSize, Qt::Uninitialized);
        bool timedOut = false;
        while (reading) {
            const qint64 got = socket->read(buffer.data(), kPieceSize);
            if (got > 0) {
                reading = take(buffer.constData(), got);
                continue;
            }
            if (got < 0 ||
                !socket->waitForReadyRead(limitWholeAnswer ? remainingMs(beginBy) : -1)) {
                if (socket->bytesAvailable() > 0)
                    continue;
                timedOut = socket->error() == QAbstractSocket::SocketTimeoutError;
                break;
            }
        }
        socket->abort();

        if (failure)
            return failure;
        if (stopped)
            return std::nullopt;
        if (timedOut)
            return networkErrorText(QNetworkReply::TimeoutError);
        if (broken)
            return networkErrorText(QNetworkReply::ProtocolFailure);
        // A body that ended before its declared end was cut short.
        if ((chunked && !chunks.done()) || (!chunked && left > 0))
            return networkErrorText(QNetworkReply::RemoteHostClosedError);
        if (!utf8.finish())
            return QStringLiteral("The answer is not valid UTF-8 text");
        return std::nullopt;
    }
}

} // namespace zelto
