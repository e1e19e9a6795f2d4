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
    // The flag of the loads that start now; set by cancelLoads().
    CancelFlag loadCancel() const { return m_cancel; }

    virtual QCoro::Task<QList<Category>> liveCategories() = 0;
    virtual QCoro::Task<QList<ContentItem>> liveStreams() = 0;
    virtual QCoro::Task<QList<Category>> vodCategories() = 0;
    virtual QCoro::Task<QList<ContentItem>> vodStreams() = 0;
    virtual QCoro::Task<QList<Category>> seriesCategories() = 0;
    virtual QCoro::Task<QList<ContentItem>> seriesList() = 0;
    virtual QCoro::Task<Seasons> seriesEpisodes(QString seriesId) = 0;
    virtual QCoro::Task<QList<GuideEntry>> epg(QString streamId) = 0;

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
    std::shared_ptr<std::atomic<bool>> m_cancel;
};

// Throws LoadCancelled when `flag` was set; called after a load's worker has finished.
void throwIfCancelled(const CancelFlag &flag);

} // namespace zelto
