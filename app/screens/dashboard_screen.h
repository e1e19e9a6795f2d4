#pragma once

#include "models/profile.h"

#include <QObject>
#include <QVariantList>

#include <QtQml/qqmlregistration.h>
#include <memory>

namespace zelto {

class Library;
class Source;

// The home page of the active profile. For now it lists the playlists and lets the user
// switch between them or add one; the sections arrive with the content sources.
class DashboardScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the gate")
    Q_PROPERTY(zelto::Profile profile READ profile CONSTANT)
    Q_PROPERTY(QVariantList profiles READ profiles NOTIFY profilesListChanged)

public:
    DashboardScreen(Profile profile, std::shared_ptr<Source> source,
                    std::shared_ptr<Library> library, QObject *parent = nullptr);

    Profile profile() const { return m_profile; }
    std::shared_ptr<Source> source() const { return m_source; }
    std::shared_ptr<Library> library() const { return m_library; }
    QVariantList profiles() const;

    Q_INVOKABLE void selectProfile(const QString &id);
    Q_INVOKABLE void requestAddPlaylist();

Q_SIGNALS:
    void switchProfile(const zelto::Profile &profile);
    void addPlaylist();
    void profilesChanged();
    void profilesListChanged();

private:
    Profile m_profile;
    std::shared_ptr<Source> m_source;
    std::shared_ptr<Library> m_library;
};

} // namespace zelto
