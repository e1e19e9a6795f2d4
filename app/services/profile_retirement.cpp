/*
 * Keeps a process-wide record of which profiles were retired and when, measured by a counter that
 * moves only on retirement. A writer takes a stamp with `now`, works under a token for that stamp,
 * and after writing asks for its files to be removed if a retirement came later. One mutex guards
 * the counter, the tokens and the tracked writes, so these steps cannot interleave.
 */
#include "services/profile_retirement.h"

#include <QCoroFuture>
#include <QFile>
#include <QHash>
#include <QList>

#include <mutex>

namespace zelto {

namespace {

struct Registry {
    std::mutex lock;
    // Counts retirements, not time: two writers that start with no retirement between them hold
    // equal stamps.
    ProfileRetirement::Stamp clock = 0;
    // When each profile, and when every profile, was last retired.
    QHash<QString, ProfileRetirement::Stamp> retiredAt;
    ProfileRetirement::Stamp allRetiredAt = 0;
    // The tokens of profiles not retired since they were handed out.
    QHash<QString, std::shared_ptr<CancelToken>> tokens;
    QList<QFuture<void>> writes;

    // Strictly later counts. A writer holding stamp 4 is retired by a retirement that moves the
    // clock to 5; one that starts afterwards holds 5 and is not. An id without an entry reads as
    // 0, which exceeds no stamp. The caller must hold `lock`.
    bool retiredLocked(const QString &id, ProfileRetirement::Stamp since) const {
        return allRetiredAt > since || retiredAt.value(id, 0) > since;
    }
};

// Never destroyed: writers finishing on their threads at exit may still ask.
Registry &registry() {
    static auto *r = new Registry;
    return *r;
}

} // namespace

ProfileRetirement::Stamp ProfileRetirement::now() {
    Registry &r = registry();
    const std::lock_guard guard(r.lock);
    return r.clock;
}

void ProfileRetirement::retire(const QString &profileId) {
    Registry &r = registry();
    QList<std::shared_ptr<CancelToken>> cancelled;
    {
        const std::lock_guard guard(r.lock);
        const Stamp at = ++r.clock;
        if (profileId.isEmpty()) {
            r.allRetiredAt = at;
            cancelled = r.tokens.values();
            r.tokens.clear();
        } else {
            r.retiredAt.insert(profileId, at);
            if (auto token = r.tokens.take(profileId))
                cancelled.append(std::move(token));
        }
    }
    // Cancelled after the lock is released: the mutex is not recursive, so anything a cancellation
    // sets off can call back into this class without deadlock.
    for (const auto &token : cancelled)
        token->cancel();
}

bool ProfileRetirement::retired(const QString &profileId, Stamp since) {
    Registry &r = registry();
    const std::lock_guard guard(r.lock);
    return r.retiredLocked(profileId, since);
}

CancelToken::Parent ProfileRetirement::token(const QString &profileId, Stamp since) {
    Registry &r = registry();
    const std::lock_guard guard(r.lock);
    // The cancelled token is not stored, so a writer with a newer stamp still gets a live one.
    if (r.retiredLocked(profileId, since)) {
        auto done = std::make_shared<CancelToken>();
        done->cancel();
        return done;
    }
    // Holders of current stamps for one profile share a token, and a single retirement cancels
    // them all.
    std::shared_ptr<CancelToken> &token = r.tokens[profileId];
    if (!token)
        token = std::make_shared<CancelToken>();
    return token;
}

bool ProfileRetirement::removeIfRetired(const QString &profileId, Stamp since,
                                        const QStringList &paths) {
    Registry &r = registry();
    const std::lock_guard guard(r.lock);
    if (!r.retiredLocked(profileId, since))
        return false;
    for (const QString &path : paths)
        QFile::remove(path);
    // True speaks of the retirement alone, also when a file was missing or could not be removed.
    return true;
}

void ProfileRetirement::track(QFuture<void> write) {
    Registry &r = registry();
    const std::lock_guard guard(r.lock);
    // Finished writes are dropped on each call, which keeps the list from growing for the life of
    // the process.
    r.writes.removeIf([](const QFuture<void> &f) { return f.isFinished(); });
    r.writes.append(std::move(write));
}

QCoro::Task<> ProfileRetirement::settled() {
    QList<QFuture<void>> pending;
    {
        Registry &r = registry();
        const std::lock_guard guard(r.lock);
        // Copied so that the lock is not held across a suspension; writes tracked after this point
        // are not waited for.
        pending = r.writes;
    }
    for (QFuture<void> write : pending)
        co_await write;
}

} // namespace zelto
