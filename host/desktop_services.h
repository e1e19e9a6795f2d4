#pragma once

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

} // namespace zelto::host
