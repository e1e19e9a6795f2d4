#pragma once

#include "models/profile.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace zelto {

// The playlists the user attached to this device on the vendor's web page, kept as profiles
// with the remote flag set. Local profiles are never touched.
class RemotePlaylists {
public:
    RemotePlaylists() = delete;

    static const QString kKeyAlphabet;

    // Brings the remote profiles in line with the service's list; the number of profiles
    // added, changed or removed, 0 on any failure (which leaves the stored profiles as they
    // were).
    static QCoro::Task<int> sync();
    // The stored "pkey" preference, or a new random key that is stored.
    static QCoro::Task<QString> deviceKey();
    // The last answer refused the sync because the key belongs to another installation.
    static bool keyMismatch();

    // A remote record as a profile; none for a record without a usable id.
    static std::optional<Profile> _toProfile(const QJsonObject &record);
    // Applies the remote list to `list` in place and answers how many profiles changed.
    static int _merge(QList<Profile> &list, const QList<Profile> &remote);
    static QString _newKey();

    static std::chrono::milliseconds timeLimit();
    static void setTimeLimit(std::chrono::milliseconds limit);
};

} // namespace zelto
