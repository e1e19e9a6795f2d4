#pragma once

#include "models/profile.h"
#include "platform/secret_store.h"
#include "services/preferences.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace zelto {

// Everything the player keeps between runs apart from the content cache files: profiles
// (with their secrets in the secure store), the active profile, favourites, the
// continue-watching list, locked categories, the PIN and the settings. One instance serves
// the whole run; `init` must have finished before anything else is called.
class Store {
public:
    Store() = delete;

    static constexpr int kMaxRecents = 40;

    // Opens the preferences file in `dataDir` and the given secure store, then migrates.
    static QCoro::Task<> init(const QString &dataDir, SecretStore *secrets);
    static QString defaultDataDir();
    // The folder `init` opened; the library cache files live here too.
    static QString dataDir();
    static Preferences &prefs();
    static bool secureAvailable();

    static QList<Profile> profiles();
    static std::optional<QString> activeId();
    static std::optional<Profile> activeProfile();
    static QCoro::Task<> setActive(QString id);
    static QCoro::Task<> addProfile(Profile profile);
    static QCoro::Task<> removeProfile(QString id);

    // Every change to the profile list goes through here, one at a time: `change` is applied
    // to the list as it stands once the changes started before it have finished, and answers
    // how many profiles it added, changed or removed. When that is more than none the list is
    // saved, the profiles it took out lose their secrets, lists and cache files, and if the
    // active profile is gone the first remaining one becomes active. Answers the count.
    using ProfileChange = std::function<int(QList<Profile> &)>;
    static QCoro::Task<int> changeProfiles(ProfileChange change);

    static QJsonArray favorites(const QString &profileId);
    static bool isFavorite(const QString &profileId, const QString &itemKey);
    static QCoro::Task<bool> toggleFavorite(QString profileId, QJsonObject entry);

    static QJsonArray recents(const QString &profileId);
    static QCoro::Task<> saveProgress(QString profileId, QJsonObject entry);
    static QCoro::Task<> removeProgress(QString profileId, QString itemKey);

    static QSet<QString> locked(const QString &profileId);
    static QCoro::Task<> setLocked(QString profileId, QSet<QString> keys);
    static bool isHidden(const QString &profileId, const QString &categoryKey);
    static bool showLocked();
    static void setShowLocked(bool show);

    static bool hasPin();
    static QCoro::Task<> setPin(QString pin);
    static bool checkPin(const QString &pin);

    static QString lang();
    static QCoro::Task<> setLang(QString code);
    static bool hwAccel();
    static QCoro::Task<> setHwAccel(bool on);
    static QString liveFormat();
    static QCoro::Task<> setLiveFormat(QString format);
    static QString aspect();
    static QCoro::Task<> setAspect(QString aspect);
    static double speed();
    static QCoro::Task<> setSpeed(double speed);

    // Forgets everything on this device. The secrets go first: when the secure store holds them
    // and refuses to let them go, nothing else is cleared and the answer is false, so that no
    // password outlives the profiles that would let the user find and remove it.
    static QCoro::Task<bool> clearAll();

    static QJsonArray _readList(const QString &key);
    static QString _hash(const QString &pin);
    static bool _hasPlainSecrets();
    // The stored form of favourite and progress entries of an Xtream profile: every address
    // carries `kPassPlaceholder` (and `kEncodedPassPlaceholder` for the percent-encoded form)
    // where the profile's password stood as a path segment, parameter value or login
    // password. `_revealPasswords` puts the profile's password back.
    static QJsonArray _hidePasswords(const QJsonArray &entries, const Profile &profile);
    static QJsonArray _revealPasswords(const QJsonArray &entries, const Profile &profile);
    static const QString kPassPlaceholder;
    static const QString kEncodedPassPlaceholder;

    // The in-memory copy of the secure store, for checks that the two stay in step.
    static QHash<QString, QString> secretsSnapshot();

private:
    // These read the profile list or the secure store, wait, and write back what they read, so
    // they run only inside a turn of the profile queue.
    static QCoro::Task<int> applyChange(ProfileChange change);
    static QCoro::Task<> addInTurn(Profile profile);
    static QCoro::Task<> _saveProfiles(QList<Profile> list);
    static QCoro::Task<bool> _putSecret(QString key, QString value);
    static QCoro::Task<> _migrateOldLogin();
    // Forgets everything of one profile apart from its place in the list: its secrets, its
    // favourites, continue-watching list and locked categories, and its library cache files.
    static QCoro::Task<> _purgeProfile(QString id);

    static QCoro::Task<> writeList(const QString &key, const QJsonArray &list);
    static QCoro::Task<> writeEntries(const QString &profileId, const QString &key,
                                      const QJsonArray &list);
    static QCoro::Task<> hideStoredPasswords();
};

} // namespace zelto
