/*
 * Makes folders private to the user, tightens existing trees, and measures or empties them. The
 * two tree walks that count and delete share one helper, which hands them each file entry and
 * leaves the treatment of links to them. Failures on single entries are passed over, so a walk
 * carries on to the end.
 */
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
    // An existing folder whose mode cannot be changed still counts as usable when this process can
    // write to it.
    if (info.isDir())
        return QFile::setPermissions(path, kPrivateDir) || info.isWritable();
    const QString parent = info.absolutePath();
    // Parents missing here get the process's default mode; only the last folder is made with the
    // private one.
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
    // isDir() follows links, so a link to a folder passes the first test and needs the second to
    // be refused.
    if (!root.isDir() || root.isSymLink())
        return;
    QFile::setPermissions(path, kPrivateDir);
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo entry = it.fileInfo();
        // Setting permissions through a link would change its target, which may lie outside this
        // tree.
        if (entry.isSymLink())
            continue;
        QFile::setPermissions(entry.filePath(), entry.isDir() ? kPrivateDir : kPrivateFile);
    }
}

namespace {

// Calls `visit` for each file entry at any depth. Without the FollowSymlinks flag, linked folders
// are not entered.
template <typename Visit> void eachFile(const QString &path, Visit visit) {
    const QFileInfo root(path);
    if (path.isEmpty() || !root.isDir() || root.isSymLink())
        return;
    QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        visit(it.fileInfo());
    }
}

} // namespace

qint64 filesSize(const QString &path) {
    qint64 total = 0;
    eachFile(path, [&total](const QFileInfo &file) {
        if (!file.isSymLink())
            total += file.size();
    });
    return total;
}

qint64 removeFiles(const QString &path) {
    qint64 freed = 0;
    // The size is read before the removal and added only if that succeeds: with files of 100 and
    // 50 bytes, the second undeletable, the result is 100. Folders stay.
    eachFile(path, [&freed](const QFileInfo &file) {
        // A link is removed itself; what it points to is never touched.
        const qint64 size = file.isSymLink() ? 0 : file.size();
        if (QFile::remove(file.filePath()))
            freed += size;
    });
    return freed;
}

} // namespace zelto
