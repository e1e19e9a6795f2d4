/*
 * Gives the installation a stable address: a stored value wins, otherwise the machine's identity
 * is read on a worker, hashed and saved for later calls. An identity set through
 * setMachineIdentity takes the platform's place, but getDeviceMac does not consult it once a value
 * is stored.
 */
#include "services/device_id.h"

#include "platform/platform.h"
#include "services/store.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QSysInfo>
#include <QtConcurrent>

namespace zelto {

namespace {

const QString kMacKey = QStringLiteral("mac");

MachineIdentity *g_override = nullptr;

MachineIdentity *machineIdentity() {
    return g_override ? g_override : platform().machine;
}

} // namespace

void DeviceId::setMachineIdentity(MachineIdentity *machine) {
    g_override = machine;
}

QString DeviceId::_identifier(MachineIdentity *machine) {
    QString id;
    if (machine)
        id = machine->machineId();
    if (!id.isEmpty())
        return id;
    // Without an id, the names "linux" and "desk" give "unknown-linux-desk", so renaming the host
    // changes the derived value.
    const QString name = machine ? machine->platformName() : zelto::platformName();
    const QString host = machine ? machine->hostName() : QSysInfo::machineHostName();
    return QStringLiteral("unknown-") + name + QLatin1Char('-') + host;
}

QString DeviceId::_macOf(const QString &identifier) {
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayLiteral("dvc|") + identifier.toUtf8(), QCryptographicHash::Sha256);
    // Six of the 32 digest bytes are kept; the mask below turns a first byte of 0xFF into 0xFE and
    // 0x01 into 0x02.
    QByteArray bytes = digest.first(6);
    // A locally administered, single-recipient address can never collide with a real card.
    bytes[0] = static_cast<char>((static_cast<quint8>(bytes[0]) & 0xFE) | 0x02);
    return QString::fromLatin1(bytes.toHex(':').toUpper());
}

QCoro::Task<QString> DeviceId::getDeviceMac() {
    Preferences &prefs = Store::prefs();
    const QString stored = prefs.getString(kMacKey);
    if (!stored.isEmpty())
        co_return stored;

    // Reading the machine id may start a child program; a worker keeps the interface responsive.
    MachineIdentity *machine = machineIdentity();
    // The worker holds a bare pointer, so the identity must outlive the read even if it is
    // replaced meanwhile.
    QFuture<QString> reading = QtConcurrent::run([machine] { return _identifier(machine); });
    const QString identifier = co_await reading;
    const QString mac = _macOf(identifier);
    co_await Store::prefs().setString(kMacKey, mac);
    co_return mac;
}

} // namespace zelto
