#pragma once

#include "services/source.h"

#include <QHash>

#include <functional>

namespace zelto::test {

// A content source that answers from what the test gives it, without a network: channel URLs
// come from `channelUrls` (by default two made-up addresses built from the "stream_id"),
// episodes from `seasons`, the live list from `live` (or a failure with `failLive`).
class ScriptedSource final : public Source {
public:
    Seasons seasons;
    bool failEpisodes = false;
    int episodeRequests = 0;
    std::function<QStringList(const ContentItem &)> channelUrls;
    QList<ContentItem> live;
    bool failLive = false;
    // Guides by "stream_id"; with any, the source offers guides.
    QHash<QString, QList<GuideEntry>> guides;

    QCoro::Task<QList<Category>> liveCategories(CancelFlag = {}) override { co_return {}; }
    QCoro::Task<QList<ContentItem>> liveStreams(CancelFlag = {}) override {
        if (failLive)
            throw LoadError(QStringLiteral("HTTP 500"));
        co_return live;
    }
    QCoro::Task<QList<Category>> vodCategories(CancelFlag = {}) override { co_return {}; }
    QCoro::Task<QList<ContentItem>> vodStreams(CancelFlag = {}) override { co_return {}; }
    QCoro::Task<QList<Category>> seriesCategories(CancelFlag = {}) override { co_return {}; }
    QCoro::Task<QList<ContentItem>> seriesList(CancelFlag = {}) override { co_return {}; }
    QCoro::Task<Seasons> seriesEpisodes(QString, CancelFlag = {}) override {
        ++episodeRequests;
        if (failEpisodes)
            throw LoadError(QStringLiteral("HTTP 500"));
        co_return seasons;
    }
    QCoro::Task<QList<GuideEntry>> epg(QString streamId, CancelFlag = {}) override {
        co_return guides.value(streamId);
    }
    QString liveItemUrl(const ContentItem &item) const override {
        return liveItemUrls(item).value(0);
    }
    QStringList liveItemUrls(const ContentItem &item) const override {
        if (channelUrls)
            return channelUrls(item);
        const QString base = QStringLiteral("http://p/live/") + item.text(key::stream_id);
        return {base + QStringLiteral(".m3u8"), base + QStringLiteral(".ts")};
    }
    QString vodItemUrl(const ContentItem &item) const override {
        return QStringLiteral("http://p/movie/") + item.text(key::stream_id) +
               QStringLiteral(".mp4");
    }
    QString episodeUrl(const QString &id, const std::optional<QString> &ext) const override {
        return QStringLiteral("http://p/series/") + id + QLatin1Char('.') +
               ext.value_or(QStringLiteral("none"));
    }
    std::optional<QString> catchupUrl(const ContentItem &, const GuideEntry &) const override {
        return std::nullopt;
    }
    bool hasEpg() const override { return !guides.isEmpty(); }
};

} // namespace zelto::test
