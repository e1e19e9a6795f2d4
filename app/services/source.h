#pragma once

#include "models/content_item.h"
#include "services/http_transport.h"
#include "services/load_error.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

namespace zelto {

// Where every screen gets content from. List operations run asynchronously and throw
// LoadError when they fail; URL operations never fail and never touch the network.
class Source : public std::enable_shared_from_this<Source> {
public:
    Source();
    virtual ~Source();
    Source(const Source &) = delete;
    Source &operator=(const Source &) = delete;

    // Ends every load of this source in flight: each fails with LoadCancelled within a fraction
    // of a second. Loads started afterwards run normally.
    virtual void cancelLoads();
    // The token of a load that starts now for a caller holding `caller` (none: a caller that
    // never gives up): set by cancelLoads() or by the caller.
    CancelFlag loadCancel(const CancelFlag &caller = {}) const;

    // Each list operation ends with LoadCancelled soon after `cancel` is set.
    virtual QCoro::Task<QList<Category>> liveCategories(CancelFlag cancel = {}) = 0;
    virtual QCoro::Task<QList<ContentItem>> liveStreams(CancelFlag cancel = {}) = 0;
    virtual QCoro::Task<QList<Category>> vodCategories(CancelFlag cancel = {}) = 0;
    virtual QCoro::Task<QList<ContentItem>> vodStreams(CancelFlag cancel = {}) = 0;
    virtual QCoro::Task<QList<Category>> seriesCategories(CancelFlag cancel = {}) = 0;
    virtual QCoro::Task<QList<ContentItem>> seriesList(CancelFlag cancel = {}) = 0;
    virtual QCoro::Task<Seasons> seriesEpisodes(QString seriesId, CancelFlag cancel = {}) = 0;
    virtual QCoro::Task<QList<GuideEntry>> epg(QString streamId, CancelFlag cancel = {}) = 0;

    virtual QString liveItemUrl(const ContentItem &item) const = 0;
    virtual QStringList liveItemUrls(const ContentItem &item) const = 0;
    virtual QString vodItemUrl(const ContentItem &item) const = 0;
    virtual QString episodeUrl(const QString &episodeId,
                               const std::optional<QString> &extension) const = 0;
    virtual std::optional<QString> catchupUrl(const ContentItem &channel,
                                              const GuideEntry &programme) const = 0;
    virtual bool hasEpg() const = 0;
    // Where the source may keep files of the profile it serves (a playlist's guide); sources
    // that keep none ignore it.
    virtual void setCacheScope(const QString &directory, const QString &profileId);

private:
    std::shared_ptr<CancelToken> m_cancel;
};

// The loads one screen (or one attempt of it) starts, ended together when it closes: each
// load is given token(), and cancel() or the end of the scope sets it.
class LoadScope {
public:
    LoadScope() = default;
    ~LoadScope() { m_token->cancel(); }
    LoadScope(const LoadScope &) = delete;
    LoadScope &operator=(const LoadScope &) = delete;

    CancelFlag token() const { return m_token; }
    // Ends the loads started so far; loads started afterwards get a fresh token.
    void cancel() {
        m_token->cancel();
        m_token = std::make_shared<CancelToken>();
    }

private:
    std::shared_ptr<CancelToken> m_token = std::make_shared<CancelToken>();
};

// Throws LoadCancelled when `flag` was set; called after a load's worker has finished.
void throwIfCancelled(const CancelFlag &flag);

} // namespace zelto
