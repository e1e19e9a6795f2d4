#pragma once

#include "catalogue.h"
#include "media.h"
#include "playlist_desk.h"
#include "scaled_catalogue.h"
#include "support/fake_vendor_service.h"
#include "support/http_server.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace zelto::devpanel {

// A stand-in provider and vendor site on one loopback port: an Xtream panel with one account,
// the streams it points to, the demo playlist, the vendor's service endpoint with its playlist
// page, legal texts and metadata, and the update feed.
class DevPanel : public QObject {
    Q_OBJECT

public:
    struct Settings {
        QString user = QStringLiteral("demo");
        QString pass = QStringLiteral("demo");
        // What the update feed offers; the player's own version means "no update".
        QString feedVersion;
        QString feedNotes;
        // When above 0, the Xtream account lists this many channels, movies and series.
        int scale = 0;
        // Guide answers wait this long before they begin, as a busy panel's do.
        int guideDelayMs = 0;
        // A line on standard output for every guide request, with the number in flight.
        bool logGuides = false;
        // When set, every list of the account and the demo playlist answer this status with an
        // error page, as a panel in trouble does; sign-in still works.
        int failLists = 0;
        // List answers wait this long before they begin, as a slow panel's do.
        int listDelayMs = 0;
        // A line on standard output when a list request arrives and when its connection ends.
        bool logLists = false;
    };

    // Without ready media, the stream addresses answer 503 and everything else works.
    DevPanel(Settings settings, Media *media, QObject *parent = nullptr);

    bool listen(quint16 port, QString *error) { return m_server.listen(port, error); }
    quint16 port() const { return m_server.port(); }
    // Scheme, host and port, as ZELTO_VENDOR_SITE and the Xtream server field take it.
    QString site() const;
    const Catalogue &catalogue() const { return m_catalogue; }
    // The catalogue the account lists at scale, or null.
    const ScaledCatalogue *scaled() const { return m_scaled.get(); }
    // The installer address the update feed offers.
    QString downloadUrl(const QString &platform) const;
    PlaylistDesk &desk() { return m_desk; }
    // The demo playlist, with its addresses on this server.
    QByteArray demoPlaylist() const;
    // Guide requests answered so far, being answered now, and the most answered at once.
    int guideRequests() const { return m_guideRequests; }
    int guidesInFlight() const { return m_guidesInFlight; }
    int mostGuidesInFlight() const { return m_mostGuidesInFlight; }
    int listRequests() const { return m_listRequests; }
    // The programme guide the demo playlist names, gzip-compressed.
    QByteArray demoGuide() const;

private:
    test::Response xtream(const test::Request &request);
    // A list answer as the settings shape it: failing, late, logged.
    test::Response list(const QString &what, test::Response response);
    test::Response vendor(const test::Request &request);
    test::Response streams(const test::Request &request);
    test::Response index(const test::Request &request) const;
    test::Response legalPage(const QString &page) const;
    bool authorised(const QString &user, const QString &pass) const;
    std::optional<Channel> findChannel(int streamId) const;
    std::optional<Movie> findMovie(int streamId) const;
    std::optional<Series> findSeries(int seriesId) const;
    std::optional<std::pair<Series, Episode>> findEpisode(const QString &id) const;
    void setUpVendor();
    // The "tmdb_info" answer: the title's metadata with pictures served here, or a refusal.
    QJsonObject metadata(const QJsonObject &request) const;
    // Where the metadata's poster of the title drawn from `seed` is served.
    QString posters() const;
    QString posterUrl(int seed) const;

    // A movie or series as the metadata service knows it.
    struct Described {
        QString type;
        QString name;
        int year = 0;
        int minutes = 0;
        QString genres;
        QString overview;
        double rating = 0;
        int picture = 0; // seed of its poster and backdrop
        QList<int> cast; // indexes into m_people
    };
    QList<Described> m_titles;
    QStringList m_people;

    Settings m_settings;
    Media *m_media;
    Catalogue m_catalogue;
    std::unique_ptr<ScaledCatalogue> m_scaled;
    PlaylistDesk m_desk;
    test::FakeVendorService m_vendor;
    test::HttpServer m_server;
    int m_guideRequests = 0;
    int m_guidesInFlight = 0;
    int m_mostGuidesInFlight = 0;
    int m_listRequests = 0;
};

} // namespace zelto::devpanel
