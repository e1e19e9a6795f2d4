#pragma once

#include "models/content_item.h"
#include "services/source.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace zelto {

class Navigator;
class XtreamAccount;

// One movie or series before it is played: poster, backdrop, title, year, running time,
// genres, stars, date added, director, release date, plot, cast and, for a series, its episodes
// by season, with "Watch Now" and the favourite star. Descriptive data comes from the metadata
// lookup, then from the panel's own details of the title, then from the item, each filling only
// what those before it lack (the date added comes from the item alone). Playing and
// favourites go through the actions the opener hands in; this screen never touches the store
// or the player itself.
class DetailScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by the section browser")
    Q_PROPERTY(bool isSeries READ isSeries CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString poster READ poster NOTIFY changed)
    Q_PROPERTY(QString backdrop READ backdrop NOTIFY changed)
    Q_PROPERTY(QString infoLine READ infoLine NOTIFY changed)
    Q_PROPERTY(double rating READ rating NOTIFY changed)
    Q_PROPERTY(QString ratingText READ ratingText NOTIFY changed)
    Q_PROPERTY(QStringList stars READ stars NOTIFY changed)
    Q_PROPERTY(QString addedLine READ addedLine NOTIFY changed)
    Q_PROPERTY(QString directorLine READ directorLine NOTIFY changed)
    Q_PROPERTY(QString releaseLine READ releaseLine NOTIFY changed)
    Q_PROPERTY(bool metadataLoading READ metadataLoading NOTIFY changed)
    Q_PROPERTY(QString plot READ plot NOTIFY changed)
    Q_PROPERTY(bool showCast READ showCast NOTIFY changed)
    Q_PROPERTY(QVariantList cast READ castRows NOTIFY changed)
    Q_PROPERTY(QString castText READ castText NOTIFY changed)
    Q_PROPERTY(bool episodesLoading READ episodesLoading NOTIFY changed)
    Q_PROPERTY(QVariantList seasons READ seasonRows NOTIFY changed)
    Q_PROPERTY(QString selectedSeason READ selectedSeason NOTIFY changed)
    Q_PROPERTY(QVariantList episodes READ episodeRows NOTIFY changed)
    Q_PROPERTY(bool favourite READ favourite NOTIFY changed)
    Q_PROPERTY(QString footer READ footer NOTIFY changed)

public:
    using IsFav = std::function<bool()>;
    using ToggleFav = std::function<QCoro::Task<>()>;
    using PlayMovie = std::function<void()>;
    using PlayEpisode = std::function<void(const ContentItem &episode, const QString &season)>;

    struct Actions {
        IsFav isFav;
        ToggleFav toggleFav;
        PlayMovie onPlay;
        PlayEpisode onPlayEpisode;
    };

    // Provider metadata is not trusted to be small: what the page lays out is bounded.
    static constexpr qsizetype kMaxPlot = 10000;
    static constexpr qsizetype kMaxCast = 300;
    // A one-line fact (director, cast as text, release date) is cut there.
    static constexpr qsizetype kMaxFact = 1000;

    static QUrl view();

    // Starts the metadata lookup (for items that did not come from an M3U playlist) and, for a
    // series, the episode request; both run side by side.
    DetailScreen(ContentItem item, bool isSeries, std::shared_ptr<Source> source, QString image,
                 Actions actions, Navigator *navigator = nullptr, QObject *parent = nullptr);

    const ContentItem &it() const { return m_item; }
    bool isSeries() const { return m_isSeries; }
    const std::optional<QJsonObject> &metadata() const { return m_metadata; }
    // The panel's own details in the metadata's terms ("overview", "genres", "director",
    // "cast", "release_date", "runtime" in minutes, "rating" out of 10); none when the source
    // keeps none for the title.
    const std::optional<QJsonObject> &panelDetails() const { return m_panel; }
    const Seasons &seasons() const { return m_seasons; }

    QString name() const;
    // The item's own year: the first four-digit year from 1900 to 2099 in the first present
    // of "year", "releaseDate" and "release_date".
    static std::optional<QString> _year(const ContentItem &item);
    // A date that stands for "unknown": 1970-01-01, with or without a time. A bare 1970 is a
    // real year.
    static bool placeholderDate(const QString &text);
    // On a 0-to-10 scale: the metadata's, else the panel's details', else the item's rating out
    // of 10, else its five-based rating doubled; 0 when nothing gives one.
    static double _rating(const ContentItem &item, const std::optional<QJsonObject> &metadata,
                          const std::optional<QJsonObject> &panel = std::nullopt);
    // A panel's "info" object of a title in the metadata's terms.
    static QJsonObject panelTerms(const QJsonObject &info);
    // "2021-03-07" in local time, or empty.
    static QString _added(const ContentItem &item);
    // "2h 5m", "45m", or empty.
    static QString runningTime(const QJsonValue &runtime);
    // Five of "full", "half" and "empty" for a rating on the 0-to-10 scale.
    static QStringList starsFor(double rating);
    // Seasons in the order a viewer expects: numbered seasons by number, then the specials
    // (season 0), then seasons named without a number, in the source's order.
    static Seasons orderedSeasons(Seasons seasons);

    QString title() const;
    QString poster() const;
    QString backdrop() const;
    QString infoLine() const;
    double rating() const { return _rating(m_item, m_metadata, m_panel); }
    QString ratingText() const;
    QStringList stars() const { return starsFor(rating()); }
    QString addedLine() const;
    QString directorLine() const;
    QString releaseLine() const;
    bool metadataLoading() const { return m_metadataLoading || m_panelLoading; }
    QString plot() const;
    bool showCast() const;
    QVariantList castRows() const;
    // The cast as one text, shown when there is no list of people.
    QString castText() const;
    bool episodesLoading() const { return m_episodesLoading; }
    QVariantList seasonRows() const;
    QString selectedSeason() const { return m_selected.value_or(QString()); }
    std::optional<QString> selected() const { return m_selected; }
    QVariantList episodeRows() const;
    QList<ContentItem> selectedEpisodes() const;
    bool favourite() const;
    QString footer() const;

    Q_INVOKABLE void watchNow();
    Q_INVOKABLE void toggleFavourite() { _toggleFav(); }
    Q_INVOKABLE void selectSeason(const QString &key);
    Q_INVOKABLE void playEpisode(int row);
    Q_INVOKABLE void close();

    QCoro::Task<> _toggleFav();
    // Started when the page opens; each updates only its own part of the page.
    QCoro::Task<> _fetchMetadata();
    QCoro::Task<> _fetchEpisodes();
    QCoro::Task<> _fetchPanelDetails();

Q_SIGNALS:
    void changed();

private:
    QString metaText(const char *member) const;
    // The metadata's text of `member`, else the panel's.
    QString detailText(const char *member) const;
    bool isOpen() const;
    // The panel account behind the source, for its own details of titles; none for a playlist.
    QCoro::Task<std::shared_ptr<XtreamAccount>> panel() const;
    void setPanelDetails(const std::optional<Record> &info);

    ContentItem m_item;
    bool m_isSeries;
    std::shared_ptr<Source> m_source;
    QString m_image;
    Actions m_actions;
    QPointer<Navigator> m_navigator;
    bool m_closed = false;
    LoadScope m_loads;

    std::optional<QJsonObject> m_metadata;
    bool m_metadataLoading = true;
    std::optional<QJsonObject> m_panel;
    bool m_panelLoading = false;
    Seasons m_seasons;
    bool m_episodesLoading = false;
    std::optional<QString> m_selected;
};

} // namespace zelto
