#include "services/remote_playlists.h"

#include "services/clean_link.h"
#include "services/device_id.h"
#include "services/service_api.h"
#include "services/store.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

namespace zelto {

namespace {

const QString kKeyPreference = QStringLiteral("pkey");
constexpr qsizetype kKeyLength = 6;

bool g_keyMismatch = false;
std::chrono::milliseconds g_limit{12000};
// Requests sent, and the latest of them whose answer was applied.
quint64 g_asked = 0;
quint64 g_applied = 0;

QString trimmedText(const QJsonObject &record, QLatin1String name) {
    return ServiceApi::_text(record.value(name)).trimmed();
}

bool sameAccount(const Profile &a, const Profile &b) {
    return a.type == b.type && a.server == b.server && a.user == b.user && a.pass == b.pass &&
           a.m3u == b.m3u && a.name == b.name;
}

} // namespace

const QString RemotePlaylists::kKeyAlphabet = QStringLiteral("ABCDEFGHJKMNPQRSTUVWXYZ23456789");

bool RemotePlaylists::keyMismatch() {
    return g_keyMismatch;
}

std::chrono::milliseconds RemotePlaylists::timeLimit() {
    return g_limit;
}

void RemotePlaylists::setTimeLimit(std::chrono::milliseconds limit) {
    g_limit = limit;
}

QString RemotePlaylists::_newKey() {
    const auto size = static_cast<quint32>(kKeyAlphabet.size());
    // Bytes at or above the largest multiple of the alphabet's size are drawn again, so every
    // character is equally likely.
    const quint32 ceiling = 256 - 256 % size;
    QRandomGenerator *random = QRandomGenerator::system();
    QString key;
    while (key.size() < kKeyLength) {
        const quint32 byte = random->generate() & 0xFF;
        if (byte < ceiling)
            key.append(kKeyAlphabet.at(byte % size));
    }
    return key;
}

QCoro::Task<QString> RemotePlaylists::deviceKey() {
    const QString stored = Store::prefs().getString(kKeyPreference);
    if (stored.size() >= kKeyLength)
        co_return stored;
    const QString key = _newKey();
    co_await Store::prefs().setString(kKeyPreference, key);
    co_return key;
}

std::optional<Profile> RemotePlaylists::_toProfile(const QJsonObject &record) {
    // The id becomes part of preference keys and cache file names, so only a plain token is
    // taken from the service.
    static const QRegularExpression plainId(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    const QString id = ServiceApi::_text(record.value(QLatin1String("id")));
    if (!plainId.match(id).hasMatch())
        return std::nullopt;

    Profile p;
    p.id = QStringLiteral("r") + id;
    p.name = trimmedText(record, QLatin1String("name"));
    if (p.name.isEmpty())
        p.name = QStringLiteral("Playlist");
    const QString type = ServiceApi::_text(record.value(QLatin1String("type"))).toLower();
    p.type =
        type.startsWith(QLatin1String("xtream")) ? QStringLiteral("xtream") : QStringLiteral("m3u");
    p.server = trimmedText(record, QLatin1String("server"));
    p.user = trimmedText(record, QLatin1String("user"));
    p.pass = trimmedText(record, QLatin1String("pass"));

    p.m3u = cleanLink(ServiceApi::_text(record.value(QLatin1String("m3u"))));
    p.remote = true;
    return p;
}

int RemotePlaylists::_merge(QList<Profile> &list, const QList<Profile> &remote) {
    QSet<QString> ids;
    for (const Profile &p : remote)
        ids.insert(p.id);
    const qsizetype before = list.size();
    list.removeIf([&ids](const Profile &p) { return p.remote && !ids.contains(p.id); });
    int count = static_cast<int>(before - list.size());

    for (const Profile &incoming : remote) {
        auto it = std::find_if(list.begin(), list.end(),
                               [&incoming](const Profile &p) { return p.id == incoming.id; });
        if (it == list.end()) {
            list.append(incoming);
            ++count;
        } else if (!it->remote) {
            // A local profile that happens to carry the same id stays as the user made it.
            continue;
        } else if (!sameAccount(*it, incoming)) {
            *it = incoming;
            ++count;
        }
    }
    return count;
}

QCoro::Task<int> RemotePlaylists::sync() {
    std::optional<Answer> answer = co_await _fetch();
    if (!answer)
        co_return 0;
    co_return co_await _apply(std::move(*answer));
}

QCoro::Task<std::optional<RemotePlaylists::Answer>> RemotePlaylists::_fetch() {
    const QString mac = co_await DeviceId::getDeviceMac();
    const QString key = co_await deviceKey();
    ServiceMembers members{{QStringLiteral("helper_name"), QStringLiteral("pl_sync")},
                           {QStringLiteral("application_id"), ServiceApi::kApplicationId},
                           {QStringLiteral("package"), ServiceApi::kApplicationId},
                           {QStringLiteral("mac"), mac},
                           {QStringLiteral("key"), key}};
    const QByteArray agent = ServiceApi::kPlainUserAgent;
    const std::chrono::milliseconds limit = timeLimit();
    const quint64 asked = ++g_asked;
    const ServiceApi::Answer answer = co_await ServiceApi::_post(members, agent, limit);
    if (answer.outcome != ServiceApi::Outcome::Record)
        co_return std::nullopt;

    const QJsonObject &record = answer.record;
    if (!ServiceApi::_successful(record)) {
        g_keyMismatch =
            ServiceApi::_text(record.value(QLatin1String("MSG"))) == QLatin1String("KEY_MISMATCH");
        co_return std::nullopt;
    }
    g_keyMismatch = false;

    const QJsonValue playlists = record.value(QLatin1String("playlists"));
    // Anything but a list (or nothing) is a broken answer, not an instruction to drop every
    // remote profile.
    if (!playlists.isArray() && !playlists.isUndefined() && !playlists.isNull())
        co_return std::nullopt;
    Answer out;
    out.asked = asked;
    for (const QJsonValue &value : playlists.toArray()) {
        if (!value.isObject())
            continue;
        if (std::optional<Profile> profile = _toProfile(value.toObject()))
            out.playlists.append(*profile);
    }
    co_return out;
}

QCoro::Task<int> RemotePlaylists::_apply(Answer answer) {
    // The store saves the list, purges the profiles taken off the web page and picks a new
    // active profile when the active one went.
    // Built in a statement of its own: g++ 12 destroys a callable made inside a co_await
    // expression once too often.
    Store::ProfileChange merge = [&answer](QList<Profile> &list) {
        if (answer.asked < g_applied)
            return 0;
        g_applied = answer.asked;
        return _merge(list, answer.playlists);
    };
    co_return co_await Store::changeProfiles(std::move(merge));
}

} // namespace zelto
