#include "services/service_api.h"

#include "models/profile.h"

#include "main.h"
#include "services/device_id.h"
#include "services/remote_playlists.h"
#include "vendor_site.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace zelto {

namespace {

std::chrono::milliseconds g_limit{15000};
std::optional<QString> g_appVersion;

QByteArray jsonValue(const QJsonValue &value) {
    // QJsonDocument sorts object members, so each value is written on its own to keep the order.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

ServiceResult resultOf(const std::optional<QJsonObject> &record) {
    if (!record)
        return ServiceResult{ServiceApi::kUnreachable, false};
    return ServiceResult{ServiceApi::_text(record->value(QLatin1String("MSG"))),
                         ServiceApi::_successful(*record)};
}

} // namespace

const QString ServiceApi::kApplicationId = QStringLiteral("vur.aduduvudeziriviz.evurude");
const QString ServiceApi::kUnreachable =
    QStringLiteral("Could not reach the server. Check your internet and try again.");
const QByteArray ServiceApi::kUserAgent = QByteArrayLiteral("ZELTOPlayer/1.0 (windows)");
const QByteArray ServiceApi::kPlainUserAgent = QByteArrayLiteral("ZELTOPlayer/1.0");

std::chrono::milliseconds ServiceApi::timeLimit() {
    return g_limit;
}

void ServiceApi::setTimeLimit(std::chrono::milliseconds limit) {
    g_limit = limit;
}

QString ServiceApi::appVersion() {
    if (g_appVersion)
        return *g_appVersion;
    return platform().appVersion;
}

void ServiceApi::setAppVersion(std::optional<QString> version) {
    g_appVersion = std::move(version);
}

QNetworkAccessManager *ServiceApi::network() {
    // One client for the run; it goes with the application object, before statics are torn down.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return manager;
}

QString ServiceApi::_text(const QJsonValue &value) {
    return jsonText(value);
}

bool ServiceApi::_successful(const QJsonObject &record) {
    return _text(record.value(QLatin1String("success"))) == QLatin1String("1");
}

QByteArray ServiceApi::_requestJson(const ServiceMembers &members) {
    QByteArray out = "{";
    for (const auto &[name, value] : members) {
        if (out.size() > 1)
            out += ',';
        out += jsonValue(name) + ':' + jsonValue(value);
    }
    out += '}';
    return out;
}

QByteArray ServiceApi::_formBody(const ServiceMembers &members) {
    return QByteArrayLiteral("data=") + _requestJson(members).toBase64().toPercentEncoding();
}

ServiceApi::Answer ServiceApi::_decode(const QByteArray &body) {
    const QString text = QString::fromUtf8(body);
    const qsizetype start = text.indexOf(QLatin1Char('{'));
    if (start < 0)
        return Answer{Outcome::NoJson, {}};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.mid(start).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return Answer{Outcome::Malformed, {}};
    const QJsonValue data = doc.object().value(QLatin1String("data"));
    if (!data.isArray() || data.toArray().isEmpty() || !data.toArray().first().isObject())
        return Answer{Outcome::Malformed, {}};
    return Answer{Outcome::Record, data.toArray().first().toObject()};
}

QCoro::Task<ServiceApi::Reply> ServiceApi::_send(QNetworkRequest request,
                                                 std::optional<QByteArray> postBody,
                                                 std::chrono::milliseconds limit) {
    QNetworkAccessManager *manager = network();
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(postBody ? manager->post(request, *postBody)
                                                                : manager->get(request));
    QNetworkReply *pending = reply.get();
    // The flag outlives this frame: the timer may fire between the end here and the deletion.
    auto timedOut = std::make_shared<bool>(false);
    QTimer::singleShot(limit, pending, [pending, timedOut] {
        *timedOut = true;
        pending->abort();
    });
    if (!pending->isFinished())
        co_await pending;

    Reply out;
    const QVariant status = pending->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    out.status = status.isValid() ? status.toInt() : 0;
    out.reached = !*timedOut && out.status != 0;
    if (out.reached)
        out.body = pending->readAll();
    co_return out;
}

QCoro::Task<ServiceApi::Answer> ServiceApi::_post(ServiceMembers members, QByteArray userAgent,
                                                  std::chrono::milliseconds limit) {
    QNetworkRequest request(vendorUrl(QStringLiteral("/player/api")));
    request.setRawHeader(QByteArrayLiteral("User-Agent"), userAgent);
    request.setRawHeader(QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json"));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    std::optional<QByteArray> body = _formBody(members);
    const Reply reply = co_await _send(request, body, limit);
    // Any error status counts as a failed request, whatever its body says.
    if (!reply.reached || reply.status < 200 || reply.status >= 300)
        co_return Answer{Outcome::Unreachable, {}};
    co_return _decode(reply.body);
}

QCoro::Task<std::optional<QJsonObject>> ServiceApi::_call(ServiceMembers members) {
    ServiceMembers object{{QStringLiteral("application_id"), kApplicationId},
                          {QStringLiteral("package"), kApplicationId}};
    object.append(members);
    const QByteArray agent = kUserAgent;
    const std::chrono::milliseconds limit = timeLimit();
    const Answer answer = co_await _post(object, agent, limit);
    if (answer.outcome != Outcome::Record)
        co_return std::nullopt;
    co_return answer.record;
}

QCoro::Task<LegalPage> ServiceApi::legal(QString page) {
    ServiceMembers members{{QStringLiteral("helper_name"), QStringLiteral("get_legal")},
                           {QStringLiteral("page"), page}};
    const std::optional<QJsonObject> record = co_await _call(members);
    LegalPage out;
    if (record && _successful(*record)) {
        out.ok = true;
        out.title = _text(record->value(QLatin1String("title")));
        out.text = _text(record->value(QLatin1String("text")));
        co_return out;
    }
    out.ok = false;
    if (record)
        out.text = _text(record->value(QLatin1String("MSG")));
    out.title = page == QLatin1String("privacy") ? QStringLiteral("Privacy Policy")
                                                 : QStringLiteral("Terms & Conditions");
    co_return out;
}

QCoro::Task<ServiceResult> ServiceApi::deleteMyData() {
    const QString mac = co_await DeviceId::getDeviceMac();
    const QString helper = QStringLiteral("delete_data");
    ServiceMembers first{{QStringLiteral("helper_name"), helper}, {QStringLiteral("mac"), mac}};
    const std::optional<QJsonObject> record = co_await _call(first);

    const QString key = co_await RemotePlaylists::deviceKey();
    ServiceMembers second{{QStringLiteral("helper_name"), helper},
                          {QStringLiteral("mac"), mac},
                          {QStringLiteral("key"), key}};
    co_await _call(second);
    co_return resultOf(record);
}

QCoro::Task<ServiceResult> ServiceApi::sendReport(QString category, QString message) {
    const QString version = appVersion();
    const QString mac = co_await DeviceId::getDeviceMac();
    ServiceMembers members{{QStringLiteral("helper_name"), QStringLiteral("submit_report")},
                           {QStringLiteral("mac"), mac},
                           {QStringLiteral("category"), category},
                           {QStringLiteral("message"), message},
                           {QStringLiteral("platform"), QStringLiteral("windows")},
                           {QStringLiteral("app_version"), version}};
    const std::optional<QJsonObject> record = co_await _call(members);
    co_return resultOf(record);
}

} // namespace zelto
