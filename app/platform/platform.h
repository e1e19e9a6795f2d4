#pragma once

#include <QString>
#include <QUrl>

namespace zelto {

class SecretStore;

// The lower-case name of the platform this build runs on, as fall-back identifiers use it.
inline QString platformName() {
#if defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#else
    return QStringLiteral("linux");
#endif
}

// Opens a page in the system's browser.
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    virtual bool open(const QUrl &url) = 0;
};

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void setText(const QString &text) = 0;
};

// The video libraries: prepared once per run before the first player exists.
class VideoEngine {
public:
    virtual ~VideoEngine() = default;
    virtual bool initialize() = 0;
};

// What the device identity is derived from.
class MachineIdentity {
public:
    virtual ~MachineIdentity() = default;
    // The platform's stable machine identifier, empty when there is none.
    virtual QString machineId() = 0;
    // Lower-case platform name used in fall-back identifiers, e.g. "windows" or "linux".
    virtual QString platformName() = 0;
    virtual QString hostName() = 0;
};

// The services the host hands to the application before it starts. The host owns them.
struct Platform {
    SecretStore *secrets = nullptr;
    UrlLauncher *urls = nullptr;
    Clipboard *clipboard = nullptr;
    VideoEngine *video = nullptr;
    MachineIdentity *machine = nullptr;
    QString appVersion;
    QString tempDir;
    // Where the preferences and library cache live; empty means the platform's default.
    QString dataDir;
};

// The services the host registered, for the parts of the application that need them.
const Platform &platform();
// Sets them; `appMain` does this first. Tests use it to run screens with services of their own.
void setPlatform(const Platform &services);

} // namespace zelto
