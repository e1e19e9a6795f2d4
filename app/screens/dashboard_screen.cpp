#include "screens/dashboard_screen.h"

#include "services/store.h"

#include <QVariantMap>

namespace zelto {

DashboardScreen::DashboardScreen(Profile profile, QObject *parent)
    : QObject(parent), m_profile(std::move(profile)) {}

QVariantList DashboardScreen::profiles() const {
    QVariantList out;
    for (const Profile &p : Store::profiles()) {
        out.append(QVariantMap{{QStringLiteral("id"), p.id},
                               {QStringLiteral("name"), p.name},
                               {QStringLiteral("type"), p.type},
                               {QStringLiteral("active"), p.id == m_profile.id}});
    }
    return out;
}

void DashboardScreen::selectProfile(const QString &id) {
    for (const Profile &p : Store::profiles()) {
        if (p.id == id && id != m_profile.id) {
            Q_EMIT switchProfile(p);
            return;
        }
    }
}

void DashboardScreen::requestAddPlaylist() {
    Q_EMIT addPlaylist();
}

} // namespace zelto
