#pragma once

#include "catalogue.h"

#include <QByteArray>
#include <QStringList>

#include <optional>

namespace zelto::devpanel {

// A provider of any size for trying the player at scale: `count` live channels, movies and
// series spread unevenly over a few dozen categories each, with a small share of Arabic,
// French and emoji names and a handful of shared posters. Nothing is kept per item: every
// record is worked out from its index when asked for, so a catalogue of a million costs no
// memory until a list is requested, and a list is written straight as JSON text.
class ScaledCatalogue {
public:
    explicit ScaledCatalogue(int count);

    static constexpr int kMaxCount = 2'000'000;
    static constexpr int kPosters = 8;
    static constexpr int kSeasons = 2;
    static constexpr int kEpisodesPerSeason = 4;

    int count() const { return m_count; }
    const QStringList &liveCategories() const { return m_liveCategories; }
    const QStringList &vodCategories() const { return m_vodCategories; }
    const QStringList &seriesCategories() const { return m_seriesCategories; }

    // The "player_api.php" lists as JSON text; `category` is a 1-based id, 0 for all. Poster
    // addresses start with `posterBase`.
    QByteArray liveStreamsJson(int category, const QByteArray &posterBase) const;
    QByteArray vodStreamsJson(int category, const QByteArray &posterBase) const;
    QByteArray seriesJson(int category, const QByteArray &posterBase) const;

    // Records by id, with `category` naming the guide and picture feed of the demo catalogue.
    std::optional<Channel> channel(int streamId) const;
    std::optional<Movie> movie(int streamId) const;
    std::optional<Series> series(int seriesId) const;
    // The series and episode an episode id belongs to.
    std::optional<std::pair<Series, Episode>> episode(const QString &id) const;

    // The live category (0-based) of channel index `i`; likewise for movies and series.
    int liveCategoryOf(int i) const;
    int vodCategoryOf(int i) const;
    int seriesCategoryOf(int i) const;

    // A small PNG poster, the same for every run.
    static QByteArray poster(int index);

    static constexpr int kLiveBase = 1'000'000;
    static constexpr int kMovieBase = 10'000'000;
    static constexpr int kSeriesBase = 20'000'000;

private:
    int m_count;
    QStringList m_liveCategories;
    QStringList m_vodCategories;
    QStringList m_seriesCategories;
};

} // namespace zelto::devpanel
