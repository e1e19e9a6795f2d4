/*
 * Decides once per link whether an M3U link is really a panel login, then forwards calls to the
 * source it found. A load goes through _resolved, which waits for _src; _src takes the answer from
 * a table shared by all instances, or starts _resolve to fill it. Most address builders are
 * synchronous and cannot wait, so they use _now, which falls back to a plain playlist until
 * m_resolved is set. The table has no lock, so the instances must be used from one thread.
 */
#include "services/m3u_auto.h"

#include "core/one_shot.h"
#include "services/clean_link.h"
#include "services/m3u.h"
#include "services/xtream.h"

#include <QCoroSignal>
#include <QFileInfo>
#include <QHash>
#include <QUrlQuery>

#include <atomic>

namespace zelto {

namespace {

struct Resolution {
    std::shared_ptr<Source> source;
    std::shared_ptr<OneShot> done = std::make_shared<OneShot>();
};

// Pending and finished resolutions by link, shared by every instance for the whole run.
QHash<QString, std::shared_ptr<Resolution>> &resolutions() {
    static QHash<QString, std::shared_ptr<Resolution>> table;
    return table;
}

// Plus signs become spaces before the percent decoding, so that an encoded plus survives: a+b%2Bc
// gives "a b+c".
QString formDecode(QString text) {
    text.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrl::fromPercentEncoding(text.toUtf8());
}

} // namespace

M3UAuto::M3UAuto(QString link) : m_link(std::move(link)) {}

QCoro::Task<std::shared_ptr<Source>> M3UAuto::_resolve(QString link) {
    const QUrl url(link, QUrl::StrictMode);
    if (url.isValid() && !url.host().isEmpty()) {
        QString user;
        QString pass;
        bool haveUser = false;
        bool havePass = false;
        // Split while still encoded: an ampersand inside a password is written %26 and would
        // otherwise cut the value in two. The first username and the first password count, and
        // later repeats are ignored.
        for (const QString &pair : url.query(QUrl::FullyEncoded).split(QLatin1Char('&'))) {
            const qsizetype eq = pair.indexOf(QLatin1Char('='));
            const QString name = formDecode(eq < 0 ? pair : pair.left(eq));
            const QString value = eq < 0 ? QString() : formDecode(pair.mid(eq + 1));
            if (name == QLatin1String("username") && !haveUser) {
                user = value;
                haveUser = true;
            } else if (name == QLatin1String("password") && !havePass) {
                pass = value;
                havePass = true;
            }
        }
        if (!user.isEmpty() && !pass.isEmpty()) {
            const QString origin = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath |
                                                QUrl::RemoveQuery | QUrl::RemoveFragment)
                                       .toString(QUrl::FullyEncoded);
            std::shared_ptr<XtreamAccount> account;
            try {
                auto login = XtreamAccount::login(origin, user, pass);
                account = co_await std::move(login);
            } catch (...) {
                // A link whose login fails is read as a plain playlist.
            }
            if (account)
                co_return account;
        }
    }
    co_return std::make_shared<M3USource>(cleanLink(link));
}

QCoro::Task<std::shared_ptr<Source>> M3UAuto::_src() {
    // Returned through locals: g++ 12 moves from a member named in co_return.
    if (m_resolved) {
        std::shared_ptr<Source> known = m_resolved;
        co_return known;
    }
    // The coroutine touches its members again after the wait, so it holds a reference to its own
    // instance, which the caller may release meanwhile. It is null if no shared pointer owns the
    // instance.
    const auto keep = weak_from_this().lock();
    auto &table = resolutions();
    std::shared_ptr<Resolution> resolution = table.value(m_link);
    if (!resolution) {
        resolution = std::make_shared<Resolution>();
        // Entered before _resolve starts, so a second instance asking for the same link meanwhile
        // finds this entry and waits instead of logging in again.
        table.insert(m_link, resolution);
        QCoro::connect(_resolve(m_link), resolution->done.get(),
                       [resolution](std::shared_ptr<Source> source) {
                           // The source must be stored before done fires, since the waiters read
                           // it as soon as they run on.
                           resolution->source = std::move(source);
                           resolution->done->fire();
                       });
    }
    std::shared_ptr<OneShot> done = resolution->done;
    co_await waitFor(done);
    m_resolved = resolution->source;
    // A scope set before the link was resolved was only remembered by setCacheScope, so it is
    // handed on here; an empty profile id means there is none to hand on.
    if (m_resolved && !m_profileId.isEmpty())
        m_resolved->setCacheScope(m_cacheDir, m_profileId);
    std::shared_ptr<Source> resolved = m_resolved;
    co_return resolved;
}

QCoro::Task<std::shared_ptr<XtreamAccount>> M3UAuto::account() {
    auto resolving = _src();
    const std::shared_ptr<Source> source = co_await std::move(resolving);
    co_return std::dynamic_pointer_cast<XtreamAccount>(source);
}

std::shared_ptr<Source> M3UAuto::_now() const {
    if (m_resolved)
        return m_resolved;
    return std::make_shared<M3USource>(cleanLink(m_link));
}

template <typename Result, typename Call>
QCoro::Task<Result> M3UAuto::_resolved(Call call, CancelFlag cancel) {
    auto resolving = _src();
    const std::shared_ptr<Source> source = co_await std::move(resolving);
    // The resolution is shared by every instance for the link and is never cancelled: a
    // caller that gave up meanwhile leaves before the resolved source opens anything.
    throwIfCancelled(cancel);
    auto pending = call(*source, cancel);
    co_return co_await std::move(pending);
}

// This and the loads below are no coroutines themselves: they hand the lambda and the cancel flag
// by value to _resolved, whose frame keeps both through the wait.
QCoro::Task<QList<Category>> M3UAuto::liveCategories(CancelFlag cancel) {
    return _resolved<QList<Category>>(
        [](Source &s, CancelFlag c) { return s.liveCategories(std::move(c)); }, std::move(cancel));
}

QCoro::Task<QList<ContentItem>> M3UAuto::liveStreams(CancelFlag cancel) {
    return _resolved<QList<ContentItem>>(
        [](Source &s, CancelFlag c) { return s.liveStreams(std::move(c)); }, std::move(cancel));
}

QCoro::Task<QList<Category>> M3UAuto::vodCategories(CancelFlag cancel) {
    return _resolved<QList<Category>>(
        [](Source &s, CancelFlag c) { return s.vodCategories(std::move(c)); }, std::move(cancel));
}

QCoro::Task<QList<ContentItem>> M3UAuto::vodStreams(CancelFlag cancel) {
    return _resolved<QList<ContentItem>>(
        [](Source &s, CancelFlag c) { return s.vodStreams(std::move(c)); }, std::move(cancel));
}

QCoro::Task<QList<Category>> M3UAuto::seriesCategories(CancelFlag cancel) {
    return _resolved<QList<Category>>(
        [](Source &s, CancelFlag c) { return s.seriesCategories(std::move(c)); },
        std::move(cancel));
}

QCoro::Task<QList<ContentItem>> M3UAuto::seriesList(CancelFlag cancel) {
    return _resolved<QList<ContentItem>>(
        [](Source &s, CancelFlag c) { return s.seriesList(std::move(c)); }, std::move(cancel));
}

QCoro::Task<Seasons> M3UAuto::seriesEpisodes(QString seriesId, CancelFlag cancel) {
    // seriesId is captured by value, because the lambda may run long after this function has
    // returned.
    return _resolved<Seasons>(
        [seriesId](Source &s, CancelFlag c) { return s.seriesEpisodes(seriesId, std::move(c)); },
        std::move(cancel));
}

QCoro::Task<QList<GuideEntry>> M3UAuto::epg(QString streamId, CancelFlag cancel) {
    return _resolved<QList<GuideEntry>>(
        [streamId](Source &s, CancelFlag c) { return s.epg(streamId, std::move(c)); },
        std::move(cancel));
}

QString M3UAuto::liveItemUrl(const ContentItem &item) const {
    return _now()->liveItemUrl(item);
}

QStringList M3UAuto::liveItemUrls(const ContentItem &item) const {
    return _now()->liveItemUrls(item);
}

QString M3UAuto::vodItemUrl(const ContentItem &item) const {
    return _now()->vodItemUrl(item);
}

QString M3UAuto::episodeUrl(const QString &episodeId,
                            const std::optional<QString> &extension) const {
    return _now()->episodeUrl(episodeId, extension);
}

std::optional<QString> M3UAuto::catchupUrl(const ContentItem &channel,
                                           const GuideEntry &programme) const {
    // No playlist stands in here, unlike in the other address builders: until the link is resolved
    // there is no catch-up address.
    if (!m_resolved)
        return std::nullopt;
    return m_resolved->catchupUrl(channel, programme);
}

void M3UAuto::cancelLoads() {
    Source::cancelLoads();
    if (m_resolved)
        m_resolved->cancelLoads();
}

bool M3UAuto::hasEpg() const {
    // A guide kept from an earlier run is there before the link is resolved.
    return m_resolved ? m_resolved->hasEpg() : m_cachedGuide;
}

// Works before and after the resolution: the values are kept for _src to pass on, and a source
// already known gets them at once.
void M3UAuto::setCacheScope(const QString &directory, const QString &profileId) {
    m_cacheDir = directory;
    m_profileId = profileId;
    // Looked up once here, so hasEpg need not touch the disk; a guide file written later is not
    // noticed until the next call.
    m_cachedGuide = !directory.isEmpty() && !profileId.isEmpty() &&
                    QFileInfo::exists(guideCacheFile(directory, profileId));
    if (m_resolved)
        m_resolved->setCacheScope(directory, profileId);
}

} // namespace zelto
