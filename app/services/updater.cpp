/*
 * Fetches the vendor's update feed once per call and turns it into an offer or none. `check` puts
 * the answer through a row of tests, namely transport, JSON, version, platform and address scheme,
 * and the first that fails ends it with none, so callers learn no reason. The time limit is the
 * only state kept between calls.
 */
#include "services/updater.h"

#include "services/service_api.h"
#include "services/vendor_site.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace zelto {

namespace {

std::chrono::milliseconds g_limit{10000};

// A missing part counts as 0, so 2.1 equals 2.1.0, and so does one that `toInt` refuses, such as
// "3-beta".
int versionPart(const QStringList &parts, qsizetype index) {
    if (index >= parts.size())
        return 0;
    bool ok = false;
    const int value = parts.at(index).toInt(&ok);
    return ok ? value : 0;
}

} // namespace

std::chrono::milliseconds Updater::timeLimit() {
    return g_limit;
}

void Updater::setTimeLimit(std::chrono::milliseconds limit) {
    g_limit = limit;
}

QString Updater::downloadMember() {
    // An installer for one system is useless on another, so each build reads only its own.
#if defined(Q_OS_WIN)
    return QStringLiteral("windows_url");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("linux_url");
#else
    return QString();
#endif
}

// The parts are compared as numbers and the first difference decides: 1.10 against 1.9.3 stops at
// 10 > 9 and is newer, where comparing text would say otherwise.
bool Updater::_newer(const QString &offered, const QString &installed) {
    const QStringList a = offered.split(QLatin1Char('.'));
    const QStringList b = installed.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < 3; ++i) {
        const int x = versionPart(a, i);
        const int y = versionPart(b, i);
        if (x != y)
            return x > y;
    }
    return false;
}

QCoro::Task<std::optional<UpdateInfo>> Updater::check() {
    const QUrl feedUrl = vendorUrl(QStringLiteral("/desktop/latest.json"));
    std::optional<QByteArray> noBody;
    const std::chrono::milliseconds limit = timeLimit();
    const ServiceApi::Reply reply = co_await ServiceApi::_send(feedUrl, {}, noBody, limit);
    if (!reply.reached || reply.status != 200)
        co_return std::nullopt;

    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        co_return std::nullopt;
    const QJsonObject feed = doc.object();

    const QString version = ServiceApi::_text(feed.value(QLatin1String("version")));
    if (!_newer(version, ServiceApi::appVersion()))
        co_return std::nullopt;

    // On a system without an installer the member is empty and no offer is made, even for a newer
    // version.
    const QString member = downloadMember();
    if (member.isEmpty())
        co_return std::nullopt;
    const QString url = ServiceApi::_text(feed.value(member));
    // The text "null" counts as no download, just as an empty one does.
    if (url.isEmpty() || url == QLatin1String("null"))
        co_return std::nullopt;
    // The address goes to the system's URL handler, which would also start local programs
    // for other schemes; only a web download is offered.
    const QString scheme = QUrl(url).scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        co_return std::nullopt;
    co_return UpdateInfo{version, url, ServiceApi::_text(feed.value(QLatin1String("notes")))};
}

QCoro::Task<std::optional<UpdateInfo>> Updater::best() {
    return check();
}

} // namespace zelto
