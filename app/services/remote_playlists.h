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

    // One answer of the service: the playlists attached to this device, in its order, and the
    // place of its request among all the sync's requests of this run.
    struct Answer {
        QList<Profile> playlists;
        quint64 asked = 0;
    };
    // Asks the service for the attached playlists; none on any failure.
    static QCoro::Task<std::optional<Answer>> _fetch();
    // Brings the stored profiles in line with the answer, in the store's turn, on the list as
    // it stands then; the count as `sync` answers it. An answer to a request older than one
    // already applied changes nothing, so a slow answer never brings back what a newer one
    // took away.
    static QCoro::Task<int> _apply(Answer answer);

    // A remote record as a profile; none for a record without a usable id.
    static std::optional<Profile> _toProfile(const QJsonObject &record);
    // Applies the remote list to `list` in place and answers how many profiles changed.
    static int _merge(QList<Profile> &list, const QList<Profile> &remote);
    static QString _newKey();

    static std::chrono::milliseconds timeLimit();
    static void setTimeLimit(std::chrono::milliseconds limit);
};

} // namespace zelto
