#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace zelto::devpanel {

struct Channel {
    int streamId = 0;
    int num = 0;
    QString name;
    int category = 0; // index into the live categories, also the picture feed it shows
    bool archive = false;
    QString epgId;
};

struct Movie {
    int streamId = 0;
    QString name;
    int year = 0;
    QString genre;
    QString plot;
    double rating = 0;
    int category = 0;
    int minutes = 0;
    qint64 added = 0;
};

struct Episode {
    QString id;
    int season = 0;
    int number = 0;
    QString title;
    QString plot;
};

struct Series {
    int seriesId = 0;
    QString name;
    QString genre;
    QString plot;
    QString cast;
    int year = 0;
    double rating = 0;
    int category = 0;
    int seasons = 0; // the last season's number
    int firstSeason = 1;
    QList<Episode> episodes; // by season, then number
};

// One programme of a channel's guide.
struct Programme {
    QDateTime start;
    QDateTime stop;
    QString title;
    QString description;
};

// The demo provider's content: a few hundred channels in ten categories, a few dozen movies and
// a handful of series, the same on every run so that saved favourites and progress stay valid.
class Catalogue {
public:
    Catalogue();

    const QStringList &liveCategories() const { return m_liveCategories; }
    const QStringList &vodCategories() const { return m_vodCategories; }
    const QStringList &seriesCategories() const { return m_seriesCategories; }
    const QList<Channel> &channels() const { return m_channels; }
    const QList<Movie> &movies() const { return m_movies; }
    const QList<Series> &series() const { return m_series; }

    const Channel *channel(int streamId) const;
    const Movie *movie(int streamId) const;
    const Series *seriesById(int seriesId) const;
    // The series and episode an episode id belongs to, or nulls.
    std::pair<const Series *, const Episode *> episode(const QString &id) const;

    // The answers of "player_api.php" in the panel's own shapes. A title's picture is
    // `posters` followed by its stream or series id and ".png", the address the metadata
    // service gives for its poster, so that a tile and its details page show the same one.
    static QJsonArray categoriesJson(const QStringList &names);
    QJsonArray liveStreamsJson() const;
    QJsonArray vodStreamsJson(const QString &posters) const;
    QJsonArray seriesJson(const QString &posters) const;
    // `cover` is the series' picture address, or empty.
    QJsonObject seriesInfoJson(const Series &series, const QString &cover) const;
    // "get_simple_data_table": the guide from yesterday to tomorrow, titles in Base64.
    QJsonObject fullGuideJson(const Channel &channel, const QDateTime &now) const;
    // "get_short_epg": the programme on now and the next ones, at most `limit`.
    QJsonObject shortGuideJson(const Channel &channel, const QDateTime &now, int limit) const;

    // The channel's programmes that overlap [from, to), in order.
    QList<Programme> programmes(const Channel &channel, const QDateTime &from,
                                const QDateTime &to) const;

    // Days of archive of the channels that keep one.
    static constexpr int kArchiveDays = 3;

private:
    QJsonObject guideEntry(const Channel &channel, const Programme &programme,
                           const QDateTime &now) const;

    QStringList m_liveCategories;
    QStringList m_vodCategories;
    QStringList m_seriesCategories;
    QList<Channel> m_channels;
    QList<Movie> m_movies;
    QList<Series> m_series;
};

} // namespace zelto::devpanel
