#include "single_instance.h"

#include "services/private_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#if defined(Q_OS_UNIX)
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zelto::host {

namespace {

const QByteArray kRaise = QByteArrayLiteral("raise\n");
constexpr int kWaitMs = 2000;

#if defined(Q_OS_UNIX)
// The user id at the other end of a connected local socket; -1 when it cannot be told.
long peerUser(qintptr descriptor) {
#if defined(SO_PEERCRED)
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0)
        return long(credentials.uid);
#else
    uid_t uid = 0;
    gid_t gid = 0;
    if (::getpeereid(int(descriptor), &uid, &gid) == 0)
        return long(uid);
#endif
    return -1;
}
#endif

} // namespace

SingleInstance::SingleInstance(QString folder, QObject *parent)
    : QObject(parent), m_folder(std::move(folder)) {
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

QString SingleInstance::defaultFolder() {
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return QDir(runtime).filePath(QStringLiteral("zeltoplayer"));
}

QString SingleInstance::socketPath() const {
    return QDir(m_folder).filePath(QStringLiteral("instance"));
}

bool SingleInstance::ownedByUser(const QString &path) {
#if defined(Q_OS_UNIX)
    struct stat folder {};
    struct stat socket {};
    const QByteArray folderName = QFile::encodeName(QFileInfo(path).absolutePath());
    if (::lstat(folderName.constData(), &folder) != 0 || !S_ISDIR(folder.st_mode) ||
        folder.st_uid != ::getuid() || (folder.st_mode & 077) != 0)
        return false;
    if (::lstat(QFile::encodeName(path).constData(), &socket) != 0)
        return false;
    return S_ISSOCK(socket.st_mode) && socket.st_uid == ::getuid();
#else
    Q_UNUSED(path);
    return true;
#endif
}

SingleInstance::Role SingleInstance::start() {
    if (!zelto::makePrivateDir(m_folder))
        return Role::Failed;
#if defined(Q_OS_UNIX)
    // A folder someone else owns, or one others may enter, could hold a socket planted there.
    struct stat folder {};
    if (::lstat(QFile::encodeName(m_folder).constData(), &folder) != 0 ||
        !S_ISDIR(folder.st_mode) || folder.st_uid != ::getuid() || (folder.st_mode & 077) != 0)
        return Role::Failed;
#endif
    const QString path = socketPath();
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
            if (!ownedByUser(path))
                return Role::Failed;
            if (forward())
                return Role::Forwarded;
            // Left behind by a player that ended without closing it.
            QLocalServer::removeServer(path);
        }
        m_server.setSocketOptions(QLocalServer::UserAccessOption);
        if (m_server.listen(path))
            return Role::Primary;
        // Another start won the race to listen: hand over to it.
    }
    return Role::Failed;
}

bool SingleInstance::forward() {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(kWaitMs))
        return false;
    socket.write(kRaise);
    if (!socket.waitForBytesWritten(kWaitMs))
        return false;
    // The running player closes the connection once it has read the request.
    socket.waitForDisconnected(kWaitMs);
    return true;
}

void SingleInstance::accept() {
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
#if defined(Q_OS_UNIX)
        // Only the same user may bring the window up.
        if (peerUser(socket->socketDescriptor()) != long(::getuid())) {
            socket->abort();
            continue;
        }
#endif
        QPointer<QLocalSocket> guard(socket);
        const auto read = [this, guard] {
            if (!guard)
                return;
            // A request is one short line; anything longer is not one.
            if (guard->bytesAvailable() < kRaise.size())
                return;
            const QByteArray line = guard->read(kRaise.size());
            if (line == kRaise)
                Q_EMIT activationRequested();
            guard->disconnectFromServer();
        };
        connect(socket, &QLocalSocket::readyRead, this, read);
        // A caller that never says anything is not kept waiting on.
        QTimer::singleShot(kWaitMs, socket, [guard] {
            if (guard)
                guard->abort();
        });
        read();
    }
}

} // namespace zelto::host
