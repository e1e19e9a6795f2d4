/*
 * Keeps settings, profiles, each profile's favourites and recents, and the PIN hash in one
 * preferences file, and moves profile secrets into a secure store when that store can be read. A
 * change to the profile list waits for its turn in one queue; applyChange then saves the list,
 * purges the profiles that dropped out and repairs the active id. Favourites and recents have
 * passwords in their addresses replaced by placeholders on writing and put back on reading. init
 * must finish loading before anything else is used, since the preferences object exists only from
 * then on.
 */
#include "services/store.h"

#include "core/serial_queue.h"
#include "services/library.h"
#include "services/private_files.h"
#include "services/profile_retirement.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QUrl>

namespace zelto {

namespace {

// Replaced as a whole by init. `secrets` mirrors what the secure store is known to hold, so that
// profiles() can fill in passwords without waiting. `secure` is not owned and must stay alive
// while it is set here.
struct State {
    std::unique_ptr<Preferences> prefs;
    QString dataDir;
    SecretStore *secure = nullptr;
    QHash<QString, QString> secrets;
    // Set when the secure store answers the read in init, and turned off by _saveProfiles once
    // that store refuses a change.
    bool secureAvailable = false;
    // Held in memory only, so locked categories are hidden again after a restart.
    bool showLocked = false;
};

State &state() {
    static State s;
    return s;
}

// Outside State, so that a new `init` waits for changes still under way instead of pulling
// their queue from under them.
SerialQueue &profileTurns() {
    static SerialQueue turns;
    return turns;
}

QSet<QString> idsOf(const QList<Profile> &list) {
    QSet<QString> ids;
    for (const Profile &profile : list)
        ids.insert(profile.id);
    return ids;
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

// Empty text is no array either, so a list never written and a broken one both give none.
std::optional<QJsonArray> parseArray(const QString &text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    return doc.array();
}

// An entry that is no object, or has no key, gives "", so two such entries count as the same item.
QString entryKey(const QJsonValue &entry) {
    return entry.toObject().value(QLatin1String("key")).toString();
}

// Whether the text at `at`, `length` characters long, stands as a whole part of an address:
// a path segment, a parameter value or the password of "user:pass@".
bool wholePart(QStringView text, qsizetype at, qsizetype length) {
    static const QString before = QStringLiteral("/=:");
    static const QString after = QStringLiteral("/&?#@;");
    if (at == 0 || !before.contains(text.at(at - 1)))
        return false;
    const qsizetype end = at + length;
    // The end of the text must be tested first, because there is no character at `end` to look at
    // then.
    return end == text.size() || after.contains(text.at(end));
}

// Replaces, in one pass, each occurrence of a `from` text by its `to` text; earlier pairs win
// where two start at the same place. With `wholeOnly`, only whole parts of the address count.
QString replaceAll(QStringView text, const QList<std::pair<QString, QString>> &pairs,
                   bool wholeOnly) {
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        bool replaced = false;
        for (const auto &[from, to] : pairs) {
            // An empty `from` would match at every place without moving `i`, and the loop would
            // never end. Callers rely on this skip when a password has no separate encoded form.
            if (!from.isEmpty() && text.sliced(i).startsWith(from) &&
                (!wholeOnly || wholePart(text, i, from.size()))) {
                out += to;
                // Moves past the matched text, so neither it nor the text put in its place is
                // searched again.
                i += from.size();
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out += text.at(i++);
    }
    return out;
}

bool isAddress(const QString &text) {
    return text.contains(QLatin1String("://"));
}

// `encoded` is left empty when encoding changes nothing: "a b" gives "a%20b", while "abc" gives an
// empty text.
struct PasswordForms {
    QString pass;
    QString encoded;
};

// None for a profile that is not Xtream or has no password; its lists are then stored and read
// unchanged.
std::optional<PasswordForms> passwordForms(const Profile &profile) {
    if (!profile.isXtream() || profile.pass.isEmpty())
        return std::nullopt;
    PasswordForms forms{profile.pass, QString::fromLatin1(QUrl::toPercentEncoding(profile.pass))};
    if (forms.encoded == forms.pass)
        forms.encoded.clear();
    return forms;
}

using StringMap = std::function<QString(const QString &)>;

// Applies `map` to each string value at any depth. Object keys, numbers, booleans and nulls stay
// as they are, and the caller's value is not modified, since the arrays and objects changed here
// are copies.
QJsonValue mapStrings(const QJsonValue &value, const StringMap &map) {
    if (value.isString())
        return map(value.toString());
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i)
            array[i] = mapStrings(array.at(i), map);
        return array;
    }
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = mapStrings(it.value(), map);
        return object;
    }
    return value;
}

} // namespace

// Stored lists contain these texts, so changing one would leave placeholders in them that are no
// longer resolved. Both start with the text _revealPasswords searches for, and neither is a prefix
// of the other, so the two cannot be mixed up.
const QString Store::kPassPlaceholder = QStringLiteral("<zelto-pass>");
const QString Store::kEncodedPassPlaceholder = QStringLiteral("<zelto-pass-encoded>");

QJsonArray Store::_hidePasswords(const QJsonArray &entries, const Profile &profile) {
    const std::optional<PasswordForms> forms = passwordForms(profile);
    if (!forms)
        return entries;
    // The encoded form may hold the plain one ("%" becomes "%25"), so it goes first.
    const QList<std::pair<QString, QString>> pairs{{forms->encoded, kEncodedPassPlaceholder},
                                                   {forms->pass, kPassPlaceholder}};
    // Only whole parts of addresses: a title or a host that merely contains the same letters
    // is left as it is.
    const StringMap hide = [&pairs](const QString &text) {
        return isAddress(text) ? replaceAll(text, pairs, true) : text;
    };
    return mapStrings(entries, hide).toArray();
}

// Puts in the password the profile has now, not the one it had when the list was written, so
// stored addresses follow a changed password.
QJsonArray Store::_revealPasswords(const QJsonArray &entries, const Profile &profile) {
    const std::optional<PasswordForms> forms = passwordForms(profile);
    if (!forms)
        return entries;
    // A password that no longer needs encoding has an empty encoded form; the plain one is used
    // then, as an empty replacement would cut the password out of the address.
    const QList<std::pair<QString, QString>> pairs{
        {kEncodedPassPlaceholder, forms->encoded.isEmpty() ? forms->pass : forms->encoded},
        {kPassPlaceholder, forms->pass}};
    const StringMap reveal = [&pairs](const QString &text) {
        // The search for the common start spares other addresses the copy character by character.
        // Whole parts need no check here, since placeholders were only put where a whole part
        // stood.
        return isAddress(text) && text.contains(QLatin1String("<zelto-pass"))
                   ? replaceAll(text, pairs, false)
                   : text;
    };
    return mapStrings(entries, reveal).toArray();
}

QString Store::defaultDataDir() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString Store::dataDir() {
    return state().dataDir;
}

// The reference holds until the next init, which destroys this object and makes a new one.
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
    SerialQueue::Turn turn = co_await profileTurns().acquire();
    State &s = state();
    // The assignment below destroys the old preferences object, so its pending writes are waited
    // for first.
    if (s.prefs)
        co_await s.prefs->flushed();
    s = State();
    s.dataDir = dataDir;
    // Earlier versions left the folder and its files readable by every user.
    makePrivateDir(dataDir);
    tightenPrivateTree(dataDir);
    s.prefs = std::make_unique<Preferences>(QDir(dataDir).filePath(QStringLiteral("prefs.json")));
    s.prefs->load();
    s.secure = secrets;

    // Stays empty both without a secure store and with one that cannot be read, which makes
    // secureAvailable false. A store that reads well but holds nothing still counts as available.
    std::optional<QHash<QString, QString>> all;
    if (secrets)
        all = co_await secrets->readAll();
    s.secureAvailable = all.has_value();
    s.secrets = all.value_or(QHash<QString, QString>());

    // Needs the secrets loaded, because the profile it adds is saved by _saveProfiles, which asks
    // whether the secure store works. It runs within the turn held here, so it must not acquire
    // another.
    co_await _migrateOldLogin();
    if (s.secureAvailable && _hasPlainSecrets()) {
        // Saving the list unchanged is enough to move the secrets: profiles() returns the plain
        // values from the file, and _saveProfiles hands them to the secure store and leaves them
        // out of the file.
        QList<Profile> current = profiles();
        co_await _saveProfiles(current);
    }
    // The step below rewrites favourites and recents but not the profile list, so waiting profile
    // changes may go ahead.
    turn.release();
    co_await hideStoredPasswords();
}

QCoro::Task<> Store::hideStoredPasswords() {
    // Lists written by earlier versions carry stream addresses with the password in them.
    const QList<Profile> list = profiles();
    for (const Profile &profile : list) {
        const QStringList keys{favKey(profile.id), recKey(profile.id)};
        for (const QString &key : keys) {
            const QJsonArray stored = _readList(key);
            const QJsonArray hidden = _hidePasswords(stored, profile);
            // Only a list in which an address changed is written back, so a start with lists
            // already converted normally writes nothing.
            if (hidden != stored)
                co_await writeList(key, hidden);
        }
    }
}

QCoro::Task<> Store::_migrateOldLogin() {
    Preferences &p = prefs();
    const QString server = QStringLiteral("x_server");
    const QString user = QStringLiteral("x_user");
    const QString pass = QStringLiteral("x_pass");
    // An existing profile, or one missing part of the old login, means there is nothing to take
    // over.
    if (!profiles().isEmpty() || !p.contains(server) || !p.contains(user) || !p.contains(pass))
        co_return;
    Profile profile;
    profile.id = QString::number(QDateTime::currentMSecsSinceEpoch());
    // A stored name, kept in one language whatever the interface speaks later.
    profile.name = QStringLiteral("My playlist");
    profile.type = QStringLiteral("xtream");
    profile.server = p.getString(server);
    profile.user = p.getString(user);
    profile.pass = p.getString(pass);
    co_await addInTurn(profile);
    // The old entries go only after the new profile is saved, so a run that ends before the save
    // still has the login for the next start.
    p.remove(server);
    p.remove(user);
    co_await p.remove(pass);
}

// Reads the raw JSON instead of calling profiles(), which fills in values from the secure store
// and would make a secret kept there look like a plain one.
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
        // A value in the file wins, and only an empty one is looked up among the secrets. That
        // lets profiles whose secrets had to stay in the file be read in the same way as the
        // others.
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
    // Reached without a stored id, or with one that names no listed profile; the choice is not
    // stored.
    return list.first();
}

QCoro::Task<> Store::setActive(QString id) {
    return prefs().setString(kActive, id);
}

QCoro::Task<> Store::addProfile(Profile profile) {
    const SerialQueue::Turn turn = co_await profileTurns().acquire();
    co_await addInTurn(std::move(profile));
}

// The caller must hold the profile turn, as addProfile and init do; acquiring it here again would
// wait for the caller itself.
QCoro::Task<> Store::addInTurn(Profile profile) {
    // Built in a statement of its own: g++ 12 destroys a callable made inside a co_await
    // expression once too often.
    ProfileChange add = [&profile](QList<Profile> &list) {
        list.append(profile);
        return 1;
    };
    co_await applyChange(std::move(add));
    // Comes after the save, so that the active id names a profile already in the list. It also
    // overrides the first profile that applyChange may have made active.
    co_await setActive(profile.id);
}

QCoro::Task<int> Store::changeProfiles(ProfileChange change) {
    // The list is read only after the turn is won, so two changes never start from the same list
    // and overwrite each other's result.
    const SerialQueue::Turn turn = co_await profileTurns().acquire();
    co_return co_await applyChange(std::move(change));
}

// Must run within the profile turn. `change` edits a copy of the list and returns a count; with 0
// or less the edits are dropped and nothing is saved or purged.
QCoro::Task<int> Store::applyChange(ProfileChange change) {
    QList<Profile> list = profiles();
    const QSet<QString> before = idsOf(list);
    const int count = change(list);
    if (count <= 0)
        co_return count;
    co_await _saveProfiles(list);
    // Only once the list no longer names them, so that nothing reading the list finds a
    // profile whose secrets are already gone.
    const QSet<QString> after = idsOf(list);
    for (const QString &id : before) {
        if (!after.contains(id))
            co_await _purgeProfile(id);
    }
    const std::optional<QString> active = activeId();
    // When the active profile was removed, the first remaining one takes over. For an empty list
    // the old id stays stored, and activeProfile() answers none.
    if (!list.isEmpty() && (!active || !after.contains(*active)))
        co_await setActive(list.first().id);
    co_return count;
}

QCoro::Task<> Store::_saveProfiles(QList<Profile> list) {
    QList<Profile> stored;
    stored.reserve(list.size());
    for (const Profile &profile : list) {
        Profile plain = profile;
        // Asked anew for each profile, because a refusal below turns it off. If the second of
        // three profiles is refused, the first is written without its secrets, the second and
        // third with them.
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
    // Written last, so that a secret leaves the file only once the secure store has accepted it.
    co_await prefs().setString(kProfiles, json);
}

// Brings one secret in the secure store in line with `value` and answers whether that worked. The
// mirror in `secrets` changes only after the store has agreed, so it does not list a value that
// was refused.
QCoro::Task<bool> Store::_putSecret(QString key, QString value) {
    State &s = state();
    if (!s.secure)
        co_return false;
    // An empty value means there is no secret: a known one is removed, and an unknown one counts
    // as done without asking the store.
    if (value.isEmpty()) {
        bool ok = true;
        if (s.secrets.contains(key))
            ok = co_await s.secure->remove(key);
        if (ok)
            s.secrets.remove(key);
        co_return ok;
    }
    // Saving the list passes every profile through here, so unchanged secrets end at this test and
    // renaming one profile writes none of them.
    if (s.secrets.value(key) == value && s.secrets.contains(key))
        co_return true;
    const bool ok = co_await s.secure->write(key, value);
    if (ok)
        s.secrets.insert(key, value);
    co_return ok;
}

QCoro::Task<> Store::removeProfile(QString id) {
    const SerialQueue::Turn turn = co_await profileTurns().acquire();
    ProfileChange remove = [&id](QList<Profile> &list) {
        return static_cast<int>(list.removeIf([&id](const Profile &p) { return p.id == id; }));
    };
    // applyChange purges a listed profile itself, which leaves the direct purge below for an id it
    // did not find.
    const int removed = co_await applyChange(std::move(remove));
    // Leftovers of a profile that is no longer listed (a removal cut short by an earlier run)
    // go all the same.
    if (removed == 0)
        co_await _purgeProfile(id);
    co_await prefs().flushed();
}

// Removes what is kept under the profile's id outside the list: secrets, favourites, recents,
// locks and cache files. It works from the id alone, so the profile need not be listed any more.
QCoro::Task<> Store::_purgeProfile(QString id) {
    // Retired first: cache writers still at work for the profile then keep none of its files.
    ProfileRetirement::retire(id);
    State &s = state();
    // Each secret is tried on its own: one the secure store refuses must not keep the other.
    const QStringList names{passKey(id), m3uKey(id)};
    for (const QString &name : names) {
        // Without a secure store there is nothing to refuse, so the mirror entry simply goes.
        // After a refused removal the entry stays, because the store still holds the secret.
        bool gone = !s.secure;
        if (s.secure)
            gone = co_await s.secure->remove(name);
        if (gone)
            s.secrets.remove(name);
    }
    Preferences &p = prefs();
    p.remove(favKey(id));
    p.remove(recKey(id));
    p.remove(lockedKey(id));
    Library::removeCacheFiles(s.dataDir, id);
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

namespace {

std::optional<Profile> profileById(const QString &id) {
    const QList<Profile> list = Store::profiles();
    for (const Profile &profile : list) {
        if (profile.id == id)
            return profile;
    }
    return std::nullopt;
}

} // namespace

// Takes entries with the real passwords and hides them just before writing. For an id that is not
// listed no password is known, and the list is written as it came.
QCoro::Task<> Store::writeEntries(const QString &profileId, const QString &key,
                                  const QJsonArray &list) {
    const std::optional<Profile> profile = profileById(profileId);
    return writeList(key, profile ? _hidePasswords(list, *profile) : list);
}

QJsonArray Store::favorites(const QString &profileId) {
    const QJsonArray list = _readList(favKey(profileId));
    const std::optional<Profile> profile = profileById(profileId);
    return profile ? _revealPasswords(list, *profile) : list;
}

bool Store::isFavorite(const QString &profileId, const QString &itemKey) {
    const QJsonArray list = _readList(favKey(profileId));
    return std::any_of(list.begin(), list.end(),
                       [&itemKey](const QJsonValue &entry) { return entryKey(entry) == itemKey; });
}

// Removes the first entry with the same key, or puts the new one at the front when there is none;
// the answer is true when it was added. The other members of the entry are not compared.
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
    co_await writeEntries(profileId, prefKey, list);
    co_return added;
}

QJsonArray Store::recents(const QString &profileId) {
    const QJsonArray list = _readList(recKey(profileId));
    const std::optional<Profile> profile = profileById(profileId);
    return profile ? _revealPasswords(list, *profile) : list;
}

QCoro::Task<> Store::saveProgress(QString profileId, QJsonObject entry) {
    QJsonArray list = recents(profileId);
    const QString key = entry.value(QLatin1String("key")).toString();
    // Runs backwards, so that a removal does not shift entries still to be visited, and goes on
    // after a match, so that duplicates all go.
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        if (entryKey(list.at(i)) == key)
            list.removeAt(i);
    }
    // Replaces a "ts" the caller may have set.
    entry.insert(QStringLiteral("ts"), QDateTime::currentMSecsSinceEpoch());
    list.prepend(entry);
    // The newest entry is at the front, so trimming the end drops those saved longest ago. A new
    // key added to a full list pushes out exactly one.
    while (list.size() > kMaxRecents)
        list.removeLast();
    return writeEntries(profileId, recKey(profileId), list);
}

QCoro::Task<> Store::removeProgress(QString profileId, QString itemKey) {
    QJsonArray list = recents(profileId);
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        if (entryKey(list.at(i)) == itemKey)
            list.removeAt(i);
    }
    return writeEntries(profileId, recKey(profileId), list);
}

QSet<QString> Store::locked(const QString &profileId) {
    const QStringList list = prefs().getStringList(lockedKey(profileId));
    return QSet<QString>(list.begin(), list.end());
}

QCoro::Task<> Store::setLocked(QString profileId, QSet<QString> keys) {
    QStringList list(keys.begin(), keys.end());
    // A set has no fixed order; sorting makes equal sets give the same stored list.
    list.sort();
    return prefs().setStringList(lockedKey(profileId), list);
}

bool Store::isHidden(const QString &profileId, const QString &categoryKey) {
    // Locks take effect only with a PIN set. Without one the locked keys stay stored but hide
    // nothing.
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
    // Taking the PIN away also ends the unlocked view, so that a PIN set later in the same run
    // starts with the locked categories hidden.
    state().showLocked = false;
    return prefs().remove(kPinHash);
}

bool Store::checkPin(const QString &pin) {
    // While no PIN is stored, every input fails, an empty one included.
    return prefs().contains(kPinHash) && _hash(pin) == prefs().getString(kPinHash);
}

// Gives 64 lower-case hex digits. The prefix is part of the hashed text, so changing it or the
// digest would make stored PINs fail.
QString Store::_hash(const QString &pin) {
    const QByteArray input = QByteArrayLiteral("vidivi|") + pin.toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex());
}

// Like the settings that follow, this answers a default until a value is stored, and reading does
// not store the default. The setters take the value as given, without checking it against the
// known ones.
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

QCoro::Task<bool> Store::clearAll() {
    // Held to the end, so that no profile change can write a list back into the emptied
    // preferences.
    const SerialQueue::Turn turn = co_await profileTurns().acquire();
    State &s = state();
    if (s.secure) {
        // The secure store goes first because it may refuse: when false is returned, the
        // preferences and files are still untouched and the caller can try again.
        const bool removed = co_await s.secure->removeAll();
        // A secure store that could not be read at start holds nothing this run knows of.
        if (!removed && s.secureAvailable)
            co_return false;
    }
    s.secrets.clear();
    ProfileRetirement::retire(QString());
    co_await s.prefs->clear();
    // Saves under way end, or give up, before the files go; none brings one back.
    co_await ProfileRetirement::settled();
    Library::removeCacheFiles(s.dataDir, QString());
    // Not part of the preferences, so clearing them does not reset it.
    s.showLocked = false;
    co_return true;
}

} // namespace zelto
