#pragma once

#include "support/http_server.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>

#include <functional>

namespace zelto::test {

// An Xtream panel on loopback HTTP answering "player_api.php" with the shapes real panels
// send: ids and numbers as strings, nulls, arrays in entries, both forms of a series'
// episodes and Base64 guide texts. Catalogues are generated to any size.
class FakeXtreamPanel {
public:
    FakeXtreamPanel();

    HttpServer &server() { return m_server; }
    // The server address as a user types it: scheme, host and port.
    QString address() const;

    QString user = QStringLiteral("alice");
    QString pass = QStringLiteral("s3cret&+ pw");
    // "Active", "Expired", ...; and the "auth" of a correct login.
    QString status = QStringLiteral("Active");
    QJsonValue auth = 1;
    QJsonValue expDate = QStringLiteral("1893456000");
    int liveCount = 3;
    int vodCount = 4;
    int seriesCount = 2;
    // Series info answers with "episodes" as an array of seasons instead of an object.
    bool episodesAsArray = false;
    // List answers go out in pieces of this size (0: one piece), with this delay between.
    int pieceSize = 0;
    int pieceDelayMs = 0;
    int firstByteDelayMs = 0;

    // Replaces the answer to one action ("" for the plain account request).
    void answer(const QString &action, HttpServer::Handler handler);
    QList<Request> requests() const { return m_server.requests(); }

    // The plain account answer as panels send it, echoing the login it was asked with; a wrong
    // login carries "auth" 0 and the status "Disabled".
    static QJsonObject accountAnswer(const QString &user, const QString &pass, bool authorised,
                                     const QJsonValue &auth, const QString &status,
                                     const QJsonValue &expDate, quint16 port, const QDateTime &now);

    static QByteArray liveStreams(int count);
    static QByteArray vodStreams(int count);
    static QByteArray series(int count);
    static QByteArray categories(int count, const QString &prefix);
    static QByteArray seriesInfo(const QString &seriesId, bool episodesAsArray);
    // A movie's details as "get_vod_info" gives them, for the movies of `count` listed ones; a
    // movie the panel does not list gets the empty "info" array panels send.
    static QByteArray vodInfo(const QString &streamId, int count);
    static QByteArray guide(const QString &streamId);

private:
    Response list(const QByteArray &body) const;
    Response dispatch(const Request &request);

    HttpServer m_server;
    QHash<QString, HttpServer::Handler> m_overrides;
};

} // namespace zelto::test
