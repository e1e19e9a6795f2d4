#pragma once

#include "services/http_transport.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace zelto {

// Members of a request object in the order they are written; the service reads them in order.
using ServiceMembers = QList<QPair<QString, QJsonValue>>;

struct LegalPage {
    Q_GADGET
    Q_PROPERTY(bool ok MEMBER ok)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(QString title MEMBER title)
public:
    bool ok = false;
    QString text;
    QString title;
};

// Outcome of a problem report or a data deletion.
struct ServiceResult {
    Q_GADGET
    Q_PROPERTY(QString msg MEMBER msg)
    Q_PROPERTY(bool ok MEMBER ok)
public:
    QString msg;
    bool ok = false;
};

// The vendor's service endpoint: one POST form field carrying a Base64 JSON request, and a JSON
// answer whose first record tells how the action went. No operation ever fails towards its
// caller; every failure becomes an empty or unsuccessful result.
class ServiceApi {
public:
    ServiceApi() = delete;

    static const QString kApplicationId;
    static const QString kUnreachable;
    static const QByteArray kUserAgent;
    static const QByteArray kPlainUserAgent;

    static QCoro::Task<LegalPage> legal(QString page);
    static QCoro::Task<ServiceResult> deleteMyData();
    static QCoro::Task<ServiceResult> sendReport(QString category, QString message);

    // The result record of an action whose request object starts with the application's
    // identifiers; none when the request or its answer failed in any way.
    static QCoro::Task<std::optional<QJsonObject>> _call(ServiceMembers members);

    // How far an exchange with the endpoint got.
    enum class Outcome {
        Unreachable, // no connection, time-out or an error status
        NoJson,      // the body holds no "{"
        Malformed,   // not one JSON object, or no result record in it
        Record,
    };
    struct Answer {
        Outcome outcome = Outcome::Unreachable;
        QJsonObject record;
    };
    // One POST of `members` (written in the given order) to the endpoint.
    static QCoro::Task<Answer> _post(ServiceMembers members, QByteArray userAgent,
                                     std::chrono::milliseconds limit);

    // A whole HTTP exchange; `reached` is false for connection errors and time-outs only.
    struct Reply {
        bool reached = false;
        int status = 0;
        QByteArray body;
    };
    // GET when `postBody` is none, with exactly `headers`; `limit` covers the whole exchange.
    static QCoro::Task<Reply> _send(QUrl url, HeaderList headers,
                                    std::optional<QByteArray> postBody,
                                    std::chrono::milliseconds limit);

    static QByteArray _requestJson(const ServiceMembers &members);
    static QByteArray _formBody(const ServiceMembers &members);
    static Answer _decode(const QByteArray &body);
    static bool _successful(const QJsonObject &record);
    // A JSON value as the service's text: numbers without a needless fraction, "" for null.
    static QString _text(const QJsonValue &value);

    // The installed application's version text, "" when it is not known.
    static QString appVersion();
    static void setAppVersion(std::optional<QString> version);

    static std::chrono::milliseconds timeLimit();
    static void setTimeLimit(std::chrono::milliseconds limit);
};

} // namespace zelto

Q_DECLARE_METATYPE(zelto::LegalPage)
Q_DECLARE_METATYPE(zelto::ServiceResult)
