#pragma once

#include "models/profile.h"
#include "screens/navigator.h"
#include "screens/privacy_ui.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace zelto {

class Source;

// The provider's subscription state: a translation key, or the days left.
struct PlanState {
    QString text;
    std::optional<int> days;
    friend bool operator==(const PlanState &, const PlanState &) = default;
};

// Everything the user sets or manages in one list: the playlists, parental control, the player
// options and the language, the device MAC and the subscription, the cache, the problem report,
// the update check, the legal pages and the deletion of the user's data.
class SettingsScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by the dashboard")
    Q_PROPERTY(QVariantList profiles READ profiles NOTIFY changed)
    Q_PROPERTY(bool hasPin READ hasPin NOTIFY changed)
    Q_PROPERTY(QString aspect READ aspect NOTIFY changed)
    Q_PROPERTY(QString liveFormat READ liveFormat NOTIFY changed)
    Q_PROPERTY(bool hwAccel READ hwAccel NOTIFY changed)
    Q_PROPERTY(QVariantList languages READ languages CONSTANT)
    Q_PROPERTY(QString mac READ mac NOTIFY changed)
    Q_PROPERTY(QString macLine READ macLine NOTIFY changed)
    Q_PROPERTY(QString subscriptionLine READ subscriptionLine NOTIFY changed)
    Q_PROPERTY(QString profileName READ profileName CONSTANT)
    Q_PROPERTY(QString cacheSize READ cacheSize NOTIFY changed)
    Q_PROPERTY(QVariantList privacyTiles READ privacyTiles NOTIFY changed)
    Q_PROPERTY(QStringList busy READ busy NOTIFY changed)

public:
    using SwitchAction = std::function<void(const Profile &)>;
    using Action = std::function<void()>;

    SettingsScreen(Profile profile, std::shared_ptr<Source> source, Navigator *navigator,
                   Action onAddPlaylist, SwitchAction onSwitchProfile, Action onProfilesChanged,
                   QObject *parent = nullptr);
    ~SettingsScreen() override;

    static QUrl viewUrl();

    // The subscription state for an account's end (none: the provider gave no details; 0: no
    // end; else seconds since 1970) at `nowMs`.
    static PlanState planFor(std::optional<qint64> expiry, qint64 nowMs);
    // The plan as the subscription line shows it, in the language in use.
    static QString planText(const PlanState &plan);
    // The playlist page's address without its scheme, as the user types it.
    static QString playlistPageAddress();

    QVariantList profiles() const;
    bool hasPin() const;
    QString aspect() const;
    QString liveFormat() const;
    bool hwAccel() const;
    QVariantList languages() const;
    QString mac() const { return m_mac; }
    QString macLine() const;
    PlanState plan() const { return m_plan; }
    bool planKnown() const { return m_planDone; }
    QString subscriptionLine() const;
    QString profileName() const { return m_profile.name; }
    QString cacheSize() const;
    QVariantList privacyTiles() const;
    QStringList busy() const { return QStringList(m_busy.begin(), m_busy.end()); }

    // Reads the device MAC, the subscription state and the size of the cache; the view calls it
    // once it shows the page.
    Q_INVOKABLE void start();
    Q_INVOKABLE void goBack();

    Q_INVOKABLE void switchTo(const QString &profileId);
    Q_INVOKABLE void addPlaylist();
    Q_INVOKABLE void deletePlaylist(const QString &profileId) { _deletePlaylist(profileId); }

    Q_INVOKABLE void setPin() { runPinFlow(QStringLiteral("pin")); }
    Q_INVOKABLE void removePin() { runPinFlow(QStringLiteral("removePin")); }
    Q_INVOKABLE void lockCategories();

    Q_INVOKABLE void chooseAspect(const QString &value);
    Q_INVOKABLE void chooseLiveFormat(const QString &value);
    Q_INVOKABLE void chooseLanguage(const QString &code);
    Q_INVOKABLE void setHardwareDecoding(bool on);

    Q_INVOKABLE void copyMac();
    Q_INVOKABLE void clearCache() { _clearCache(); }
    Q_INVOKABLE void reportProblem();
    Q_INVOKABLE void checkForUpdates() { _checkForUpdates(); }
    Q_INVOKABLE void activatePrivacy(int index);

    QCoro::Task<> _deletePlaylist(QString profileId);
    QCoro::Task<> _plan();
    QCoro::Task<> _clearCache();
    QCoro::Task<> _checkForUpdates();
    // Completes once the start-up reads (MAC, plan, cache size) have ended.
    QCoro::Task<> started();

Q_SIGNALS:
    void changed();
    void startFinished();

private:
    QCoro::Task<> readMac();
    QCoro::Task<> measureCache();
    void runPinFlow(QString which);
    void setBusy(const QString &id, bool on);
    void redraw();
    void closePage();

    Profile m_profile;
    std::shared_ptr<Source> m_source;
    QPointer<Navigator> m_navigator;
    Action m_onAddPlaylist;
    SwitchAction m_onSwitchProfile;
    Action m_onProfilesChanged;
    QList<SettingsTile> m_privacy;

    QString m_mac;
    PlanState m_plan{QStringLiteral(QT_TRANSLATE_NOOP("zelto", "Not shown by this playlist")),
                     std::nullopt};
    bool m_planDone = false;
    std::optional<qint64> m_cacheBytes;
    QSet<QString> m_busy;
    int m_pendingStart = 0;
    bool m_started = false;
    bool m_closed = false;
};

} // namespace zelto
