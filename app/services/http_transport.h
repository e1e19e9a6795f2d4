#pragma once

#include "services/cancel_token.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zelto {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// Set once by whoever owns a load to end it; the load's worker only reads it.
using CancelFlag = std::shared_ptr<const CancelToken>;

// Why an HTTP exchange (or a local file read the same way) ended without its whole answer.
enum class HttpFailure {
    Timeout,
    Idle,
    HostNotFound,
    Refused,
    Tls,
    Closed,
    TooManyRedirects,
    UnsafeRedirect,
    Unsupported,
    NotHttp,
    Damaged,
    TooLarge,
    NotUtf8,
    Proxy,
    Network,
    FileUnreadable,
    OutOfMemory,
    Cancelled,
    // The body arrived, but slower than the transport's lowest rate over a whole window.
    TooSlow,
    // The final answer's status was not 2xx; HttpOutcome::status says which.
    Unauthorized,
    NotFound,
    RateLimited,
    ServerFault,
    BadStatus,
};

// The English message of a failure: short, saying what to check, never the address (which
// carries secrets) nor a library's own text. It is the translation key: pass it through
// `failureMessage` (or `tr` when it has no status) on the UI thread.
QString httpFailureText(HttpFailure failure);

// The failure that a final answer's status stands for; none for 2xx and for no status (0).
std::optional<HttpFailure> statusFailure(int status);

// Translates a failure's message and puts the answer's status where it has a place for it.
QString failureMessage(const QString &english, int status);

// How the body's UTF-8 is checked before it reaches the reader.
enum class Utf8Check {
    Strict, // an invalid sequence fails the exchange
    Repair, // each invalid sequence becomes U+FFFD and reading goes on
    Off,    // the bytes pass as they came
};

struct HttpOptions {
    // Sent exactly, plus the Accept-Encoding the transport decodes itself.
    HeaderList headers;
    Utf8Check utf8 = Utf8Check::Strict;
    // The time limit from the start until the answer's head has arrived, or until its end
    // with `limitWholeAnswer`; none takes ProviderLimits::request().
    std::optional<std::chrono::milliseconds> limit;
    bool limitWholeAnswer = false;
    // A POST of this form-encoded body instead of a GET.
    std::optional<QByteArray> postBody;
    // Decoded body bytes beyond this fail the exchange; none takes ProviderLimits::maxAnswer().
    std::optional<qint64> maxBytes;
    CancelFlag cancel;
    // Read the body of an answer whose status is not 2xx instead of failing before it.
    bool readErrorBody = false;
    // Fixed name resolutions ("host:port:address[,address]"), for tests that need a host with
    // several addresses.
    QList<QByteArray> resolve;
    // Certificates to trust instead of the system's, for tests with a server of their own.
    QString caFile;
};

struct HttpOutcome {
    std::optional<HttpFailure> failure;
    // The final answer's status; 0 when none arrived (and for local files).
    int status = 0;
    // Bytes replaced by U+FFFD under Utf8Check::Repair.
    qint64 repairedBytes = 0;
    // What a 429 or 503 answer's Retry-After asked for.
    std::optional<std::chrono::seconds> retryAfter;
};

// The wait a Retry-After value asks for, as seconds or as an HTTP date after `now`; none when
// it is neither.
std::optional<std::chrono::seconds> parseRetryAfter(QByteArrayView value, const QDateTime &now);

// Fetches `url` on the calling thread, which must not be the UI thread, handing the decoded
// body to `onPiece` piece by piece as it arrives; `onPiece` returns false to stop reading early,
// which is no failure. A local file is read the same way. Exceptions thrown by `onPiece` end the
// exchange and pass on to the caller, except std::bad_alloc, which becomes OutOfMemory.
HttpOutcome httpGet(const QUrl &url, const HttpOptions &options,
                    const std::function<bool(QByteArrayView)> &onPiece);

// A whole answer for the small requests of the online services.
struct HttpReply {
    std::optional<HttpFailure> failure;
    int status = 0;
    QByteArray body;
};

// Runs one exchange on a worker and waits for it without blocking the UI thread; the body is
// bounded by `maxBytes`.
QCoro::Task<HttpReply> httpFetch(QUrl url, HttpOptions options, qint64 maxBytes);

// Decodes UTF-8 that arrives in pieces, putting U+FFFD in place of each invalid sequence (the
// longest prefix of a character that could still have been valid, or else one byte); a
// character split between pieces is carried over.
class Utf8Repair {
public:
    // Hands the repaired piece to `out`, the piece itself when it needed nothing; false when
    // `out` asked to stop.
    bool feed(QByteArrayView piece, const std::function<bool(QByteArrayView)> &out);
    // Ends the stream: a character left incomplete is replaced too.
    bool finish(const std::function<bool(QByteArrayView)> &out);
    qint64 replacedBytes() const { return m_replaced; }

private:
    // Repairs [p, end), leaving an incomplete last character in m_tail.
    void repair(const char *p, const char *end, QByteArray &out);

    QByteArray m_tail;
    QByteArray m_scratch;
    qint64 m_replaced = 0;
};

} // namespace zelto
