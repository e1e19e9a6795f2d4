/*
 * Connects the application's service interfaces to Qt and the operating system. DesktopPlatform
 * owns one object per service, and services() fills a bundle with pointers to them, so the
 * DesktopPlatform must outlive each bundle it hands out. Reading the machine id differs by system
 * and gives an empty string when Linux or Windows yields none.
 */
#include "desktop_services.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QSysInfo>

#include <clocale>

#if defined(Q_OS_WIN)
#include <QProcess>
#include <QRegularExpression>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace zelto::host {

bool DesktopUrlLauncher::open(const QUrl &url) {
    return QDesktopServices::openUrl(url);
}

void DesktopClipboard::setText(const QString &text) {
    QGuiApplication::clipboard()->setText(text);
}

// Fails only when the C library refuses the locale. On Unix, constructing the Qt application
// adopts the user's locale, so this must run after that or the setting is overwritten.
bool MpvVideoEngine::initialize() {
    return std::setlocale(LC_NUMERIC, "C") != nullptr;
}

QString SystemMachineIdentity::machineId() {
#if defined(Q_OS_LINUX)
    // The first file with text in it wins; an unreadable or blank one falls through to the next.
    for (const char *path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly)) {
            const QString id = QString::fromLatin1(file.readAll()).trimmed();
            if (!id.isEmpty())
                return id;
        }
    }
    return QString();
#elif defined(Q_OS_WIN)
    // The registry tool is taken from the system folder, so a "reg.exe" placed beside the
    // program or earlier on the search path is never the one that runs.
    wchar_t systemDir[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(systemDir, MAX_PATH);
    // The call returns 0 on failure and the needed size when the buffer is too small, so in both
    // cases the buffer holds no usable path.
    if (length == 0 || length >= MAX_PATH)
        return QString();
    const QString reg = QString::fromWCharArray(systemDir, static_cast<qsizetype>(length)) +
                        QStringLiteral("\\reg.exe");
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(reg, {QStringLiteral("query"),
                        QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\Cryptography"),
                        QStringLiteral("/v"), QStringLiteral("MachineGuid")});
    // Both waits block the calling thread until the tool has started and ended, or a wait times
    // out.
    if (!process.waitForStarted() || !process.waitForFinished())
        return QString();
    const QString output = QString::fromLocal8Bit(process.readAllStandardOutput());
    // A failed query prints no such line and so gives an empty id; "MachineGuid    REG_SZ
    // ab-12" gives "ab-12".
    static const QRegularExpression pattern(QStringLiteral("MachineGuid\\s+REG_SZ\\s+(\\S+)"));
    const QRegularExpressionMatch match = pattern.match(output);
    return match.hasMatch() ? match.captured(1) : QString();
#else
    return QString::fromLatin1(QSysInfo::machineUniqueId());
#endif
}

QString SystemMachineIdentity::platformName() {
    // The qualifier is needed: the bare name would find this method and recurse without end.
    return zelto::platformName();
}

QString SystemMachineIdentity::hostName() {
    return QSysInfo::machineHostName();
}

Platform DesktopPlatform::services(const QString &appVersion) {
    Platform platform;
    platform.secrets = &m_secrets;
    platform.urls = &m_urls;
    platform.clipboard = &m_clipboard;
    platform.video = &m_video;
    platform.machine = &m_machine;
    platform.appVersion = appVersion;
    // In the user's own cache folder: a fixed name in the shared temporary folder could be
    // taken or read by another user of the machine.
    platform.tempDir = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                           .filePath(QStringLiteral("tmp"));
    return platform;
}

} // namespace zelto::host
