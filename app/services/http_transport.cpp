/*
 * Fetches one web address or local file and streams its decoded body to the caller's callback in
 * pieces, reporting most problems as an HttpFailure value. httpGet runs a libcurl transfer on the
 * calling thread. libcurl's callbacks feed a Transfer, which waits for the final head, inflates
 * the body, bounds its size, checks or repairs its UTF-8 and then calls the caller. The first
 * failure recorded in that Transfer decides the outcome, and libcurl's own result code counts only
 * when there is none. Pauses asked for by a server are shared by all threads and waited out before
 * a new request to the same origin starts. httpFetch wraps the blocking call in a coroutine on a
 * small thread pool and collects the body.
 */
#include "services/http_transport.h"

#include "core/i18n.h"
#include "models/record.h"
#include "services/download_pool.h"
#include "services/inflater.h"
#include "services/provider_limits.h"

#include <QCoroFuture>
#include <QFile>
#include <QtConcurrent>

#ifdef Q_OS_WIN
#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>
#endif

#include <curl/curl.h>

#include <QHash>
#include <QThread>

#include <cstring>
#include <mutex>

namespace zelto {

namespace {

using Clock = std::chrono::steady_clock;

// Bytes read or decoded at a time: large enough to keep the per-piece work small, small enough
// that a piece never costs much memory.
constexpr qsizetype kPieceSize = 256 * 1024;
// As many as Qt's own HTTP client follows.
constexpr long kMaxRedirects = 50;
// No HTTP server sends a larger head; a bigger one is an endless stream of headers.
constexpr qint64 kMaxHeadBytes = 256 * 1024;
// How often a waiting transfer looks at its cancel flag and its time limits.
constexpr int kPollMs = 100;

// U+FFFD in UTF-8. It takes three bytes, so replacing a single bad byte makes the output two bytes
// longer.
const char kReplacement[] = "\xEF\xBF\xBD";

// Must run before the first libcurl handle is made. Threads that arrive together wait here until
// the one initialisation is done.
void initCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A character's length from its first byte, and the range its second byte must lie in; 0 for a
// byte that starts no character.
struct Lead {
    // The defaults for low and high are the full range of a continuation byte, so an entry such as
    // {3} needs to give only the length.
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
};

Lead leadOf(unsigned char c) {
    if (c < 0x80)
        return {1};
    // 0xC0 and 0xC1 could only spell ASCII in two bytes, an overlong form, so they fall through to
    // length 0.
    if (c >= 0xC2 && c <= 0xDF)
        return {2};
    // A second byte below 0xA0 would encode a value under U+0800, which has a shorter form.
    if (c == 0xE0)
        return {3, 0xA0, 0xBF};
    // A second byte above 0x9F would give a surrogate, U+D800 to U+DFFF, which UTF-8 does not
    // allow.
    if (c == 0xED)
        return {3, 0x80, 0x9F};
    if (c >= 0xE1 && c <= 0xEF)
        return {3};
    // A second byte below 0x90 would encode a value under U+10000, again an overlong form.
    if (c == 0xF0)
        return {4, 0x90, 0xBF};
    if (c >= 0xF1 && c <= 0xF3)
        return {4};
    // A second byte above 0x8F would go past U+10FFFF, the last code point.
    if (c == 0xF4)
        return {4, 0x80, 0x8F};
    // What remains is 0x80 to 0xBF, which only continue a character, 0xC0, 0xC1, and 0xF5 to 0xFF.
    return {0};
}

// Where the last character of `bytes` starts when it is cut off by the end, else the size.
qsizetype completeUpTo(QByteArrayView bytes) {
    const qsizetype n = bytes.size();
    // A character has at most four bytes, so a cut one has left at most three. For 'a' E2 82 the
    // walk skips 82, finds E2 at back = 2 with length 3, and returns 1: the two last bytes are
    // incomplete.
    for (qsizetype back = 1; back <= 3 && back <= n; ++back) {
        const auto c = static_cast<unsigned char>(bytes[n - back]);
        if ((c & 0xC0) == 0x80)
            continue;
        const Lead lead = leadOf(c);
        // A byte that starts no character has length 0 and so counts as complete. Judging it is
        // left to the validity check.
        return lead.length > back ? n - back : n;
    }
    // Reached for empty input or when only continuation bytes were seen. There is no start to hold
    // back.
    return n;
}

// Everything one exchange tracks, shared with libcurl's callbacks.
struct Transfer {
    // Both arguments are kept by reference and must outlive the Transfer.
    Transfer(const HttpOptions &o, const std::function<bool(QByteArrayView)> &piece)
        : options(o), onPiece(piece) {}

    const HttpOptions &options;
    const std::function<bool(QByteArrayView)> &onPiece;
    // Borrowed from httpGet, which owns the handle. It stays null for a local file, where endHead
    // is not called.
    CURL *easy = nullptr;
    // Counts until the final head arrives, or to the end of the body when whole is set.
    Clock::time_point deadline;
    std::chrono::milliseconds idle{0};
    qint64 maxBytes = 0;
    bool whole = false;

    // Set once the final head is in. It moves the transfer from the deadline to the idle limit and
    // makes header() ignore the fields of later lines.
    bool begun = false;
    Clock::time_point lastByte;
    // The body's rate is judged over whole windows from its first byte.
    qint64 lowSpeedBytes = 0;
    std::chrono::milliseconds lowSpeedWindow{0};
    Clock::time_point windowStart;
    qint64 windowBytes = 0;
    bool bodyStarted = false;
    std::optional<std::chrono::seconds> retryAfter;
    std::optional<HttpFailure> failure;
    // An exception from a callback, held until libcurl has returned and httpGet can throw it
    // again.
    std::exception_ptr thrown;
    // The caller's callback asked to end. This is not a failure, so it is kept apart from one.
    bool stopped = false;
    int status = 0;
    // Summed over all heads of the exchange, redirects and trailers included, and not reset
    // between them.
    qint64 headBytes = 0;
    // Counts bytes after inflating and before UTF-8 repair.
    qint64 delivered = 0;

    // The head being read; reset at each status line (interim answers and redirects).
    QList<qint64> lengths;
    // Repeated headers are joined with commas.
    QByteArray encoding;
    QByteArray location;
    bool locationMalformed = false;
    QByteArray retryAfterValue;

    // Null when the body arrives uncompressed.
    std::unique_ptr<Inflater> inflater;
    // Only the checker that options.utf8 selects is fed.
    Utf8Validator strict;
    Utf8Repair repair;

    // The reason to end the exchange now, if any.
    std::optional<HttpFailure> due() {
        // Looked at first, so a cancelled request is reported as cancelled even when a time limit
        // has passed as well.
        if (options.cancel && options.cancel->load(std::memory_order_relaxed))
            return HttpFailure::Cancelled;
        const Clock::time_point now = Clock::now();
        // Interim answers and redirects leave begun false, so one deadline covers the entire chain
        // of hops up to the final head.
        if ((!begun || whole) && now >= deadline)
            return HttpFailure::Timeout;
        if (begun && now - lastByte >= idle)
            return HttpFailure::Idle;
        // A floor of zero turns the rule off. With a floor of 1000 bytes and a window of 10 s, 999
        // bytes in the window end the transfer, while 1000 start a new window with the count back
        // at zero.
        if (bodyStarted && lowSpeedBytes > 0 && now - windowStart >= lowSpeedWindow) {
            if (windowBytes < lowSpeedBytes)
                return HttpFailure::TooSlow;
            windowStart = now;
            windowBytes = 0;
        }
        return std::nullopt;
    }

    // Keeps the first reason. Ending a transfer from a callback makes libcurl report an error too,
    // and that must not replace the real cause.
    void fail(HttpFailure why) {
        if (!failure)
            failure = why;
    }

    // Hands decoded bytes on through the size bound and the UTF-8 check.
    bool deliver(QByteArrayView piece) {
        // Success, not a stop: the caller is not called for an empty piece.
        if (piece.isEmpty())
            return true;
        delivered += piece.size();
        // Reaching the bound exactly is allowed. With a bound of 100, pieces of 60 and 40 pass and
        // one more byte fails. The piece that crosses is withheld, but earlier ones have already
        // gone out.
        if (delivered > maxBytes) {
            fail(HttpFailure::TooLarge);
            return false;
        }
        bool more = true;
        switch (options.utf8) {
        case Utf8Check::Strict:
            // The check runs before the piece is handed on, so a piece it rejects does not reach
            // the caller.
            if (!strict.feed(piece)) {
                fail(HttpFailure::NotUtf8);
                return false;
            }
            more = onPiece(piece);
            break;
        case Utf8Check::Repair:
            more = repair.feed(piece, onPiece);
            break;
        case Utf8Check::Off:
            more = onPiece(piece);
            break;
        }
        // Recorded so that httpGet can tell the caller's wish to stop from a broken transfer.
        if (!more)
            stopped = true;
        return more;
    }

    // The end of a complete body: what the UTF-8 check still holds.
    void finishBody() {
        // Call this only after the whole body has arrived, since a character still held then
        // counts as cut off. Repair may call onPiece here, so callers must be ready for its
        // exceptions.
        if (options.utf8 == Utf8Check::Strict && !strict.finish())
            fail(HttpFailure::NotUtf8);
        else if (options.utf8 == Utf8Check::Repair && !repair.finish(onPiece))
            stopped = true;
    }

    // These three return false to end the exchange, after recording why in failure or stopped.
    bool endHead();
    bool header(QByteArrayView line);
    bool body(QByteArrayView data);
};

// Of the other 3xx codes, one with a Location ends the exchange in endHead, and one without, such
// as a plain 304, is treated as a final answer.
bool isRedirect(long code) {
    return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

bool Transfer::endHead() {
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    // Repeated lengths must agree, or the end of the body would be ambiguous: 10 and 10 pass, 10
    // and 12 are refused.
    for (qint64 length : std::as_const(lengths)) {
        if (length != lengths.first()) {
            fail(HttpFailure::NotHttp);
            return false;
        }
    }
    // An interim answer. The real head follows, and its status line clears the fields gathered so
    // far.
    if (code >= 100 && code < 200)
        return true;
    // Only these are followed. libcurl would follow any other 3xx with a Location too, and the
    // head decoded would then not be the final answer's, so such an answer ends the exchange.
    if (code >= 300 && code < 400 && !isRedirect(code) && !location.isEmpty()) {
        // Set before failing so that the outcome carries the code along with the reason.
        begun = true;
        status = static_cast<int>(code);
        fail(HttpFailure::BadStatus);
        return false;
    }
    if (isRedirect(code) && !location.isEmpty()) {
        // libcurl follows it; only a web address, and never from a secure one to a plain one.
        const char *effective = nullptr;
        // The address that gave this answer, which after earlier hops is not the first one. A
        // relative Location must be resolved against it.
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
        const QUrl from = QUrl::fromEncoded(effective ? effective : "");
        const QUrl to = from.resolved(QUrl::fromEncoded(location));
        const QString scheme = to.scheme().toLower();
        const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
        const bool downgrade =
            from.scheme().toLower() == QLatin1String("https") && scheme != QLatin1String("https");
        // A step from http to https passes, one from https to http does not. A relative target
        // takes over the current scheme and so passes the scheme checks.
        if (locationMalformed || !to.isValid() || !web || downgrade) {
            fail(HttpFailure::UnsafeRedirect);
            return false;
        }
        // begun stays false, so the next head is read in full and the deadline keeps running.
        return true;
    }
    // From here on this is the final head.
    begun = true;
    status = static_cast<int>(code);
    // Read before the status check, because a 429 fails just below and httpGet still needs the
    // pause.
    if (!retryAfterValue.isEmpty())
        retryAfter = parseRetryAfter(retryAfterValue, QDateTime::currentDateTimeUtc());
    // An error page is never read as the list, the guide or the answer that was asked for.
    if (const auto failed = statusFailure(status); failed && !options.readErrorBody) {
        // With readErrorBody set this is skipped: the body is delivered, and the caller has to
        // look at the status.
        fail(*failed);
        return false;
    }
    // The decoder must exist before the first body byte, which arrives only after this call.
    const QByteArray coding = encoding.trimmed().toLower();
    if (coding == "gzip" || coding == "x-gzip") {
        inflater = std::make_unique<Inflater>(Inflater::Kind::Gzip);
    } else if (coding == "deflate") {
        inflater = std::make_unique<Inflater>(Inflater::Kind::Deflate);
    } else if (!coding.isEmpty() && coding != "identity") {
        // Only gzip and deflate can be decoded, and only one layer: two gzip headers join to
        // "gzip,gzip", match nothing and end here. Passing such a body on would hand raw
        // compressed bytes to the caller.
        fail(HttpFailure::Damaged);
        return false;
    }
    return true;
}

bool Transfer::header(QByteArrayView line) {
    // A header line is a sign of life too, so it restarts the idle clock.
    lastByte = Clock::now();
    headBytes += line.size();
    if (headBytes > kMaxHeadBytes) {
        fail(HttpFailure::NotHttp);
        return false;
    }
    // After the final head only the trailers of a chunked body come here.
    if (begun)
        return true;
    // A new head starts. Without the reset, a redirect's length or coding would be applied to the
    // answer that follows it.
    if (line.startsWith("HTTP/")) {
        lengths.clear();
        encoding.clear();
        location.clear();
        locationMalformed = false;
        retryAfterValue.clear();
        return true;
    }
    QByteArrayView text = line;
    // libcurl passes a line with its ending, so the line feed goes first and then the carriage
    // return before it. What is empty after that is the blank line that closes the head.
    if (text.endsWith('\n'))
        text.chop(1);
    if (text.endsWith('\r'))
        text.chop(1);
    if (text.isEmpty())
        return endHead();
    const qsizetype colon = text.indexOf(':');
    // A line without a name before a colon is skipped, not treated as an error.
    if (colon <= 0)
        return true;
    // Header names are case-insensitive, so they are compared in lower case.
    const QByteArray name = text.first(colon).trimmed().toByteArray().toLower();
    const QByteArrayView value = text.sliced(colon + 1).trimmed();
    if (name == "content-length") {
        bool ok = false;
        const qint64 length = value.toLongLong(&ok);
        // A negative length or a list such as "12, 12" in one header is refused, because the value
        // must be a single number.
        if (!ok || length < 0) {
            fail(HttpFailure::NotHttp);
            return false;
        }
        // Collected here and compared once the head is complete.
        lengths.append(length);
    } else if (name == "content-encoding") {
        if (!encoding.isEmpty())
            encoding += ',';
        encoding += value.toByteArray();
    } else if (name == "retry-after") {
        retryAfterValue = value.toByteArray();
    } else if (name == "location") {
        location = value.toByteArray();
        for (const char c : value) {
            const auto u = static_cast<unsigned char>(c);
            // A control character inside the address makes endHead refuse the redirect, rather
            // than trust two parsers to read it alike.
            if (u < 0x20 || u == 0x7F)
                locationMalformed = true;
        }
    }
    return true;
}

bool Transfer::body(QByteArrayView data) {
    lastByte = Clock::now();
    begun = true;
    if (!bodyStarted) {
        bodyStarted = true;
        // The rate window opens with the first body byte, so time the server spent preparing the
        // answer does not count as slow.
        windowStart = lastByte;
    }
    // Counts bytes as they came over the network, before inflating, since the rate is about the
    // connection.
    windowBytes += data.size();
    if (inflater) {
        const bool ok = inflater->feed(data, [this](QByteArrayView out) { return deliver(out); });
        // feed also returns false when deliver refused a piece. In that case the reason is already
        // recorded, and damaged() tells the two apart.
        if (!ok && inflater->damaged())
            fail(HttpFailure::Damaged);
        return ok;
    }
    return deliver(data);
}

// Runs a callback's work; an exception must not cross libcurl's C frames, so it is kept and
// the transfer ends.
template <typename F> bool guarded(Transfer &t, F &&work) {
    // Running out of memory becomes an ordinary failure. Any other exception goes into thrown, and
    // false ends the transfer.
    try {
        return work();
    } catch (const std::bad_alloc &) {
        t.fail(HttpFailure::OutOfMemory);
    } catch (...) {
        t.thrown = std::current_exception();
    }
    return false;
}

size_t onHeader(char *data, size_t size, size_t count, void *user) {
    auto &t = *static_cast<Transfer *>(user);
    const size_t n = size * count;
    // Any count other than n makes libcurl abort the transfer, so 0 signals the end. The cause is
    // then in failure, stopped or thrown.
    return guarded(t, [&] { return t.header(QByteArrayView(data, qsizetype(n))); }) ? n : 0;
}

size_t onBody(char *data, size_t size, size_t count, void *user) {
    auto &t = *static_cast<Transfer *>(user);
    const size_t n = size * count;
    return guarded(t, [&] { return t.body(QByteArrayView(data, qsizetype(n))); }) ? n : 0;
}

int onProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto &t = *static_cast<Transfer *>(user);
    // A nonzero return aborts the transfer, which lets a cancel or time limit take effect while
    // libcurl is busy inside a single perform call.
    if (const auto why = t.due()) {
        t.fail(*why);
        return 1;
    }
    return 0;
}

// Used only when the Transfer has no reason of its own, so aborts by the callbacks do not reach
// it.
HttpFailure failureOf(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return HttpFailure::HostNotFound;
    case CURLE_COULDNT_CONNECT:
        return HttpFailure::Refused;
    case CURLE_OPERATION_TIMEDOUT:
        return HttpFailure::Timeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
        return HttpFailure::Tls;
    // The connection was lost in the middle of the exchange, whichever side was sending.
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
        return HttpFailure::Closed;
    case CURLE_TOO_MANY_REDIRECTS:
        return HttpFailure::TooManyRedirects;
    case CURLE_URL_MALFORMAT:
        return HttpFailure::Unsupported;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
        return HttpFailure::NotHttp;
    case CURLE_BAD_CONTENT_ENCODING:
        return HttpFailure::Damaged;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_PROXY:
        return HttpFailure::Proxy;
    case CURLE_OUT_OF_MEMORY:
        return HttpFailure::OutOfMemory;
    default:
        return HttpFailure::Network;
    }
}

// The answer ends like a download: a playlist saved as a local file is read the same way.
HttpOutcome readFile(const QString &path, const HttpOptions &options,
                     const std::function<bool(QByteArrayView)> &onPiece) {
    HttpOutcome outcome;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        outcome.failure = HttpFailure::FileUnreadable;
        return outcome;
    }
    // Used here only for the size bound and the UTF-8 check. due() is not called, so a file has no
    // time limits.
    Transfer t(options, onPiece);
    t.maxBytes = options.maxBytes.value_or(ProviderLimits::maxAnswer());
    try {
        QByteArray buffer(kPieceSize, Qt::Uninitialized);
        while (!t.failure && !t.stopped) {
            if (options.cancel && options.cancel->load(std::memory_order_relaxed)) {
                t.fail(HttpFailure::Cancelled);
                break;
            }
            // Zero is the end of the file and a negative count a read error. Both leave the loop,
            // but only the second is a failure.
            const qint64 got = file.read(buffer.data(), kPieceSize);
            if (got < 0)
                t.fail(HttpFailure::FileUnreadable);
            if (got <= 0)
                break;
            // The result can be ignored because the loop condition looks at failure and stopped.
            t.deliver(QByteArrayView(buffer.constData(), got));
        }
        // Skipped after a failure or a stop: the body is then incomplete, and a half character at
        // its end means nothing.
        if (!t.failure && !t.stopped)
            t.finishBody();
    } catch (const std::bad_alloc &) {
        // Other exceptions from the callback pass through to the caller, as they do for a web
        // address.
        t.fail(HttpFailure::OutOfMemory);
    }
    outcome.failure = t.failure;
    outcome.repairedBytes = t.repair.replacedBytes();
    return outcome;
}

struct EasyDeleter {
    void operator()(CURL *easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM *multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

bool appendTo(std::unique_ptr<curl_slist, ListDeleter> &list, const QByteArray &line) {
    // libcurl copies the line and returns the head of the list. On null the old list is unchanged
    // and still owned by the pointer.
    curl_slist *next = curl_slist_append(list.get(), line.constData());
    if (!next)
        return false;
    // Let go first: for a list that already has entries, next is the same head, and reset alone
    // would free it.
    list.release();
    list.reset(next);
    return true;
}

#ifdef Q_OS_WIN
// The system's proxy for this address, in libcurl's form; empty for a direct connection.
QByteArray systemProxy(const QUrl &url) {
    // The first entry of a kind libcurl is given here wins, and other kinds are skipped. A NoProxy
    // entry ahead of a proxy therefore means a direct connection.
    for (const QNetworkProxy &proxy :
         QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url))) {
        const QByteArray host = proxy.hostName().toUtf8() + ':' + QByteArray::number(proxy.port());
        if (proxy.type() == QNetworkProxy::HttpProxy)
            return "http://" + host;
        // The "h" lets the proxy resolve the host name, so the name is not looked up locally.
        if (proxy.type() == QNetworkProxy::Socks5Proxy)
            return "socks5h://" + host;
        if (proxy.type() == QNetworkProxy::NoProxy)
            return QByteArray();
    }
    return QByteArray();
}

bool proxyFromEnvironment() {
    // One set variable is enough. CURLOPT_PROXY is then left alone, and libcurl reads the
    // environment itself.
    for (const char *name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        if (qEnvironmentVariableIsSet(name))
            return true;
    return false;
}
#endif

// When each origin may be asked again. Hold the mutex for every access, since requests run on
// several threads.
struct RetryTimes {
    std::mutex mutex;
    QHash<QString, Clock::time_point> notBefore;
};

RetryTimes &retryTimes() {
    // Never deleted, so a worker still running while the program exits can still use it.
    static RetryTimes *times = new RetryTimes;
    return *times;
}

void setRetryTime(const QString &origin, std::chrono::seconds after) {
    // A server asking for an hour is held to the maximum wait, so one header cannot block an
    // origin for longer than that.
    const auto wait = std::min<std::chrono::milliseconds>(after, ProviderLimits::maxRetryWait());
    RetryTimes &times = retryTimes();
    const std::lock_guard lock(times.mutex);
    // Bounds the map at 257 entries. Clearing it also forgets pauses that are still running, which
    // costs at most an early request.
    if (times.notBefore.size() > 256)
        times.notBefore.clear();
    // Replaces an earlier pause for the same origin, even a longer one.
    times.notBefore.insert(origin, Clock::now() + wait);
}

// Holds a request to a provider that asked for a pause until the pause is over; false when
// the request was cancelled meanwhile.
bool waitForRetryTime(const QString &origin, const CancelFlag &cancel) {
    Clock::time_point until;
    {
        RetryTimes &times = retryTimes();
        // Held only for the lookup. Sleeping under it would stall requests to all other origins.
        const std::lock_guard lock(times.mutex);
        const auto it = times.notBefore.constFind(origin);
        if (it == times.notBefore.constEnd())
            return true;
        until = *it;
    }
    // Bounded again here, in case the limit was lowered after the pause was set.
    until = std::min(until, Clock::now() + ProviderLimits::maxRetryWait());
    // An entry whose time has passed stays in the map and lets the request through at once.
    while (Clock::now() < until) {
        if (cancel && cancel->load())
            return false;
        QThread::msleep(kPollMs);
    }
    return true;
}

} // namespace

QString httpFailureText(HttpFailure failure) {
    // The text returned is the untranslated English, which failureMessage later uses as the key
    // for translation. QT_TRANSLATE_NOOP only marks it for the translation tools. The switch has
    // no default, so a compiler can warn when a new failure lacks a text.
    const char *text = "";
    switch (failure) {
    case HttpFailure::Timeout:
        text = QT_TRANSLATE_NOOP(
            "zelto", "The server did not answer in time: check the address and your connection");
        break;
    case HttpFailure::Idle:
        text = QT_TRANSLATE_NOOP("zelto", "The server stopped sending the answer: try again");
        break;
    case HttpFailure::HostNotFound:
        text = QT_TRANSLATE_NOOP("zelto", "Server not found: check the address");
        break;
    case HttpFailure::Refused:
        text = QT_TRANSLATE_NOOP("zelto", "Connection refused: check the address and port");
        break;
    case HttpFailure::Tls:
        text = QT_TRANSLATE_NOOP("zelto",
                                 "The secure connection failed: check the address (http or https)");
        break;
    case HttpFailure::Closed:
        text = QT_TRANSLATE_NOOP(
            "zelto", "The server closed the connection before the answer was complete: try again");
        break;
    case HttpFailure::TooManyRedirects:
        text =
            QT_TRANSLATE_NOOP("zelto", "The server redirected too many times: check the address");
        break;
    case HttpFailure::UnsafeRedirect:
        text = QT_TRANSLATE_NOOP(
            "zelto", "The server redirected to an address that is not allowed: check the address");
        break;
    case HttpFailure::Unsupported:
        text = QT_TRANSLATE_NOOP("zelto",
                                 "The address is not supported: use an http or https address");
        break;
    case HttpFailure::NotHttp:
        text = QT_TRANSLATE_NOOP(
            "zelto", "The server's answer is not valid HTTP: check the address and port");
        break;
    case HttpFailure::Damaged:
        text = QT_TRANSLATE_NOOP("zelto", "The server's answer could not be decoded: try again");
        break;
    case HttpFailure::TooLarge:
        text = QT_TRANSLATE_NOOP("zelto", "The answer is larger than 2 GB and cannot be loaded");
        break;
    case HttpFailure::NotUtf8:
        text = QT_TRANSLATE_NOOP("zelto", "The answer is not valid UTF-8 text");
        break;
    case HttpFailure::Proxy:
        text = QT_TRANSLATE_NOOP("zelto", "The proxy server failed: check your proxy settings");
        break;
    case HttpFailure::Network:
        text = QT_TRANSLATE_NOOP("zelto",
                                 "The connection failed: check your connection and try again");
        break;
    case HttpFailure::FileUnreadable:
        text = QT_TRANSLATE_NOOP("zelto", "The file cannot be read");
        break;
    case HttpFailure::OutOfMemory:
        text = QT_TRANSLATE_NOOP("zelto", "Not enough memory to load this list");
        break;
    case HttpFailure::Cancelled:
        text = QT_TRANSLATE_NOOP("zelto", "The load was cancelled");
        break;
    case HttpFailure::TooSlow:
        text = QT_TRANSLATE_NOOP(
            "zelto",
            "The server sends the answer too slowly: check your connection or try again later");
        break;
    case HttpFailure::Unauthorized:
        // This and the texts below contain %1, which failureMessage fills with the HTTP status. A
        // translation has to keep it.
        text = QT_TRANSLATE_NOOP(
            "zelto", "The provider refused the user name, password or link (%1): check them");
        break;
    case HttpFailure::NotFound:
        text = QT_TRANSLATE_NOOP("zelto",
                                 "The address was not found on the server (%1): check the address");
        break;
    case HttpFailure::RateLimited:
        text = QT_TRANSLATE_NOOP(
            "zelto", "The provider asks to wait before trying again (%1): try again in a minute");
        break;
    case HttpFailure::ServerFault:
        text = QT_TRANSLATE_NOOP(
            "zelto", "The provider did not answer (%1): it has a fault, try again later");
        break;
    case HttpFailure::BadStatus:
        text = QT_TRANSLATE_NOOP("zelto", "The server answered with error %1: check the address");
        break;
    }
    return QString::fromUtf8(text);
}

std::optional<HttpFailure> statusFailure(int status) {
    // Zero or less means there was no HTTP status, so there is nothing to judge: 0 and 204 both
    // give no failure.
    if (status <= 0 || (status >= 200 && status < 300))
        return std::nullopt;
    if (status == 401 || status == 403)
        return HttpFailure::Unauthorized;
    // Here the proxy, not the provider, wants credentials, so this must not be reported as a wrong
    // user name or password.
    if (status == 407)
        return HttpFailure::Proxy;
    if (status == 404 || status == 410)
        return HttpFailure::NotFound;
    if (status == 429)
        return HttpFailure::RateLimited;
    if (status >= 500 && status < 600)
        return HttpFailure::ServerFault;
    // Everything else, such as 304, 400 or 418.
    return HttpFailure::BadStatus;
}

QString failureMessage(const QString &english, int status) {
    // Expects the English text, not one already translated. Filling in the status afterwards turns
    // "(%1)" into "(404)" in any language.
    const QString text = tr(english);
    // Texts without the placeholder are left alone, since arg() would warn about the missing
    // marker.
    return text.contains(QLatin1String("%1")) ? text.arg(status) : text;
}

std::optional<std::chrono::seconds> parseRetryAfter(QByteArrayView value, const QDateTime &now) {
    const QByteArrayView text = value.trimmed();
    bool ok = false;
    const qint64 seconds = text.toLongLong(&ok);
    // "120" gives 120 seconds, and "-5" gives nothing. A number is not tried as a date.
    if (ok)
        return seconds >= 0 ? std::optional(std::chrono::seconds(seconds)) : std::nullopt;
    // An HTTP date ends in "GMT", which Qt's RFC 2822 reading takes only as an offset.
    QString date = QString::fromLatin1(text.toByteArray());
    // For example "10:00:30 GMT" at the end becomes "10:00:30 +0000". With now at 10:00:00 on that
    // day the result is 30 seconds.
    if (date.endsWith(QLatin1String(" GMT")))
        date = date.chopped(4) + QLatin1String(" +0000");
    const QDateTime when = QDateTime::fromString(date, Qt::RFC2822Date);
    if (!when.isValid())
        return std::nullopt;
    // A date already past means no wait, not a negative one.
    return std::chrono::seconds(std::max<qint64>(0, now.secsTo(when)));
}

HttpOutcome httpGet(const QUrl &url, const HttpOptions &options,
                    const std::function<bool(QByteArrayView)> &onPiece) {
    // Blocks until the exchange ends, and calls onPiece on this same thread. An exception from
    // onPiece other than std::bad_alloc is thrown on to the caller.
    if (url.isLocalFile())
        return readFile(url.toLocalFile(), options, onPiece);
    HttpOutcome outcome;
    const QString scheme = url.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty()) {
        outcome.failure = HttpFailure::Unsupported;
        return outcome;
    }
    initCurl();

    // A load queued behind others may have been given up before its turn came.
    if (options.cancel && options.cancel->load()) {
        outcome.failure = HttpFailure::Cancelled;
        return outcome;
    }
    const QString origin = originOf(url);
    // The pause is waited out before the start time is taken below, so it does not use up the
    // request's own time limit.
    if (!waitForRetryTime(origin, options.cancel)) {
        outcome.failure = HttpFailure::Cancelled;
        return outcome;
    }

    Transfer t(options, onPiece);
    const Clock::time_point start = Clock::now();
    t.deadline = start + options.limit.value_or(ProviderLimits::request());
    t.lastByte = start;
    t.idle = ProviderLimits::idle();
    t.whole = options.limitWholeAnswer;
    t.maxBytes = options.maxBytes.value_or(ProviderLimits::maxAnswer());
    t.lowSpeedBytes = ProviderLimits::lowSpeedBytes();
    t.lowSpeedWindow = ProviderLimits::lowSpeedWindow();

    // Owners are destroyed in reverse order, so both lists outlive the transfer and the multi
    // handle goes before the easy one.
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    std::unique_ptr<curl_slist, ListDeleter> headers;
    std::unique_ptr<curl_slist, ListDeleter> resolve;
    if (!easy || !multi) {
        outcome.failure = HttpFailure::OutOfMemory;
        return outcome;
    }
    t.easy = easy.get();
    CURL *e = easy.get();

    bool hasAccept = false;
    bool ok = true;
    for (const auto &[name, value] : options.headers) {
        hasAccept = hasAccept || name.compare("Accept", Qt::CaseInsensitive) == 0;
        // After one failed append the rest are skipped, and ok reports it once below.
        ok = ok && appendTo(headers, name + ": " + value);
    }
    // libcurl adds these of its own; the request carries only the caller's headers.
    if (!hasAccept)
        ok = ok && appendTo(headers, "Accept:");
    // A name with nothing after the colon tells libcurl to leave that header out. Without Expect,
    // a larger POST does not wait for an interim answer before its body is sent.
    ok = ok && appendTo(headers, "Expect:");
    for (const QByteArray &entry : options.resolve)
        ok = ok && appendTo(resolve, entry);
    if (!ok) {
        outcome.failure = HttpFailure::OutOfMemory;
        return outcome;
    }

    const QByteArray address = url.toEncoded();
    curl_easy_setopt(e, CURLOPT_URL, address.constData());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // This depends on the first scheme only: a chain of http, https, http would pass here and is
    // stopped by endHead.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR,
                     scheme == QLatin1String("https") ? "https" : "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
    // libcurl keeps a pointer to this list and does not copy it, so it must live until the
    // transfer is over.
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    // The header is libcurl's; the decoding is ours, so that a cut-off compressed body is
    // noticed rather than passed on shorter.
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    // Transfers run on several threads, where libcurl must not rely on signals for its timeouts.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Otherwise a proxy's answer to CONNECT would reach header() and be taken for the server's own
    // head.
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, long(kPieceSize));
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    // Progress is off by default, and onProgress would then not be called.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
    if (resolve)
        curl_easy_setopt(e, CURLOPT_RESOLVE, resolve.get());
    const QByteArray caFile = QFile::encodeName(options.caFile);
    if (!caFile.isEmpty())
        curl_easy_setopt(e, CURLOPT_CAINFO, caFile.constData());
    if (options.postBody) {
        // The size must be set before the copy, because it tells libcurl how many bytes to take.
        // Without it the body would end at its first zero byte.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(options.postBody->size()));
        curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, options.postBody->constData());
    }
#ifdef Q_OS_WIN
    // Elsewhere libcurl takes the proxy from the environment, as other programs there do.
    if (!proxyFromEnvironment()) {
        const QByteArray proxy = systemProxy(url);
        if (!proxy.isEmpty())
            curl_easy_setopt(e, CURLOPT_PROXY, proxy.constData());
    }
#endif

    curl_multi_add_handle(multi.get(), e);
    CURLcode result = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            t.fail(HttpFailure::Network);
            break;
        }
        if (running == 0) {
            int left = 0;
            // Read before the handle is removed, since removing it discards its messages.
            while (CURLMsg *message = curl_multi_info_read(multi.get(), &left)) {
                if (message->msg == CURLMSG_DONE)
                    result = message->data.result;
            }
            break;
        }
        // libcurl calls the progress function only while it works on the transfer; waits
        // for a name or a first byte are checked here.
        if (const auto why = t.due()) {
            t.fail(*why);
            break;
        }
        // Returns as soon as a socket is ready, and otherwise after kPollMs, so a cancel is
        // noticed even on a silent connection.
        curl_multi_poll(multi.get(), nullptr, 0, kPollMs, nullptr);
    }
    // Every way out of the loop comes through here, so the handle is detached before anything is
    // freed or thrown.
    curl_multi_remove_handle(multi.get(), e);

    if (t.thrown)
        std::rethrow_exception(t.thrown);
    outcome.status = t.status;
    outcome.retryAfter = t.retryAfter;
    // The 503 is tested by status because several codes share one failure value. A later request
    // to this origin then waits in waitForRetryTime.
    if (t.retryAfter && (t.failure == HttpFailure::RateLimited || t.status == 503))
        setRetryTime(origin, *t.retryAfter);
    // The caller had enough. libcurl reports a write error for this, which must not be turned into
    // a failure.
    if (t.stopped && !t.failure)
        return outcome;
    if (!t.failure && result == CURLE_UNSUPPORTED_PROTOCOL) {
        // The first address was checked before: after a redirect this is where it led,
        // otherwise the answer had no HTTP status line.
        long code = 0;
        curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &code);
        t.fail(code >= 300 && code < 400 ? HttpFailure::UnsafeRedirect : HttpFailure::NotHttp);
    }
    if (!t.failure && result != CURLE_OK) {
        // A proxy that refuses the tunnel answers the CONNECT, which never reaches the head.
        long connectCode = 0;
        curl_easy_getinfo(e, CURLINFO_HTTP_CONNECTCODE, &connectCode);
        // For example, a proxy answering CONNECT with 407 is a proxy failure. After 200, or 0 when
        // no tunnel was used, libcurl's code decides.
        t.fail(connectCode >= 300 ? HttpFailure::Proxy : failureOf(result));
    }
    if (!t.failure) {
        // libcurl saw a proper end, but the compressed stream had not reached its own: the body
        // was cut off.
        if (t.inflater && !t.inflater->complete())
            t.fail(HttpFailure::Closed);
        else
            guarded(t, [&] {
                // May call onPiece one last time, so it runs guarded like the callbacks.
                t.finishBody();
                return true;
            });
        if (t.thrown)
            std::rethrow_exception(t.thrown);
    }
    outcome.failure = t.failure;
    outcome.repairedBytes = t.repair.replacedBytes();
    return outcome;
}

QThreadPool &servicePool() {
    // Service calls wait for the network on threads of their own, so that a list download
    // never holds them up.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        // At most four calls run at once and more wait in the queue. A call sitting out a retry
        // pause occupies its thread too.
        p->setMaxThreadCount(4);
        return p;
    }();
    return *pool;
}

QCoro::Task<HttpReply> httpFetch(QUrl url, HttpOptions options, qint64 maxBytes) {
    // The parameters are taken by value because the coroutine may be suspended long after its
    // caller's arguments are gone. The explicit bound replaces any set in options.
    options.maxBytes = maxBytes;
    QFuture<HttpReply> pending = QtConcurrent::run(&servicePool(), [url, options] {
        HttpReply reply;
        try {
            const HttpOutcome outcome = httpGet(url, options, [&reply](QByteArrayView piece) {
                reply.body.append(piece);
                return true;
            });
            reply.failure = outcome.failure;
            reply.status = outcome.status;
        } catch (const std::bad_alloc &) {
            // Covers memory running out outside the guarded callbacks, for instance while the
            // request is prepared.
            reply.failure = HttpFailure::OutOfMemory;
        }
        // A failed request may have delivered part of its body already. Clearing it keeps a caller
        // from using a truncated answer.
        if (reply.failure)
            reply.body.clear();
        return reply;
    });
    co_return co_await pending;
}

// ---------------------------------------------------------------------------------------

bool Utf8Repair::feed(QByteArrayView piece, const std::function<bool(QByteArrayView)> &out) {
    QByteArray joined;
    if (!m_tail.isEmpty()) {
        // piece is pointed at joined, which therefore has to stay alive to the end of the
        // function.
        joined = m_tail + piece.toByteArray();
        m_tail.clear();
        piece = joined;
    }
    const qsizetype complete = completeUpTo(piece);
    // The common case passes the bytes on without repairing them. For 'a' E2 82 the caller gets
    // 'a' and two bytes are kept; when AC comes next, the joined E2 82 AC is complete and goes out
    // whole.
    if (isValidUtf8(piece.first(complete))) {
        m_tail = piece.sliced(complete).toByteArray();
        return complete == 0 || out(piece.first(complete));
    }
    m_scratch.clear();
    // Gets the whole piece, not only the complete part, and puts a cut-off end into m_tail itself.
    repair(piece.data(), piece.data() + piece.size(), m_scratch);
    return m_scratch.isEmpty() || out(m_scratch);
}

bool Utf8Repair::finish(const std::function<bool(QByteArrayView)> &out) {
    if (m_tail.isEmpty())
        return true;
    // Whatever is left is a character the stream cut off.
    m_scratch.clear();
    // Moved out because repair may write m_tail while it reads these bytes.
    const QByteArray tail = std::move(m_tail);
    m_tail.clear();
    repair(tail.constData(), tail.constData() + tail.size(), m_scratch);
    // A start that was valid so far is put back by repair and counted here: E2 82 adds 2 to
    // m_replaced and gives one replacement character. A tail like E0 80 is already wrong and has
    // been replaced inside repair.
    if (!m_tail.isEmpty()) {
        m_replaced += m_tail.size();
        m_scratch.append(kReplacement);
        m_tail.clear();
    }
    return out(m_scratch);
}

void Utf8Repair::repair(const char *p, const char *end, QByteArray &out) {
    out.reserve(out.size() + (end - p) + 16);
    while (p < end) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x80) {
            out.append(char(c));
            ++p;
            continue;
        }
        const Lead lead = leadOf(c);
        // The number of bytes that fit the character so far; 0 when the first byte cannot start
        // one.
        int good = lead.length > 0 ? 1 : 0;
        bool cut = false;
        while (good > 0 && good < lead.length) {
            if (p + good >= end) {
                cut = true;
                break;
            }
            const auto b = static_cast<unsigned char>(p[good]);
            // Only the second byte has a narrowed range. Later ones may be any continuation byte.
            const unsigned char low = good == 1 ? lead.low : 0x80;
            const unsigned char high = good == 1 ? lead.high : 0xBF;
            if (b < low || b > high)
                break;
            ++good;
        }
        if (cut) {
            // Not bad yet, as the next piece may complete it. Nothing is counted or written for it
            // here.
            m_tail = QByteArray(p, end - p);
            return;
        }
        if (good == lead.length && good > 0) {
            out.append(p, good);
            p += good;
            continue;
        }
        // The part that fitted is replaced as one, and the byte that broke it is read again as a
        // new start. E2 82 41 gives one replacement character, adds 2 to m_replaced and keeps the
        // 'A'. Advancing by at least one byte guarantees that the loop ends.
        const int bad = good > 0 ? good : 1;
        m_replaced += bad;
        out.append(kReplacement);
        p += bad;
    }
}

} // namespace zelto
