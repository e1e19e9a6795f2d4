#include "desktop_services.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QSysInfo>

#include <clocale>

namespace zelto::host {

bool DesktopUrlLauncher::open(const QUrl &url) {
    return QDesktopServices::openUrl(url);
}

void DesktopClipboard::setText(const QString &text) {
    QGuiApplication::clipboard()->setText(text);
}

bool MpvVideoEngine::initialize() {
    return std::setlocale(LC_NUMERIC, "C") != nullptr;
}

QString SystemMachineIdentity::machineId() {
#if defined(Q_OS_LINUX)
    for (const char *path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly)) {
            const QString id = QString::fromLatin1(file.readAll()).trimmed();
            if (!id.isEmpty())
                return id;
        }
    }
    return QString();
#else
    return QString::fromLatin1(QSysInfo::machineUniqueId());
#endif
}

QString SystemMachineIdentity::platformName() {
#if defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#else
    return QStringLiteral("linux");
#endif
}

QString SystemMachineIdentity::hostName() {
    return QSysInfo::machineHostName();
}

} // namespace zelto::host
