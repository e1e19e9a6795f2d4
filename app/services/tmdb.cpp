/*
 * Answers metadata lookups through the service's `tmdb_info` helper and keeps each outcome, none
 * included, in one process-wide table. `fetch` looks there first and posts only when the key is
 * missing, so a title asked for again costs no second request. The table, the last error and the
 * time limit are file-level state shared by all calls.
 */
#include "services/tmdb.h"

#include "services/service_api.h"

#include <QHash>

namespace zelto {

namespace {

QString g_lastError;
std::chrono::milliseconds g_limit{10000};

QHash<QString, std::optional<QJsonObject>> &cache() {
    static QHash<QString, std::optional<QJsonObject>> entries;
    return entries;
}

} // namespace

QString Tmdb::lastError() {
    return g_lastError;
}

std::chrono::milliseconds Tmdb::timeLimit() {
    return g_limit;
}

void Tmdb::setTimeLimit(std::chrono::milliseconds limit) {
    g_limit = limit;
}

// The kind comes first so that a film and a series of the same name stay apart: "true|Dark|2017"
// for the series, "false|Dark|null" for the film when no year is given.
QString Tmdb::_key(const QString &title, bool series, const std::optional<QString> &year) {
    return (series ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char('|') + title +
           QLatin1Char('|') + (year ? *year : QStringLiteral("null"));
}

QCoro::Task<std::optional<QJsonObject>> Tmdb::fetch(QString title, bool series,
                                                    std::optional<QString> year) {
    const QString key = _key(title, series, year);
    // The iterator is read before the coroutine first waits, so no insertion by another lookup can
    // invalidate it.
    if (const auto cached = cache().constFind(key); cached != cache().constEnd())
        co_return *cached;

    ServiceMembers members{
        {QStringLiteral("helper_name"), QStringLiteral("tmdb_info")},
        {QStringLiteral("application_id"), ServiceApi::kApplicationId},
        {QStringLiteral("package"), ServiceApi::kApplicationId},
        {QStringLiteral("title"), title},
        {QStringLiteral("type"), series ? QStringLiteral("series") : QStringLiteral("movie")}};
    // An empty year is left out of the request just like a missing one, although the two have
    // different keys.
    if (year && !year->isEmpty())
        members.append({QStringLiteral("year"), *year});
    const QByteArray agent = ServiceApi::kPlainUserAgent;
    const std::chrono::milliseconds limit = timeLimit();
    const ServiceApi::Answer answer = co_await ServiceApi::_post(members, agent, limit);

    std::optional<QJsonObject> result;
    switch (answer.outcome) {
    case ServiceApi::Outcome::Record:
        if (ServiceApi::_successful(answer.record)) {
            result = answer.record;
        } else {
            const QJsonValue message = answer.record.value(QLatin1String("MSG"));
            g_lastError = message.isUndefined() || message.isNull() ? QStringLiteral("no data")
                                                                    : ServiceApi::_text(message);
        }
        break;
    case ServiceApi::Outcome::NoJson:
        break;
    case ServiceApi::Outcome::Unreachable:
    case ServiceApi::Outcome::Malformed:
        g_lastError = QStringLiteral("panel unreachable / old panel file");
        break;
    }
    cache().insert(key, result);
    co_return result;
}

} // namespace zelto
