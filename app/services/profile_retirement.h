#pragma once

#include "services/cancel_token.h"

#include <QCoroTask>
#include <QFuture>
#include <QString>
#include <QStringList>

#include <memory>

namespace zelto {

// Profiles whose files are going away. A profile is retired before its files are deleted;
// writers that serve a profile note the stamp of the moment they began serving it and, after
// each file they commit, ask here whether the profile was retired since, removing what they
// wrote when it was. So no writer still in flight brings back a deleted profile's files.
// Safe to call from any thread, apart from `track` and `settled`, which belong to the UI thread.
class ProfileRetirement {
public:
    ProfileRetirement() = delete;

    using Stamp = quint64;

    // The stamp of now; a profile retired later counts as retired for a writer holding it.
    static Stamp now();
    // Retires one profile, or every profile for an empty id, and cancels the work that
    // `token` handed out for it.
    static void retire(const QString &profileId);
    static bool retired(const QString &profileId, Stamp since);
    // Set as soon as the profile is retired after `since` (already set when it was).
    static CancelToken::Parent token(const QString &profileId, Stamp since);
    // Removes the files when the profile was retired after `since`, and says whether it was.
    // The check and the removal are one step for `retire`, so no retirement falls between them.
    static bool removeIfRetired(const QString &profileId, Stamp since, const QStringList &paths);

    // A write of some profile's files under way; `settled` waits for it.
    static void track(QFuture<void> write);
    // Completes once every write tracked so far has ended.
    static QCoro::Task<> settled();
};

} // namespace zelto
