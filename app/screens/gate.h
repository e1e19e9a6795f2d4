#pragma once

#include "models/profile.h"
#include "screens/navigator.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zelto {

class CoreClock;
class Library;
class Source;

// The router page under every other page: it syncs the remote playlists, picks the active
// profile and shows the dashboard of that profile, or the playlist setup when there is none.
class Gate : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString page READ page NOTIFY changed)
    Q_PROPERTY(QObject *screen READ screen NOTIFY changed)
    Q_PROPERTY(
        zelto::Navigator *navigator READ navigator WRITE setNavigator NOTIFY navigatorChanged)

public:
    // The remote-playlist sync; it reports how many playlists changed and never fails.
    using SyncOperation = std::function<QCoro::Task<int>()>;
    static void setSyncOperation(SyncOperation operation);
    static std::chrono::milliseconds syncLimit();
    static void setSyncLimit(std::chrono::milliseconds limit);

    // `clock` runs the sync's time limit and the setup page's polling; the real one when none
    // is given.
    explicit Gate(QObject *parent = nullptr, CoreClock *clock = nullptr);
    ~Gate() override;

    bool loading() const { return m_loading; }
    bool adding() const { return m_adding; }
    // "loading", "dashboard" or "login".
    QString page() const { return m_page; }
    QObject *screen() const { return m_screen; }
    std::optional<Profile> activeProfile() const { return m_profile; }

    Navigator *navigator() const { return m_navigator; }
    void setNavigator(Navigator *navigator);

    // Starts the run; QML starts it when the gate is created.
    void start();
    // Completes when the run has finished.
    QCoro::Task<> finished();

    void onSwitchProfile(const Profile &profile);
    void onAddPlaylist();
    void onProfilesChanged();
    void onDone(const Profile &profile);
    void onCancel();

    void classBegin() override {}
    void componentComplete() override { start(); }

Q_SIGNALS:
    void changed();
    void navigatorChanged();
    void runFinished();

private:
    QCoro::Task<> _run();
    void _select(const std::optional<Profile> &profile);
    // The content source of a profile: its panel account, or its link read on first use.
    static std::shared_ptr<Source> _src(const Profile &profile);
    void _resetRoutes();
    void rebuild();

    CoreClock *m_clock;
    bool m_started = false;
    bool m_loading = true;
    bool m_adding = false;
    std::optional<Profile> m_profile;
    std::shared_ptr<Source> m_source;
    std::shared_ptr<Library> m_library;
    QString m_page = QStringLiteral("loading");
    QPointer<QObject> m_screen;
    QString m_screenProfileId;
    QPointer<Navigator> m_navigator;
};

} // namespace zelto
