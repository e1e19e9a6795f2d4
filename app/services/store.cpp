#include "services/store.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QStandardPaths>

namespace zelto {

namespace {

struct State {
    std::unique_ptr<Preferences> prefs;
    QString dataDir;
    SecretStore *secure = nullptr;
    QHash<QString, QString> secrets;
    bool secureAvailable = false;
    bool showLocked = false;
};

State &state() {
    static State s;
    return s;
}

const QString kProfiles = QStringLiteral("profiles");
const QString kActive = QStringLiteral("active_profile");
const QString kPinHash = QStringLiteral("pin_hash");

QString favKey(const QString &id) {
    return QStringLiteral("fav_") + id;
}
QString recKey(const QString &id) {
    return QStringLiteral("rec_") + id;
}
QString lockedKey(const QString &id) {
    return QStringLiteral("locked_") + id;
}
QString passKey(const QString &id) {
    return QStringLiteral("pass_") + id;
}
QString m3uKey(const QString &id) {
    return QStringLiteral("m3u_") + id;
}

std::optional<QJsonArray> parseArray(const QString &text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    return doc.array();
}

QString entryKey(const QJsonValue &entry) {
    return entry.toObject().value(QLatin1String("key")).toString();
}

} // namespace

QString Store::defaultDataDir() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString Store::dataDir() {
    return state().dataDir;
}

Preferences &Store::prefs() {
    return *state().prefs;
}

bool Store::secureAvailable() {
    return state().secureAvailable;
}

QHash<QString, QString> Store::secretsSnapshot() {
    return state().secrets;
}

QCoro::Task<> Store::init(const QString &dataDir, SecretStore *secrets) {
    State &s = state();
    if (s.prefs)
        co_await s.prefs->flushed();
    s = State();
    s.dataDir = dataDir;
    QDir().mkpath(dataDir);
    s.prefs = std::make_unique<Preferences>(QDir(dataDir).filePath(QStringLiteral("prefs.json")));
    s.prefs->load();
    s.secure = secrets;

    std::optional<QHash<QString, QString>> all;
    if (secrets)
        all = co_await secrets->readAll();
    s.secureAvailable = all.has_value();
    s.secrets = all.value_or(QHash<QString, QString>());

    co_await _migrateOldLogin();
    if (s.secureAvailable && _hasPlainSecrets()) {
        QList<Profile> current = profiles();
        co_await _saveProfiles(current);
    }
}

QCoro::Task<> Store::_migrateOldLogin() {
    Preferences &p = prefs();
    const QString server = QStringLiteral("x_server");
    const QString user = QStringLiteral("x_user");
    const QString pass = QStringLiteral("x_pass");
    if (!profiles().isEmpty() || !p.contains(server) || !p.contains(user) || !p.contains(pass))
        co_return;
    Profile profile;
    profile.id = QString::number(QDateTime::currentMSecsSinceEpoch());
    profile.name = QStringLiteral("My playlist");
    profile.type = QStringLiteral("xtream");
    profile.server = p.getString(server);
    profile.user = p.getString(user);
    profile.pass = p.getString(pass);
    co_await addProfile(profile);
    p.remove(server);
    p.remove(user);
    co_await p.remove(pass);
}

bool Store::_hasPlainSecrets() {
    const auto array = parseArray(prefs().getString(kProfiles));
    if (!array)
        return false;
    for (const auto &value : *array) {
        const QJsonObject object = value.toObject();
        const QJsonValue pass = object.value(QLatin1String("pass"));
        const QJsonValue m3u = object.value(QLatin1String("m3u"));
        if ((pass.isString() && !pass.toString().isEmpty()) ||
            (m3u.isString() && !m3u.toString().isEmpty()))
            return true;
    }
    return false;
}

QList<Profile> Store::profiles() {
    QList<Profile> out;
    const auto array = parseArray(prefs().getString(kProfiles));
    if (!array)
        return out;
    const State &s = state();
    for (const auto &value : *array) {
        if (!value.isObject())
            continue;
        Profile profile = Profile::fromJson(value.toObject());
        if (profile.pass.isEmpty())
            profile.pass = s.secrets.value(passKey(profile.id));
        if (profile.m3u.isEmpty())
            profile.m3u = s.secrets.value(m3uKey(profile.id));
        out.append(profile);
    }
    return out;
}

std::optional<QString> Store::activeId() {
    if (!prefs().contains(kActive))
        return std::nullopt;
    return prefs().getString(kActive);
}

std::optional<Profile> Store::activeProfile() {
    const QList<Profile> list = profiles();
    if (list.isEmpty())
        return std::nullopt;
    if (const auto id = activeId()) {
        for (const Profile &profile : list) {
            if (profile.id == *id)
                return profile;
        }
    }
    return list.first();
}

QCoro::Task<> Store::setActive(QString id) {
    return prefs().setString(kActive, id);
}

QCoro::Task<> Store::addProfile(Profile profile) {
    QList<Profile> list = profiles();
    list.append(profile);
    co_await _saveProfiles(list);
    co_await setActive(profile.id);
}

QCoro::Task<> Store::_saveProfiles(QList<Profile> list) {
    QList<Profile> stored;
    stored.reserve(list.size());
    for (const Profile &profile : list) {
        Profile plain = profile;
        if (state().secureAvailable) {
            const QString passName = passKey(profile.id);
            const QString m3uName = m3uKey(profile.id);
            const bool passOk = co_await _putSecret(passName, profile.pass);
            bool m3uOk = false;
            if (passOk)
                m3uOk = co_await _putSecret(m3uName, profile.m3u);
            if (passOk && m3uOk) {
                plain.pass.clear();
                plain.m3u.clear();
            } else {
                // The secret must live somewhere: from here on this run keeps it in plain text.
                state().secureAvailable = false;
            }
        }
        stored.append(plain);
    }
    const QString json = QString::fromUtf8(profilesToJson(stored));
    co_await prefs().setString(kProfiles, json);
}

QCoro::Task<bool> Store::_putSecret(QString key, QString value) {
    State &s = state();
    if (!s.secure)
        co_return false;
    if (value.isEmpty()) {
        bool ok = true;
        if (s.secrets.contains(key))
            ok = co_await s.secure->remove(key);
        if (ok)
            s.secrets.remove(key);
        co_return ok;
    }
    if (s.secrets.value(key) == value && s.secrets.contains(key))
        co_return true;
    const bool ok = co_await s.secure->write(key, value);
    if (ok)
        s.secrets.insert(key, value);
    co_return ok;
}

QCoro::Task<> Store::removeProfile(QString id) {
    QList<Profile> list = profiles();
    list.removeIf([&id](const Profile &p) { return p.id == id; });
    co_await _saveProfiles(list);

    State &s = state();
    const QString passName = passKey(id);
    const QString m3uName = m3uKey(id);
    if (s.secure) {
        const bool passGone = co_await s.secure->remove(passName);
        if (passGone) {
            s.secrets.remove(passName);
            const bool m3uGone = co_await s.secure->remove(m3uName);
            if (m3uGone)
                s.secrets.remove(m3uName);
        }
    }

    Preferences &p = prefs();
    p.remove(favKey(id));
    p.remove(recKey(id));
    p.remove(lockedKey(id));
    const QList<Profile> remaining = profiles();
    if (activeId() == id && !remaining.isEmpty())
        p.setString(kActive, remaining.first().id);
    co_await p.flushed();
}

QJsonArray Store::_readList(const QString &key) {
    const auto array = parseArray(prefs().getString(key));
    return array.value_or(QJsonArray());
}

QCoro::Task<> Store::writeList(const QString &key, const QJsonArray &list) {
    return prefs().setString(key,
                             QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
}

QJsonArray Store::favorites(const QString &profileId) {
    return _readList(favKey(profileId));
}

bool Store::isFavorite(const QString &profileId, const QString &itemKey) {
    const QJsonArray list = favorites(profileId);
    return std::any_of(list.begin(), list.end(),
                       [&itemKey](const QJsonValue &entry) { return entryKey(entry) == itemKey; });
}

QCoro::Task<bool> Store::toggleFavorite(QString profileId, QJsonObject entry) {
    QJsonArray list = favorites(profileId);
    const QString key = entry.value(QLatin1String("key")).toString();
    bool added = true;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (entryKey(list.at(i)) == key) {
            list.removeAt(i);
            added = false;
            break;
        }
    }
    if (added)
        list.prepend(entry);
    const QString prefKey = favKey(profileId);
    co_await writeList(prefKey, list);
    co_return added;
}

QJsonArray Store::recents(const QString &profileId) {
    return _readList(recKey(profileId));
}

QCoro::Task<> Store::saveProgress(QString profileId, QJsonObject entry) {
    QJsonArray list = recents(profileId);
    const QString key = entry.value(QLatin1String("key")).toString();
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        if (entryKey(list.at(i)) == key)
            list.removeAt(i);
    }
    entry.insert(QStringLiteral("ts"), QDateTime::currentMSecsSinceEpoch());
    list.prepend(entry);
    while (list.size() > kMaxRecents)
        list.removeLast();
    return writeList(recKey(profileId), list);
}

QCoro::Task<> Store::removeProgress(QString profileId, QString itemKey) {
    QJsonArray list = recents(profileId);
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        if (entryKey(list.at(i)) == itemKey)
            list.removeAt(i);
    }
    return writeList(recKey(profileId), list);
}

QSet<QString> Store::locked(const QString &profileId) {
    const QStringList list = prefs().getStringList(lockedKey(profileId));
    return QSet<QString>(list.begin(), list.end());
}

QCoro::Task<> Store::setLocked(QString profileId, QSet<QString> keys) {
    QStringList list(keys.begin(), keys.end());
    list.sort();
    return prefs().setStringList(lockedKey(profileId), list);
}

bool Store::isHidden(const QString &profileId, const QString &categoryKey) {
    if (!hasPin() || state().showLocked)
        return false;
    return locked(profileId).contains(categoryKey);
}

bool Store::showLocked() {
    return state().showLocked;
}

void Store::setShowLocked(bool show) {
    state().showLocked = show;
}

bool Store::hasPin() {
    return !prefs().getString(kPinHash).isEmpty();
}

QCoro::Task<> Store::setPin(QString pin) {
    if (!pin.isEmpty())
        return prefs().setString(kPinHash, _hash(pin));
    state().showLocked = false;
    return prefs().remove(kPinHash);
}

bool Store::checkPin(const QString &pin) {
    return prefs().contains(kPinHash) && _hash(pin) == prefs().getString(kPinHash);
}

QString Store::_hash(const QString &pin) {
    const QByteArray input = QByteArrayLiteral("vidivi|") + pin.toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex());
}

QString Store::lang() {
    return prefs().getString(QStringLiteral("lang"), QStringLiteral("en"));
}

QCoro::Task<> Store::setLang(QString code) {
    return prefs().setString(QStringLiteral("lang"), code);
}

bool Store::hwAccel() {
    return prefs().getBool(QStringLiteral("hw_accel"), false);
}

QCoro::Task<> Store::setHwAccel(bool on) {
    return prefs().setBool(QStringLiteral("hw_accel"), on);
}

QString Store::liveFormat() {
    return prefs().getString(QStringLiteral("live_format"), QStringLiteral("m3u8"));
}

QCoro::Task<> Store::setLiveFormat(QString format) {
    return prefs().setString(QStringLiteral("live_format"), format);
}

QString Store::aspect() {
    return prefs().getString(QStringLiteral("aspect"), QStringLiteral("fit"));
}

QCoro::Task<> Store::setAspect(QString aspect) {
    return prefs().setString(QStringLiteral("aspect"), aspect);
}

double Store::speed() {
    return prefs().getDouble(QStringLiteral("speed"), 1.0);
}

QCoro::Task<> Store::setSpeed(double speed) {
    return prefs().setDouble(QStringLiteral("speed"), speed);
}

QCoro::Task<> Store::clearAll() {
    State &s = state();
    co_await s.prefs->clear();
    if (s.secure)
        co_await s.secure->removeAll();
    s.secrets.clear();
    s.showLocked = false;
}

} // namespace zelto
