#pragma once

#include "platform/keychain_secret_store.h"
#include "platform/platform.h"

namespace zelto::host {

class DesktopUrlLauncher final : public UrlLauncher {
public:
    bool open(const QUrl &url) override;
};

class DesktopClipboard final : public Clipboard {
public:
    void setText(const QString &text) override;
};

// libmpv needs the C numeric locale before any player is created.
class MpvVideoEngine final : public VideoEngine {
public:
    bool initialize() override;
};

class SystemMachineIdentity final : public MachineIdentity {
public:
    QString machineId() override;
    QString platformName() override;
    QString hostName() override;
};

// Every platform service of the desktop program, as one bundle the player and its walk test
// both start the application with.
class DesktopPlatform {
public:
    // `appVersion` is reported to the vendor service and the update check.
    Platform services(const QString &appVersion);

private:
    KeychainSecretStore m_secrets;
    DesktopUrlLauncher m_urls;
    DesktopClipboard m_clipboard;
    MpvVideoEngine m_video;
    SystemMachineIdentity m_machine;
};

} // namespace zelto::host
