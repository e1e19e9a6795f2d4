#pragma once

#include <QFileDevice>
#include <QString>

namespace zelto {

// Permissions of every file the player writes: readable and writable by the user only.
inline constexpr QFileDevice::Permissions kPrivateFile =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
    QFileDevice::WriteUser;
// Permissions of every folder the player makes for its data or caches.
inline constexpr QFileDevice::Permissions kPrivateDir =
    kPrivateFile | QFileDevice::ExeOwner | QFileDevice::ExeUser;

// Makes the folder (and missing parents) when needed; the folder itself is created closed
// to others and an existing one is closed. False when it cannot be made.
bool makePrivateDir(const QString &path);

// Closes the folder, every folder below it and every file in them to other users. Links are
// left alone, so that nothing outside the folder is changed.
void tightenPrivateTree(const QString &path);

// The bytes held by the regular files under the folder; links are not followed or counted.
qint64 filesSize(const QString &path);
// Deletes the regular files and links under the folder one by one, skipping any that cannot be
// deleted, and gives the bytes freed. A folder that cannot be read frees nothing.
qint64 removeFiles(const QString &path);

} // namespace zelto
