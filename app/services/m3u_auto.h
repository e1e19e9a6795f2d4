#pragma once

#include "services/source.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace zelto {

class XtreamAccount;

// An M3U link as the user entered it; on first use it finds out whether the link is really
// an Xtream account and from then on behaves as that account or as a plain playlist.
class M3UAuto : public Source {
public:
    explicit M3UAuto(QString link);

    QString link() const { return m_link; }

    // The panel account the link resolved to; none for a plain playlist.
    QCoro::Task<std::shared_ptr<XtreamAccount>> account();
    QCoro::Task<std::shared_ptr<Source>> _src();
    // The resolved source when known, else a fresh playlist source (not kept).
    std::shared_ptr<Source> _now() const;
    static QCoro::Task<std::shared_ptr<Source>> _resolve(QString link);

    QCoro::Task<QList<Category>> liveCategories(CancelFlag cancel = {}) override;
    QCoro::Task<QList<ContentItem>> liveStreams(CancelFlag cancel = {}) override;
    QCoro::Task<QList<Category>> vodCategories(CancelFlag cancel = {}) override;
    QCoro::Task<QList<ContentItem>> vodStreams(CancelFlag cancel = {}) override;
    QCoro::Task<QList<Category>> seriesCategories(CancelFlag cancel = {}) override;
    QCoro::Task<QList<ContentItem>> seriesList(CancelFlag cancel = {}) override;
    QCoro::Task<Seasons> seriesEpisodes(QString seriesId, CancelFlag cancel = {}) override;
    QCoro::Task<QList<GuideEntry>> epg(QString streamId, CancelFlag cancel = {}) override;

    QString liveItemUrl(const ContentItem &item) const override;
    QStringList liveItemUrls(const ContentItem &item) const override;
    QString vodItemUrl(const ContentItem &item) const override;
    QString episodeUrl(const QString &episodeId,
                       const std::optional<QString> &extension) const override;
    std::optional<QString> catchupUrl(const ContentItem &channel,
                                      const GuideEntry &programme) const override;
    bool hasEpg() const override;
    // Cancels the loads of the resolved source; its destruction leaves them alone, since every
    // instance for the same link shares that source.
    void cancelLoads() override;
    void setCacheScope(const QString &directory, const QString &profileId) override;

private:
    // Waits for the resolution, then asks the resolved source through `call`.
    template <typename Result, typename Call>
    QCoro::Task<Result> _resolved(Call call, CancelFlag cancel);

    QString m_link;
    std::shared_ptr<Source> m_resolved;
    QString m_cacheDir;
    QString m_profileId;
    // A guide of this profile is on disk from an earlier run.
    bool m_cachedGuide = false;
};

} // namespace zelto
