#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

namespace zelto {

class MachineIdentity;

// The installation's address-shaped identifier, which the user types on the vendor's web page
// to attach playlists to this device. It is derived from the machine, so clearing the
// preferences gives the same value again on the same computer.
class DeviceId {
public:
    DeviceId() = delete;

    // The stored "mac" preference, or a new one derived from the machine and stored.
    static QCoro::Task<QString> getDeviceMac();

    // The identifier hashed for this machine: its stable id, or the host-name fall-back.
    static QString _identifier(MachineIdentity *machine);
    // The six-byte, colon-separated form of the hash of `identifier`.
    static QString _macOf(const QString &identifier);

    // Replaces the platform's machine identity; nullptr goes back to the platform's.
    static void setMachineIdentity(MachineIdentity *machine);
};

} // namespace zelto
