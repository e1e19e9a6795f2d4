/*
 * Sends the application's requests to the vendor's endpoint and turns each answer into a small
 * result struct. An action lists its members in order; _call puts the application's identifiers in
 * front, _post encodes the whole as one form field and checks the status, _send does the HTTP
 * exchange, and _decode takes the first record out of the body. A failure at any of these stages
 * reaches the action as an empty optional, from which it builds an unsuccessful result. The time
 * limit and the version override are process-wide.
 */
#include "services/service_api.h"

#include "models/profile.h"
#include "models/record.h"

#include "platform/platform.h"
#include "services/device_id.h"
#include "services/remote_playlists.h"
#include "services/vendor_site.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <memory>

namespace zelto {

namespace {

// _call copies this before it sends, so a new value applies to later requests and not to one
// already waiting.
std::chrono::milliseconds g_limit{15000};
// While set, this wins over the platform's version; an empty text counts as set and is returned as
// it is.
std::optional<QString> g_appVersion;

// Service answers are small; a larger one is not the service's.
constexpr qint64 kMaxAnswerBytes = 16 * 1024 * 1024;

// Keeps "no answer" apart from "refused": without a record the message is kUnreachable, with one
// it is the service's own MSG, whether the action succeeded or not.
ServiceResult resultOf(const std::optional<QJsonObject> &record) {
    if (!record)
        return ServiceResult{ServiceApi::kUnreachable, false};
    return ServiceResult{ServiceApi::_text(record->value(QLatin1String("MSG"))),
                         ServiceApi::_successful(*record)};
}

} // namespace

const QString ServiceApi::kApplicationId = QStringLiteral("vur.aduduvudeziriviz.evurude");
// QT_TRANSLATE_NOOP only marks the text for the translation tools; the constant holds the English
// source, so translating is left to whoever shows it.
const QString ServiceApi::kUnreachable = QStringLiteral(
    QT_TRANSLATE_NOOP("zelto", "Could not reach the server. Check your internet and try again."));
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

QString ServiceApi::_text(const QJsonValue &value) {
    return jsonText(value);
}

bool ServiceApi::_successful(const QJsonObject &record) {
    // Compared as text, so that the number 1 and the string "1" both count as success.
    return _text(record.value(QLatin1String("success"))) == QLatin1String("1");
}

QByteArray ServiceApi::_requestJson(const ServiceMembers &members) {
    // Written member by member: a QJsonObject would sort them.
    QByteArray out = "{";
    for (const auto &[name, value] : members) {
        // The size exceeds 1 once a member follows the opening brace, so a comma goes before each
        // member but the first: {"a":1,"b":2}.
        if (out.size() > 1)
            out += ',';
        appendJsonString(out, name.toUtf8());
        out += ':';
        appendJsonValue(out, value);
    }
    out += '}';
    return out;
}

QByteArray ServiceApi::_formBody(const ServiceMembers &members) {
    // Base64 may contain "+", "/" and "=", which a form body reads differently ("+" is a space),
    // hence the percent-encoding. With no members, {} becomes e30= and the body data=e30%3D.
    return QByteArrayLiteral("data=") + _requestJson(members).toBase64().toPercentEncoding();
}

ServiceApi::Answer ServiceApi::_decode(const QByteArray &body) {
    const QString text = QString::fromUtf8(body);
    // Text in front of the first brace is skipped, but text after the object is not: the parser
    // then reports an error and the answer is Malformed.
    const qsizetype start = text.indexOf(QLatin1Char('{'));
    if (start < 0)
        return Answer{Outcome::NoJson, {}};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.mid(start).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return Answer{Outcome::Malformed, {}};
    const QJsonValue data = doc.object().value(QLatin1String("data"));
    // Further elements of the array are ignored; an empty array, or a first element that is not an
    // object, is Malformed.
    if (!data.isArray() || data.toArray().isEmpty() || !data.toArray().first().isObject())
        return Answer{Outcome::Malformed, {}};
    return Answer{Outcome::Record, data.toArray().first().toObject()};
}

// The parameters are taken by value because the coroutine needs them beyond its first suspension,
// when a caller's temporaries may be gone.
QCoro::Task<ServiceApi::Reply> ServiceApi::_send(QUrl url, HeaderList headers,
                                                 std::optional<QByteArray> postBody,
                                                 std::chrono::milliseconds limit) {
    HttpOptions options;
    options.headers = std::move(headers);
    options.postBody = std::move(postBody);
    options.limit = limit;
    options.limitWholeAnswer = true;
    // The answer is read as text by its decoder, which copes with stray bytes itself.
    options.utf8 = Utf8Check::Off;
    const HttpReply reply = co_await httpFetch(url, options, kMaxAnswerBytes);
    Reply out;
    out.status = reply.status;
    // An HTTP error such as 404 still counts as reached here; it is _post that turns it down.
    out.reached = !reply.failure && reply.status != 0;
    if (out.reached)
        out.body = reply.body;
    co_return out;
}

QCoro::Task<ServiceApi::Answer> ServiceApi::_post(ServiceMembers members, QByteArray userAgent,
                                                  std::chrono::milliseconds limit) {
    const HeaderList headers{{"User-Agent", userAgent},
                             {"Accept", "application/json"},
                             {"Content-Type", "application/x-www-form-urlencoded"}};
    std::optional<QByteArray> body = _formBody(members);
    const QUrl url = vendorUrl(QStringLiteral("/player/api"));
    const Reply reply = co_await _send(url, headers, body, limit);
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
    // The kind of failure ends here: callers of _call cannot tell an unreachable server from a
    // malformed answer, while _post still reports the difference.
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
    // Without success the title is chosen from the requested page: "privacy" gives the privacy
    // title, any other value the terms title. The text is then the service's MSG, or empty when
    // there was no record.
    out.title = page == QLatin1String("privacy")
                    ? QStringLiteral(QT_TRANSLATE_NOOP("zelto", "Privacy Policy"))
                    : QStringLiteral(QT_TRANSLATE_NOOP("zelto", "Terms & Conditions"));
    co_return out;
}

// Sends two requests in turn, the first naming the device by its mac alone, the second by mac and
// device key. The caller is told the outcome of the first. Asking for the key may create and store
// one when none exists.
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
