#pragma once

#include "support/http_server.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace zelto::test {

// The vendor's site on loopback: the service endpoint ("/player/api") with its actions and
// the update feed ("/desktop/latest.json"). It behaves like the real service by default;
// switches turn its answers into the broken shapes seen in the field.
class FakeVendorService : public QObject {
    Q_OBJECT

public:
    enum class Fault {
        None,
        NoJson,                // a body without any "{"
        WarningLine,           // a server warning printed before the JSON answer
        BrokenJson,            // text starting with "{" that is not JSON
        DataEmpty,             // "data" is an empty list
        DataNotObject,         // "data" holds a text instead of a record
        Refused,               // "success" 0 with a "MSG"
        RefusedWithoutMessage, // "success" 0 and nothing else
        KeyMismatch,           // "success" 0 with "MSG" "KEY_MISMATCH"
        Slow,                  // the normal answer, but only after slowDelayMs
        NotFound,              // status 404 with an HTML page
    };

    // One request to the endpoint, decoded.
    struct Call {
        QString action;
        QByteArray json; // the request object exactly as the client wrote it
        QJsonObject object;
        QStringList memberOrder; // names in the order they appear in `json`
        QByteArray userAgent;
        QByteArray accept;
        QByteArray contentType;
        QStringList formFields; // names of the form fields in the body
    };

    static constexpr const char *kRefusal = "The service refused the request";

    explicit FakeVendorService(QObject *parent = nullptr);

    HttpServer &server() { return m_server; }
    // Scheme, host and port, as ZELTO_VENDOR_SITE takes it.
    QString site() const;

    // Applies to every endpoint answer from now on.
    void setFault(Fault fault) { m_fault = fault; }
    // Faults for the next endpoint answers, one each, before `setFault`'s applies again.
    void queueFaults(QList<Fault> faults) { m_queued = std::move(faults); }
    // Applies to the update feed; NoJson and BrokenJson give a body that is not JSON.
    void setFeedFault(Fault fault) { m_feedFault = fault; }
    void setSlowDelayMs(int ms) { m_slowMs = ms; }

    // What "pl_sync" answers for any device.
    void setPlaylists(QJsonArray playlists) { m_playlists = std::move(playlists); }
    QJsonArray playlists() const { return m_playlists; }
    // Binds the playlists to one device key: any other key is refused with "KEY_MISMATCH".
    void bindKey(QString key) { m_boundKey = std::move(key); }

    void setLegalPage(const QString &page, const QString &title, const QString &text);
    // A record "tmdb_info" answers for the title, type ("movie" or "series") and year ("" for
    // a request without one).
    void setMetadata(const QString &title, const QString &type, const QString &year,
                     QJsonObject record);

    void setFeed(QJsonObject feed) { m_feed = std::move(feed); }

    QList<Call> calls() const { return m_calls; }
    QList<Call> calls(const QString &action) const;
    int feedRequests() const { return m_feedRequests; }
    void clearCalls();

    // Answers of the real service to the actions.
    QJsonObject answerFor(const Call &call);
    // Reads one endpoint request: the action, the request object and how it was sent.
    static Call decode(const Request &request);
    // The service's answer body around one result record.
    static QByteArray envelope(const QJsonObject &record);

private:
    Response endpoint(const Request &request);
    Response feed(const Request &request);
    Fault nextFault();

    HttpServer m_server;
    Fault m_fault = Fault::None;
    QList<Fault> m_queued;
    Fault m_feedFault = Fault::None;
    int m_slowMs = 10000;
    QJsonArray m_playlists;
    QString m_boundKey;
    QHash<QString, QJsonObject> m_legal;
    QHash<QString, QJsonObject> m_metadata;
    QJsonObject m_feed;
    QList<Call> m_calls;
    int m_feedRequests = 0;
};

} // namespace zelto::test
