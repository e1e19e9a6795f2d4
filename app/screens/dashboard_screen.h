#pragma once

#include "models/profile.h"
#include "models/types.h"
#include "screens/navigator.h"
#include "services/updater.h"

#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantList>

#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

namespace zelto {

class Library;
class Source;

// The home page of the active profile: a card per library section with its count and the age
// of its list, the other ways of browsing, the playlist switcher and the update notice.
class DashboardScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the gate")
    Q_PROPERTY(zelto::Profile profile READ profile CONSTANT)
    Q_PROPERTY(QVariantList profiles READ profiles NOTIFY profilesListChanged)
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
    Q_PROPERTY(QVariantList options READ options NOTIFY changed)
    Q_PROPERTY(bool hasUpdate READ hasUpdate NOTIFY changed)
    Q_PROPERTY(QString updateVersion READ updateVersion NOTIFY changed)
    Q_PROPERTY(QString updateUrl READ updateUrl NOTIFY changed)
    Q_PROPERTY(
        zelto::Navigator *navigator READ navigator WRITE setNavigator NOTIFY navigatorChanged)

public:
    DashboardScreen(Profile profile, std::shared_ptr<Source> source,
                    std::shared_ptr<Library> library, QObject *parent = nullptr);
    ~DashboardScreen() override;

    Profile profile() const { return m_profile; }
    std::shared_ptr<Source> source() const { return m_source; }
    std::shared_ptr<Library> library() const { return m_library; }
    Library *lib() const { return m_library.get(); }
    QVariantList profiles() const;
    QVariantList cards() const;
    QVariantList options() const;
    bool hasUpdate() const { return m_update.has_value(); }
    QString updateVersion() const { return m_update ? m_update->version : QString(); }
    QString updateUrl() const { return m_update ? m_update->url : QString(); }
    std::optional<UpdateInfo> update() const { return m_update; }
    Navigator *navigator() const { return m_navigator; }
    void setNavigator(Navigator *navigator);

    bool loadingFlag(Section section) const { return m_loading.value(section); }
    // The start-up load will get to the section once the ones before it have finished.
    bool waiting(Section section) const { return m_waiting.contains(section); }
    bool failedFlag(Section section) const { return m_failed.value(section); }
    // "!" after a failure, the count below 1000, else thousands with one decimal and "k".
    QString _count(Section section) const;
    // The section's lists are there despite a failed load: a refresh failed, not the first load.
    bool keptLists(Section section) const;
    static QString countText(int count);
    QString statusLine(Section section) const;

    // Starts the loads and the update check; the view calls it once it shows the page.
    Q_INVOKABLE void start();
    Q_INVOKABLE void selectProfile(const QString &id);
    Q_INVOKABLE void requestAddPlaylist();
    Q_INVOKABLE void refresh(int section) { _refresh(Section(section), true); }
    Q_INVOKABLE void refreshAll() { _refreshAll(); }
    Q_INVOKABLE void open(int section, bool archiveOnly = false, bool guideMode = false) {
        _open(Section(section), archiveOnly, guideMode);
    }
    // Activates option tile `index`; disabled ones do nothing.
    Q_INVOKABLE void activateOption(int index);
    Q_INVOKABLE void openSettings() { _settings(); }

    QCoro::Task<> _loadAll();
    QCoro::Task<> _refresh(Section section, bool force = false);
    QCoro::Task<> _refreshAll();
    QCoro::Task<> _open(Section section, bool archiveOnly = false, bool guideMode = false);
    // The guide grid; coming back from it changes nothing here.
    QCoro::Task<> _openGuide();
    // Opens the settings with this profile and the gate's actions; completes when they close.
    QCoro::Task<> _settings();
    // Completes once the start-up loads have ended.
    QCoro::Task<> started();

Q_SIGNALS:
    void switchProfile(const zelto::Profile &profile);
    void addPlaylist();
    void profilesChanged();
    void profilesListChanged();
    void changed();
    void navigatorChanged();
    void startFinished();

private:
    QCoro::Task<> checkForUpdate();
    void rebuild();

    Profile m_profile;
    // The playlists as last announced to the view.
    QVariantList m_profileRows;
    std::shared_ptr<Source> m_source;
    std::shared_ptr<Library> m_library;
    QPointer<Navigator> m_navigator;
    QMap<Section, bool> m_loading;
    QMap<Section, bool> m_failed;
    QSet<Section> m_waiting;
    std::optional<UpdateInfo> m_update;
    bool m_started = false;
    bool m_startDone = false;
    bool m_closed = false;
};

} // namespace zelto
