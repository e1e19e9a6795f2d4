#include "screens/dashboard_screen.h"

#include "services/library.h"
#include "services/source.h"
#include "services/store.h"

#include <QVariantMap>

namespace zelto {

DashboardScreen::DashboardScreen(Profile profile, std::shared_ptr<Source> source,
                                 std::shared_ptr<Library> library, QObject *parent)
    : QObject(parent), m_profile(std::move(profile)), m_source(std::move(source)),
      m_library(std::move(library)) {}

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
