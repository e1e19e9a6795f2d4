/*
 * Answers the endpoint and the update feed from data held in memory. An endpoint request is
 * decoded into a Call, logged and answered by answerFor, after which the fault from nextFault may
 * replace or delay that answer. The feed has its own fault and counter and does not use up queued
 * faults. Playlists and the bound key are shared state, so a "delete_data" request changes what
 * later "pl_sync" requests get.
 */
#include "support/fake_vendor_service.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace zelto::test {

namespace {

QJsonObject refusal(const QString &message) {
    return QJsonObject{{"success", 0}, {"MSG", message}};
}

// The newlines keep the three parts apart. An empty year still leaves its separator, so a lookup
// without a year finds only a record stored without one.
QString metadataKey(const QString &title, const QString &type, const QString &year) {
    return title + '\n' + type + '\n' + year;
}

// Works on the raw text because QJsonObject sorts its keys and loses the written order: for
// {"mac":"x","key":"y"} this returns mac, key. A repeated name is listed twice, and escapes inside
// names are left undecoded.
QStringList topLevelNames(const QByteArray &json) {
    // The request object is flat, so every quoted text followed by ":" is a member name.
    static const QRegularExpression name(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\"\\s*:"));
    QStringList out;
    auto it = name.globalMatch(QString::fromUtf8(json));
    while (it.hasNext())
        out.append(it.next().captured(1));
    return out;
}

} // namespace

// Sets up two legal pages and a feed, so those requests have answers before a test configures
// anything.
FakeVendorService::FakeVendorService(QObject *parent) : QObject(parent) {
    setLegalPage(QStringLiteral("terms"), QStringLiteral("Terms & Conditions"),
                 QStringLiteral("Use the player with playlists you are entitled to."));
    setLegalPage(QStringLiteral("privacy"), QStringLiteral("Privacy Policy"),
                 QStringLiteral("We keep the device identifier and your attached playlists."));
    m_feed =
        QJsonObject{{"version", "1.0.0"}, {"windows_url", "https://example.invalid/1.0.0.exe"}};
    m_server.route(QStringLiteral("/player/api"),
                   [this](const Request &request) { return endpoint(request); });
    m_server.route(QStringLiteral("/desktop/latest.json"),
                   [this](const Request &request) { return feed(request); });
}

QString FakeVendorService::site() const {
    return QStringLiteral("http://127.0.0.1:") + QString::number(m_server.port());
}

void FakeVendorService::setLegalPage(const QString &page, const QString &title,
                                     const QString &text) {
    // "success" is stored with the page, so answerFor can return the entry unchanged. Setting the
    // same page again replaces it.
    m_legal.insert(page, QJsonObject{{"success", 1}, {"title", title}, {"text", text}});
}

void FakeVendorService::setMetadata(const QString &title, const QString &type, const QString &year,
                                    QJsonObject record) {
    // Added to the by-value copy, so the caller's object is untouched; a "success" already in the
    // record is overwritten.
    record.insert("success", 1);
    m_metadata.insert(metadataKey(title, type, year), record);
}

QList<FakeVendorService::Call> FakeVendorService::calls(const QString &action) const {
    QList<Call> out;
    for (const Call &call : m_calls) {
        if (call.action == action)
            out.append(call);
    }
    return out;
}

// Resets only the logs and the feed counter. Faults, including queued ones, playlists, the bound
// key and stored records stay as they are.
void FakeVendorService::clearCalls() {
    m_calls.clear();
    m_feedRequests = 0;
    m_server.clearRequests();
}

FakeVendorService::Fault FakeVendorService::nextFault() {
    // Queued faults are used up first, one per endpoint request. With Slow and NotFound queued and
    // no standing fault, the third request is answered normally.
    if (!m_queued.isEmpty())
        return m_queued.takeFirst();
    return m_fault;
}

QJsonObject FakeVendorService::answerFor(const Call &call) {
    const QJsonObject &in = call.object;
    const QString mac = in.value("mac").toString();
    if (call.action == QLatin1String("pl_sync")) {
        // Checked before the binding, so a request without a key gets "Missing device" and not
        // "KEY_MISMATCH".
        if (mac.isEmpty() || in.value("key").toString().isEmpty())
            return refusal("Missing device");
        // While no key is bound, any non-empty key is accepted.
        if (!m_boundKey.isEmpty() && in.value("key").toString() != m_boundKey)
            return refusal("KEY_MISMATCH");
        return QJsonObject{{"success", 1}, {"playlists", m_playlists}};
    }
    if (call.action == QLatin1String("get_legal")) {
        const QString page = in.value("page").toString();
        return m_legal.contains(page) ? m_legal.value(page) : refusal("Unknown page");
    }
    if (call.action == QLatin1String("submit_report")) {
        // The message is trimmed first, so one made only of spaces counts as empty.
        if (mac.isEmpty() || in.value("message").toString().trimmed().isEmpty())
            return refusal("Please describe the problem");
        return QJsonObject{{"success", 1}, {"MSG", "Thank you, your report was sent."}};
    }
    if (call.action == QLatin1String("delete_data")) {
        if (mac.isEmpty())
            return refusal("Missing device");
        // Deleting the device's data detaches its playlists and frees its key.
        m_playlists = QJsonArray();
        m_boundKey.clear();
        return QJsonObject{{"success", 1}, {"MSG", "Your data has been deleted."}};
    }
    if (call.action == QLatin1String("tmdb_info")) {
        const QString key = metadataKey(in.value("title").toString(), in.value("type").toString(),
                                        in.value("year").toString());
        return m_metadata.contains(key) ? m_metadata.value(key) : refusal("Title not found");
    }
    // Also reached when the request could not be decoded, since its action is then empty.
    return refusal("Unknown helper");
}

QByteArray FakeVendorService::envelope(const QJsonObject &record) {
    // The record is the only element of the "data" array, as in {"data":[{"success":1}]}.
    return QJsonDocument(QJsonObject{{"data", QJsonArray{record}}}).toJson(QJsonDocument::Compact);
}

FakeVendorService::Call FakeVendorService::decode(const Request &request) {
    Call call;
    call.userAgent = request.header("User-Agent");
    call.accept = request.header("Accept");
    call.contentType = request.header("Content-Type");
    const QUrlQuery form = request.form();
    for (const auto &item : form.queryItems())
        call.formFields.append(item.first);
    // With this option a bad character makes the whole result empty instead of being skipped. The
    // object and action are then empty too, yet the call is still returned and logged.
    call.json = QByteArray::fromBase64(form.queryItemValue("data", QUrl::FullyDecoded).toLatin1(),
                                       QByteArray::AbortOnBase64DecodingErrors);
    call.object = QJsonDocument::fromJson(call.json).object();
    call.memberOrder = topLevelNames(call.json);
    call.action = call.object.value("helper_name").toString();
    return call;
}

Response FakeVendorService::endpoint(const Request &request) {
    const Call call = decode(request);
    // Logged before the fault is chosen, so requests that get a broken answer also show up in
    // calls().
    m_calls.append(call);

    const Fault fault = nextFault();
    // Runs whatever the fault is, so "delete_data" still clears the playlists when the client
    // receives a 404. A request that is not a POST never reaches answerFor and changes nothing.
    const QJsonObject record = request.method == QLatin1String("POST")
                                   ? answerFor(call)
                                   : refusal("Only POST is accepted");
    switch (fault) {
    case Fault::None:
        return Response::json(envelope(record));
    case Fault::NoJson:
        return Response::text("Service temporarily unavailable");
    case Fault::WarningLine:
        return Response::text("<b>Warning</b>: Undefined index: page in /srv/api.php on line 41\n" +
                              envelope(record));
    case Fault::BrokenJson:
        return Response::json("{\"data\":[{\"success\":1,");
    case Fault::DataEmpty:
        return Response::json("{\"data\":[]}");
    case Fault::DataNotObject:
        return Response::json("{\"data\":[\"ok\"]}");
    case Fault::Refused:
        return Response::json(envelope(refusal(kRefusal)));
    case Fault::RefusedWithoutMessage:
        return Response::json(envelope(QJsonObject{{"success", 0}}));
    case Fault::KeyMismatch:
        return Response::json(envelope(refusal("KEY_MISMATCH")));
    case Fault::Slow: {
        Response slow = Response::json(envelope(record));
        slow.firstByteDelayMs = m_slowMs;
        return slow;
    }
    case Fault::NotFound:
        break;
    }
    // The style rule puts a "{" into a page without JSON, so a client cannot take a brace as proof
    // that an answer follows.
    Response missing =
        Response::text("<html><style>body{color:#333}</style><h1>Not Found</h1></html>", 404);
    missing.setHeader("Content-Type", "text/html");
    return missing;
}

Response FakeVendorService::feed(const Request &) {
    // Counted before the fault is looked at, so failed feed requests are included.
    ++m_feedRequests;
    const QByteArray body = QJsonDocument(m_feed).toJson(QJsonDocument::Compact);
    switch (m_feedFault) {
    case Fault::NotFound:
        return Response::text("not found", 404);
    case Fault::Slow: {
        Response slow = Response::json(body);
        slow.firstByteDelayMs = m_slowMs;
        return slow;
    }
    case Fault::NoJson:
        return Response::text("Service temporarily unavailable");
    case Fault::BrokenJson:
        return Response::json("{\"version\":\"9.9.9\",");
    // Faults that have no feed form, such as Refused or DataEmpty, give the normal feed.
    default:
        return Response::json(body);
    }
}

} // namespace zelto::test
