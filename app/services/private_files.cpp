#include "services/private_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace zelto {

bool makePrivateDir(const QString &path) {
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (info.isDir())
        return QFile::setPermissions(path, kPrivateDir) || info.isWritable();
    const QString parent = info.absolutePath();
    if (!QFileInfo(parent).isDir() && !QDir().mkpath(parent))
        return false;
    // Created with its mode, so it is never open to others, even for a moment.
    if (!QDir().mkdir(path, kPrivateDir) && !QFileInfo(path).isDir())
        return false;
    // The process's umask may have taken bits away that the user needs.
    QFile::setPermissions(path, kPrivateDir);
    return true;
}

void tightenPrivateTree(const QString &path) {
    const QFileInfo root(path);
    if (!root.isDir() || root.isSymLink())
        return;
    QFile::setPermissions(path, kPrivateDir);
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo entry = it.fileInfo();
        if (entry.isSymLink())
            continue;
        QFile::setPermissions(entry.filePath(), entry.isDir() ? kPrivateDir : kPrivateFile);
    }
}

} // namespace zelto
