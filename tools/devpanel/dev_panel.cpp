/*
 * Puts a demo television provider, its metadata service and its vendor site on one local HTTP
 * server. The constructor registers a route for each fixed address and hands the rest to
 * streams(), which checks login, id and address shape before it touches the media. Provider
 * queries go through xtream(), with the six catalogue lists wrapped by list() for counting, delays
 * and forced failures, while vendor() unwraps a service call and wraps its record again. Titles
 * come from the small built-in catalogue or, when a scale is set, from a generated one that is
 * asked first. Absolute addresses are built from the server's port when they are needed, so none
 * of them is stored.
 */
#include "dev_panel.h"

#include "artwork.h"
#include "legal_texts.h"
#include "support/deflate.h"
#include "support/fake_xtream_panel.h"
#include "support/test_streams.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>

namespace zelto::devpanel {

namespace {} // namespace

using test::Request;
using test::Response;

namespace {

// Anything that is not an array is sent as an object, so a null or plain value would go out as
// "{}".
Response jsonAnswer(const QJsonValue &value) {
    return value.isArray() ? Response::json(QJsonDocument(value.toArray()))
                           : Response::json(QJsonDocument(value.toObject()));
}

// The bytes go in through the text response, and the headers set afterwards declare what they are.
// A picture depends only on its number, so a client may keep it for a day, 86400 seconds.
Response pngAnswer(const QByteArray &png) {
    Response response = Response::text(png);
    response.setHeader("Content-Type", "image/png");
    response.setHeader("Cache-Control", "max-age=86400");
    return response;
}

// The charset named in the header has to match the toUtf8() here, or names outside ASCII would be
// garbled.
Response htmlAnswer(const QString &page, int status = 200) {
    Response response = Response::text(page.toUtf8(), status);
    response.setHeader("Content-Type", "text/html; charset=utf-8");
    return response;
}

// A missing parameter reads as an empty string, which fails to parse just as "12abc" does, so both
// give the fallback. A negative number parses and is passed on, which leaves range checks to the
// caller.
int intValue(const QUrlQuery &query, const char *name, int fallback) {
    bool ok = false;
    const int value = query.queryItemValue(QString::fromLatin1(name)).toInt(&ok);
    return ok ? value : fallback;
}

// "1001.m3u8" → 1001 and "m3u8"; a name without an extension gives an empty one.
std::pair<QString, QString> splitName(const QString &name) {
    // The last dot counts: "a.b.ts" gives "a.b" and "ts". A trailing dot, as in "1001.", also
    // gives an empty extension.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? std::pair{name, QString()} : std::pair{name.left(dot), name.mid(dot + 1)};
}

// Slashes are encoded too, so a login with "/" in it stays one path segment as "%2F". The encoded
// text is pure ASCII, which is why Latin-1 loses nothing.
QString pathPart(const QString &text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// An attribute's value has no way to hold a double quote or a line break.
QString attribute(QString text) {
    text.replace(u'"', u'\'');
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    return text;
}

} // namespace

// The media pointer may be null: the catalogue, guide and vendor answers work without it, and
// streams() answers 503 where it would need a file.
DevPanel::DevPanel(Settings settings, Media *media, QObject *parent)
    : QObject(parent), m_settings(std::move(settings)), m_media(media) {
    // With a scale of zero or less m_scaled stays null, and that null is what the find methods and
    // xtream() test to use the built-in catalogue alone.
    if (m_settings.scale > 0)
        m_scaled = std::make_unique<ScaledCatalogue>(m_settings.scale);
    // Hours of live playback would otherwise pile up request records.
    m_server.setRecording(false);
    // Fills the title and people tables that metadata() reads and registers their picture routes.
    setUpVendor();
    m_server.route(QStringLiteral("/"), [this](const Request &r) { return index(r); });
    // The provider's answer is built first and then handed to list(), so the login check applies
    // to lists as well. Account, details and guide requests skip list() and with it the list
    // counter, delay and forced failure.
    m_server.route(QStringLiteral("/player_api.php"), [this](const Request &r) {
        const QString action = r.query.queryItemValue(QStringLiteral("action"));
        static const QStringList lists{
            QStringLiteral("get_live_categories"),   QStringLiteral("get_live_streams"),
            QStringLiteral("get_vod_categories"),    QStringLiteral("get_vod_streams"),
            QStringLiteral("get_series_categories"), QStringLiteral("get_series")};
        // A request without an action is not in the set and goes straight to xtream(), which
        // answers it with the account record.
        return lists.contains(action) ? list(action, xtream(r)) : xtream(r);
    });
    m_server.route(QStringLiteral("/player/api"), [this](const Request &r) { return vendor(r); });
    m_server.route(QStringLiteral("/playlist"),
                   [this](const Request &r) { return m_desk.page(r); });
    // Built anew for each request, so the addresses inside carry the port in use at that time.
    // Passing it through list() gives the playlist the same delays and failures as the provider's
    // lists.
    m_server.route(QStringLiteral("/demo/demo.m3u"), [this](const Request &) {
        Response response = Response::text(demoPlaylist());
        response.setHeader("Content-Type", "audio/x-mpegurl; charset=utf-8");
        return list(QStringLiteral("demo playlist"), std::move(response));
    });
    // The guide is also made per request, because its days are counted from today. The content
    // type declares the body as a gzip file in its own right, matching the ".gz" in the address.
    m_server.route(QStringLiteral("/demo/guide.xml.gz"), [this](const Request &) {
        Response response = Response::text(demoGuide());
        response.setHeader("Content-Type", "application/gzip");
        return response;
    });
    // Version and notes are read from the settings at each request, while the download routes
    // below are fixed at construction. The links work only as long as the version stays the same.
    m_server.route(QStringLiteral("/desktop/latest.json"), [this](const Request &) {
        return Response::json(
            QJsonDocument(QJsonObject{{"version", m_settings.feedVersion},
                                      {"windows_url", downloadUrl(QStringLiteral("windows"))},
                                      {"linux_url", downloadUrl(QStringLiteral("linux"))},
                                      {"notes", m_settings.feedNotes}}));
    });
    // The offered downloads are pages that say what they stand in for.
    for (const QString &platform : {QStringLiteral("windows"), QStringLiteral("linux")}) {
        // Only the path of the address is used, so the port does not matter yet. QUrl::path()
        // returns it decoded: a space in the version is "%20" in the link but a plain space in the
        // route.
        m_server.route(QUrl(downloadUrl(platform)).path(), [this, platform](const Request &) {
            // Both values are filled in by one arg() call, so a version that itself contains "%2"
            // is not replaced a second time.
            return htmlAnswer(
                QStringLiteral("<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
                               "<title>ZELTO Player %1</title></head><body><h1>ZELTO Player "
                               "%1</h1><p>The devpanel offers this version for %2; a real "
                               "vendor site would send its installer here.</p></body></html>")
                    .arg(m_settings.feedVersion.toHtmlEscaped(), platform));
        });
    }
    // These pictures are drawn once, here, and each handler holds its own reference to the
    // finished bytes. The large lists reuse this small set, unlike the metadata pictures, which
    // are drawn on request.
    for (int i = 0; i < ScaledCatalogue::kPosters; ++i) {
        const QByteArray png = ScaledCatalogue::poster(i);
        m_server.route(QStringLiteral("/posters/%1.png").arg(i), [png](const Request &) {
            Response response = Response::text(png);
            response.setHeader("Content-Type", "image/png");
            response.setHeader("Cache-Control", "max-age=86400");
            return response;
        });
    }
    m_server.route(QStringLiteral("/player/terms"),
                   [this](const Request &) { return legalPage(QStringLiteral("terms")); });
    m_server.route(QStringLiteral("/player/privacy-policy"),
                   [this](const Request &) { return legalPage(QStringLiteral("privacy")); });
    // Stream addresses contain a login and an id, so they cannot be listed as fixed routes. The
    // handler takes them apart itself and answers 404 to shapes it does not know.
    m_server.setDefaultHandler([this](const Request &r) { return streams(r); });
}

// Version "2.1" gives "ZELTOPlayer-Setup-2.1.exe" for Windows and "ZELTOPlayer-2.1-linux" for
// Linux. The parts are joined by concatenation because the encoded version may contain "%"
// sequences that arg() would take for placeholders.
QString DevPanel::downloadUrl(const QString &platform) const {
    const QString version = pathPart(m_settings.feedVersion);
    const QString file =
        platform == QLatin1String("windows")
            ? QStringLiteral("ZELTOPlayer-Setup-") + version + QStringLiteral(".exe")
            : QStringLiteral("ZELTOPlayer-") + version + u'-' + platform;
    return site() + QStringLiteral("/desktop/") + file;
}

// The generated catalogue is asked first and wins if both know the id. The fall back to the
// built-in one is needed even then, since the demo playlist is made from the built-in channels and
// its addresses must still resolve. The result is a copy, so callers hold no pointer into either
// catalogue.
std::optional<Channel> DevPanel::findChannel(int streamId) const {
    if (m_scaled) {
        if (std::optional<Channel> found = m_scaled->channel(streamId))
            return found;
    }
    const Channel *channel = m_catalogue.channel(streamId);
    return channel ? std::optional(*channel) : std::nullopt;
}

// Same order as findChannel(): generated first, then built-in, with no value for an id that
// neither knows.
std::optional<Movie> DevPanel::findMovie(int streamId) const {
    if (m_scaled) {
        if (std::optional<Movie> found = m_scaled->movie(streamId))
            return found;
    }
    const Movie *movie = m_catalogue.movie(streamId);
    return movie ? std::optional(*movie) : std::nullopt;
}

// Same order again. A caller that needs to know whether the series is a built-in one has to ask
// m_catalogue itself, as get_series_info does.
std::optional<Series> DevPanel::findSeries(int seriesId) const {
    if (m_scaled) {
        if (std::optional<Series> found = m_scaled->series(seriesId))
            return found;
    }
    const Series *series = m_catalogue.seriesById(seriesId);
    return series ? std::optional(*series) : std::nullopt;
}

// Episode ids are looked up as text and not converted to numbers, unlike the ids of channels,
// movies and series.
std::optional<std::pair<Series, Episode>> DevPanel::findEpisode(const QString &id) const {
    if (m_scaled) {
        if (auto found = m_scaled->episode(id))
            return found;
    }
    // Testing the episode alone is enough because the catalogue gives both pointers or two nulls.
    const auto [series, episode] = m_catalogue.episode(id);
    return episode ? std::optional(std::pair{*series, *episode}) : std::nullopt;
}

// Asks the server for its port on each call. Addresses made before the server listens would carry
// the wrong port, so only their path may be used then.
QString DevPanel::site() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.port());
}

void DevPanel::setUpVendor() {
    // Only the fake's answers are wanted; everything is served on this panel's one port.
    m_vendor.server().close();
    m_vendor.setLegalPage(QStringLiteral("terms"), QStringLiteral("Terms & Conditions"),
                          termsText());
    m_vendor.setLegalPage(QStringLiteral("privacy"), QStringLiteral("Privacy Policy"),
                          privacyText());
    // Turns a comma-separated cast into indexes into m_people and appends names not seen before.
    // If "A, B" gave 0 and 1, a later "C, B" gives 2 and 1, so a person in several titles has one
    // entry and one portrait address.
    const auto people = [this](const QString &names) {
        QList<int> out;
        for (const QString &name : names.split(QStringLiteral(", "), Qt::SkipEmptyParts)) {
            qsizetype at = m_people.indexOf(name);
            if (at < 0) {
                at = m_people.size();
                m_people.append(name);
            }
            out.append(int(at));
        }
        return out;
    };
    for (const Movie &movie : m_catalogue.movies()) {
        // The remainder of the stream id picks one of three casts, so a movie keeps its cast on
        // every run: id 7 gives 1, the second cast.
        const int casting = movie.streamId % 3;
        const QString cast = casting == 0   ? QStringLiteral("Alex Morgan, Sam Rivera, Jo Kim")
                             : casting == 1 ? QStringLiteral("Nadia Farouk, Luc Moreau")
                                            : QStringLiteral("Elena Vidal, Sam Rivera, Omar Aziz, "
                                                             "Mia Chen, Idris Mensah");
        m_titles.append(Described{QStringLiteral("movie"), movie.name, movie.year, movie.minutes,
                                  movie.genre, movie.plot, movie.rating, movie.streamId,
                                  people(cast)});
    }
    // A series carries its own cast text but no running time, so each one is described with 42
    // minutes.
    for (const Series &series : m_catalogue.series()) {
        m_titles.append(Described{QStringLiteral("series"), series.name, series.year, 42,
                                  series.genre, series.plot, series.rating, series.seriesId,
                                  people(series.cast)});
    }
    // Movies and series share these addresses, keyed by stream or series id, so an id must not
    // occur in both or two titles would claim one picture. The handlers keep only the number and
    // draw the picture when it is asked for.
    for (const Described &title : std::as_const(m_titles)) {
        const int seed = title.picture;
        m_server.route(QStringLiteral("/meta/poster/%1.png").arg(seed),
                       [seed](const Request &) { return pngAnswer(artwork::poster(seed)); });
        m_server.route(QStringLiteral("/meta/backdrop/%1.png").arg(seed),
                       [seed](const Request &) { return pngAnswer(artwork::backdrop(seed)); });
    }
    // This has to follow both title loops, since only then is m_people complete. The index in the
    // address is the one that people() stored in each title's cast.
    for (int i = 0; i < m_people.size(); ++i) {
        m_server.route(QStringLiteral("/meta/cast/%1.png").arg(i),
                       [i](const Request &) { return pngAnswer(artwork::portrait(i)); });
    }
}

// Searches the titles in order and answers with the first match. Type and name must agree, while
// the year narrows the search only if the request has one. Without a match the record has
// "success" 0 and a message.
QJsonObject DevPanel::metadata(const QJsonObject &request) const {
    // The service finds a title however the provider wrote it: "Name (2021)" is "Name".
    static const QRegularExpression yearSuffix(QStringLiteral("\\s*\\(\\d{4}\\)\\s*$"));
    // Applied to both sides of the comparison: " NAME (2021) " and "Name" both become "name".
    const auto plain = [](QString title) {
        return title.remove(yearSuffix).trimmed().toCaseFolded();
    };
    const QString wanted = plain(request.value("title").toString());
    const QString type = request.value("type").toString();
    const QString year = request.value("year").toString();
    for (const Described &title : m_titles) {
        // The year is compared as text, so an empty one matches every year. A year inside the
        // title is dropped by plain() and plays no part: "Name (1999)" without a separate year
        // still finds a "Name" of 2021.
        if (title.type != type || plain(title.name) != wanted ||
            (!year.isEmpty() && year != QString::number(title.year)))
            continue;
        const QString base = site() + QStringLiteral("/meta/");
        QJsonArray castList;
        QStringList names;
        // Each person is sent twice, in the joined "cast" text and, with a portrait address, in
        // "cast_list", both in the title's own order.
        for (const int person : title.cast) {
            names.append(m_people[person]);
            castList.append(
                QJsonObject{{"name", m_people[person]},
                            {"photo", base + QStringLiteral("cast/%1.png").arg(person)}});
        }
        // Year and rating go out as strings, the rating with one decimal, so 7 becomes "7.0". The
        // running time stays a number.
        return QJsonObject{
            {"success", 1},
            {"title", title.name},
            {"year", QString::number(title.year)},
            {"runtime", title.minutes},
            {"genres", title.genres},
            {"overview", title.overview},
            {"rating", QString::number(title.rating, 'f', 1)},
            {"poster", posterUrl(title.picture)},
            {"backdrop", base + QStringLiteral("backdrop/%1.png").arg(title.picture)},
            {"cast", names.join(QStringLiteral(", "))},
            {"cast_list", castList}};
    }
    return QJsonObject{{"success", 0}, {"MSG", "Title not found"}};
}

// Ends in a slash because the catalogue appends only the id and ".png" to it.
QString DevPanel::posters() const {
    return site() + QStringLiteral("/meta/poster/");
}

// Has to give the same path that setUpVendor() registered for the poster, or tiles and playlist
// entries would point at nothing.
QString DevPanel::posterUrl(int seed) const {
    return posters() + QString::number(seed) + QStringLiteral(".png");
}

// Both parts must match exactly, including case. The provider's queries and the stream addresses
// share this check.
bool DevPanel::authorised(const QString &user, const QString &pass) const {
    return user == m_settings.user && pass == m_settings.pass;
}

// The number is taken before anything can fail, so failed requests count too.
Response DevPanel::list(const QString &what, Response response) {
    const int number = ++m_listRequests;
    // The setting is both the switch and the status: 503 makes every list answer 503 with an HTML
    // page in place of JSON, and 0 leaves the answer alone. The replacement comes before the delay
    // is set, so a failure is delayed like a real list.
    if (m_settings.failLists > 0) {
        response = Response::text("<html><body><h1>Service unavailable</h1></body></html>",
                                  m_settings.failLists);
        response.setHeader("Content-Type", "text/html");
    }
    response.firstByteDelayMs = m_settings.listDelayMs;
    if (m_settings.logLists) {
        std::printf("list request %d: %s\n", number, qPrintable(what));
        // Flushed at once so that a reader of a pipe or log file sees the line while the request
        // is still running.
        std::fflush(stdout);
        // Runs after this method has returned, so the number and name are captured by value.
        response.ended = [number, what] {
            std::printf("list request %d: %s: connection ended\n", number, qPrintable(what));
            std::fflush(stdout);
        };
    }
    return response;
}

// Answers the provider's API. The order matters: the login is settled first, then the generated
// catalogue may answer the six lists, and whatever it does not handle goes on to the built-in
// branches.
Response DevPanel::xtream(const Request &request) {
    const QUrlQuery &query = request.query;
    const QString action = query.queryItemValue(QStringLiteral("action"));
    // Full decoding is needed for the comparison with the settings: by default QUrlQuery leaves
    // some sequences, such as "%25", encoded, and a password with a percent sign would not match.
    const QString user = query.queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded);
    const QString pass = query.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded);
    const bool ok = authorised(user, pass);
    const QDateTime now = QDateTime::currentDateTime();
    // A wrong login gets the account record whatever the action was, with the refusal carried
    // inside it. A correct login without an action gets the same record, with an expiry 365 days
    // from now.
    if (action.isEmpty() || !ok) {
        const QString expires = QString::number(now.addDays(365).toSecsSinceEpoch());
        return jsonAnswer(test::FakeXtreamPanel::accountAnswer(
            user, pass, ok, 1, QStringLiteral("Active"), expires, m_server.port(), now));
    }

    // An absent, unreadable or zero category means no filter.
    const int categoryFilter = intValue(query, "category_id", 0);
    // The items carry their category as a string, so the wanted number is turned into text for the
    // comparison. Order is kept, and a category nobody uses gives an empty array.
    auto filtered = [categoryFilter](const QJsonArray &items) {
        if (categoryFilter <= 0)
            return items;
        QJsonArray out;
        const QString wanted = QString::number(categoryFilter);
        for (const QJsonValue &item : items) {
            if (item[QLatin1String("category_id")].toString() == wanted)
                out.append(item);
        }
        return out;
    };

    // The generated lists apply the category filter themselves and take their pictures from the
    // small shared set under "/posters/". Details and guide requests are not handled in this block
    // and reach the branches below, which use the find methods.
    if (m_scaled) {
        const QByteArray posters = (site() + QStringLiteral("/posters/")).toUtf8();
        if (action == QLatin1String("get_live_categories"))
            return jsonAnswer(Catalogue::categoriesJson(m_scaled->liveCategories()));
        if (action == QLatin1String("get_vod_categories"))
            return jsonAnswer(Catalogue::categoriesJson(m_scaled->vodCategories()));
        if (action == QLatin1String("get_series_categories"))
            return jsonAnswer(Catalogue::categoriesJson(m_scaled->seriesCategories()));
        if (action == QLatin1String("get_live_streams"))
            return Response::json(m_scaled->liveStreamsJson(categoryFilter, posters));
        if (action == QLatin1String("get_vod_streams"))
            return Response::json(m_scaled->vodStreamsJson(categoryFilter, posters));
        if (action == QLatin1String("get_series"))
            return Response::json(m_scaled->seriesJson(categoryFilter, posters));
    }
    if (action == QLatin1String("get_live_categories"))
        return jsonAnswer(Catalogue::categoriesJson(m_catalogue.liveCategories()));
    if (action == QLatin1String("get_vod_categories"))
        return jsonAnswer(Catalogue::categoriesJson(m_catalogue.vodCategories()));
    if (action == QLatin1String("get_series_categories"))
        return jsonAnswer(Catalogue::categoriesJson(m_catalogue.seriesCategories()));
    if (action == QLatin1String("get_live_streams"))
        return jsonAnswer(filtered(m_catalogue.liveStreamsJson()));
    if (action == QLatin1String("get_vod_streams"))
        return jsonAnswer(filtered(m_catalogue.vodStreamsJson(posters())));
    if (action == QLatin1String("get_series"))
        return jsonAnswer(filtered(m_catalogue.seriesJson(posters())));
    if (action == QLatin1String("get_series_info")) {
        // A missing series_id becomes 0 and is looked up like any other id.
        if (const std::optional<Series> series = findSeries(intValue(query, "series_id", 0))) {
            // Only the demo's own titles have pictures of their own.
            const bool described = m_catalogue.seriesById(series->seriesId) != nullptr;
            // The built-in catalogue only formats here. The series is passed in, so a generated
            // one takes the same path, with an empty cover.
            return jsonAnswer(m_catalogue.seriesInfoJson(
                *series, described ? posterUrl(series->seriesId) : QString()));
        }
        // Panels answer an unknown series with empty members rather than an error.
        return jsonAnswer(QJsonObject{
            {"seasons", QJsonArray{}}, {"info", QJsonArray{}}, {"episodes", QJsonArray{}}});
    }
    if (action == QLatin1String("get_vod_info")) {
        // Only the year of a movie is known, so the release date is always 1 June of it. The
        // length is converted to seconds: 90 minutes are sent as 5400.
        if (const std::optional<Movie> movie = findMovie(intValue(query, "vod_id", 0))) {
            return jsonAnswer(QJsonObject{
                {"info", QJsonObject{{"name", movie->name},
                                     {"plot", movie->plot},
                                     {"genre", movie->genre},
                                     {"releasedate", QStringLiteral("%1-06-01").arg(movie->year)},
                                     {"duration_secs", movie->minutes * 60},
                                     {"rating", QString::number(movie->rating, 'f', 1)}}},
                {"movie_data", QJsonObject{{"stream_id", movie->streamId},
                                           {"name", movie->name},
                                           {"container_extension", "mp4"}}}});
        }
        return jsonAnswer(QJsonArray{});
    }
    if (action == QLatin1String("get_simple_data_table") ||
        action == QLatin1String("get_short_epg")) {
        // The lambda gathers the three possible answers so that each of them, the empty one for an
        // unknown channel included, passes through the delay and the counting below.
        Response response = [&] {
            const std::optional<Channel> channel = findChannel(intValue(query, "stream_id", 0));
            if (!channel)
                return jsonAnswer(QJsonObject{{"epg_listings", QJsonArray{}}});
            if (action == QLatin1String("get_short_epg")) {
                // Without a limit four entries are asked for. Values outside the range are pulled
                // in: 0 becomes 1 and 500 becomes 100.
                const int limit = qBound(1, intValue(query, "limit", 4), 100);
                return jsonAnswer(m_catalogue.shortGuideJson(*channel, now, limit));
            }
            return jsonAnswer(m_catalogue.fullGuideJson(*channel, now));
        }();
        response.firstByteDelayMs = m_settings.guideDelayMs;
        ++m_guideRequests;
        // The request is counted as in flight before the maximum is taken, so it includes itself.
        // With two open, a third gives 3 in flight and a peak of 3, and the peak stays when one
        // ends.
        m_mostGuidesInFlight = std::max(m_mostGuidesInFlight, ++m_guidesInFlight);
        if (m_settings.logGuides) {
            std::printf("guide request %d: stream_id %s, %d in flight\n", m_guideRequests,
                        qPrintable(query.queryItemValue(QStringLiteral("stream_id"))),
                        m_guidesInFlight);
            std::fflush(stdout);
        }
        // Balances the increment above, so each guide answer must end exactly once for the count
        // to return to zero. The callback uses the panel, which has to outlive the connections.
        response.ended = [this] { --m_guidesInFlight; };
        return response;
    }
    // An action nobody knows gets an empty array with a normal status.
    return jsonAnswer(QJsonArray{});
}

// Whatever branch is taken, even the refusal of a method other than POST, the record is wrapped in
// the service's envelope, so a client reads errors the same way as results.
Response DevPanel::vendor(const Request &request) {
    const test::FakeVendorService::Call call = test::FakeVendorService::decode(request);
    QJsonObject record;
    if (request.method != QLatin1String("POST")) {
        record = QJsonObject{{"success", 0}, {"MSG", "Only POST is accepted"}};
    } else if (call.action == QLatin1String("tmdb_info")) {
        record = metadata(call.object);
    } else if (call.action == QLatin1String("pl_sync")) {
        record =
            m_desk.sync(call.object.value("mac").toString(), call.object.value("key").toString());
    } else {
        // The playlist desk keeps its own data per device, so it has to forget the device as well.
        // The call still goes on to the vendor fake, which gives the answer.
        if (call.action == QLatin1String("delete_data"))
            m_desk.forget(call.object.value("mac").toString());
        record = m_vendor.answerFor(call);
    }
    return Response::json(test::FakeVendorService::envelope(record));
}

// The leading slash makes the first part empty, so "/live/user/pass/1001.m3u8" splits into five
// parts with the kind at index 1.
Response DevPanel::streams(const Request &request) {
    const QStringList parts = request.path.split(u'/');
    if (parts.size() < 2)
        return Response::text("not found", 404);
    const QString kind = parts[1];

    if (kind == QLatin1String("streams")) {
        // The whole path must fit: "/streams/feed3/s07.ts" is segment 7 of feed 3. The two digits
        // of the segment are required.
        static const QRegularExpression segment(
            QStringLiteral("^/streams/feed(\\d+)/s(\\d\\d)\\.ts$"));
        const auto match = segment.match(request.path);
        if (!match.hasMatch())
            return Response::text("not found", 404);
        const int feed = match.captured(1).toInt();
        const int index = match.captured(2).toInt();
        // Without media the number of feeds is unknown, so only the segment index can be checked
        // and the answer becomes 503. With media, an unknown feed is a 404 even before the files
        // are ready.
        if ((m_media && feed >= m_media->feeds()) || index >= Media::kSegments)
            return Response::text("not found", 404);
        if (!m_media || !m_media->ready())
            return Response::text("streams are not ready", 503);
        return test::fileResponse(m_media->segmentFile(feed, index), request);
    }

    const bool live = kind == QLatin1String("live");
    const bool movie = kind == QLatin1String("movie");
    const bool episode = kind == QLatin1String("series");
    const bool timeshift = kind == QLatin1String("timeshift");
    if (!live && !movie && !episode && !timeshift)
        return Response::text("not found", 404);
    // This check has to come before the login and the catch-up fields are read, because they are
    // taken from the parts by fixed index.
    if ((timeshift && parts.size() != 7) || (!timeshift && parts.size() != 5))
        return Response::text("not found", 404);
    // Panels refuse streams to a wrong login outright.
    if (!authorised(parts[2], parts[3]))
        return Response::text("unauthorised", 401);
    // Addresses are checked before the media, so that a wrong one is a 404 in any case.
    const bool ready = m_media && m_media->ready();
    const Response notReady = Response::text("streams are not ready", 503);

    // The id stays text here. Where a number is needed, toInt() gives 0 for anything unreadable,
    // and that is looked up like any other id.
    const auto [id, extension] = splitName(parts.last());
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (live) {
        const std::optional<Channel> channel = findChannel(id.toInt());
        if (!channel)
            return Response::text("not found", 404);
        // An address without an extension is accepted and served as a transport stream, the same
        // as ".ts".
        if (extension != QLatin1String("m3u8") && extension != QLatin1String("ts") &&
            !extension.isEmpty())
            return Response::text("not found", 404);
        // The demo playlist's catch-up: the live address with the programme's start ("utc").
        const bool archive = request.query.hasQueryItem(QStringLiteral("utc"));
        bool startOk = false;
        const qint64 from =
            request.query.queryItemValue(QStringLiteral("utc")).toLongLong(&startOk);
        // The start may lie up to four days back, 345600 seconds, one more than the three days the
        // playlist announces. A start in the future, an unreadable one or a channel without an
        // archive is refused, and catch-up exists only as a playlist.
        if (archive && (!channel->archive || !startOk || from > now ||
                        from < now - qint64(Catalogue::kArchiveDays + 1) * 86400 ||
                        extension != QLatin1String("m3u8")))
            return Response::text("no archive for that time", 404);
        if (!ready)
            return notReady;
        // The feed follows the category and wraps around: with 10 feeds, category 12 shows feed 2.
        // It may only be computed after the readiness check, since the media pointer can be null
        // before it.
        const int feed = channel->category % m_media->feeds();
        if (archive) {
            // A window of one second finds the programme that is on at the requested moment.
            const auto programmes =
                m_catalogue.programmes(*channel, QDateTime::fromSecsSinceEpoch(from),
                                       QDateTime::fromSecsSinceEpoch(from + 1));
            // Playback runs from the requested start to the programme's end, not for its full
            // length: a start 15 minutes into an hour leaves 2700 seconds, or 45 minutes. Where
            // the guide has nothing, an hour is assumed.
            const qint64 left =
                programmes.isEmpty() ? 3600 : programmes.first().stop.toSecsSinceEpoch() - from;
            // A start in a programme's last seconds would give 0 minutes, so at least one is
            // served, and never more than a day.
            const int minutes = int(std::clamp<qint64>(left / 60, 1, 24 * 60));
            Response response = Response::text(m_media->archivePlaylist(feed, minutes));
            response.setHeader("Content-Type", "application/vnd.apple.mpegurl");
            return response;
        }
        if (extension == QLatin1String("m3u8")) {
            // The live playlist is made for the present second, so a cached copy would leave the
            // player without new segments.
            Response response = Response::text(m_media->livePlaylist(feed, now));
            response.setHeader("Content-Type", "application/vnd.apple.mpegurl");
            response.setHeader("Cache-Control", "no-cache");
            return response;
        }
        return m_media->liveTransportStream(feed, now);
    }
    if (movie) {
        const std::optional<Movie> item = findMovie(id.toInt());
        if (!item)
            return Response::text("not found", 404);
        if (!ready)
            return notReady;
        // The files are shared among the movies by stream id, so a movie plays the same file each
        // time. The extension in the address is not looked at.
        return test::fileResponse(m_media->movieFile(item->streamId % Media::kMovieFiles), request);
    }
    if (episode) {
        const auto found = findEpisode(id);
        if (!found)
            return Response::text("not found", 404);
        if (!ready)
            return notReady;
        // Adding the episode number moves neighbouring episodes to neighbouring files. The season
        // does not count, so the first episodes of two seasons of a series share a file.
        return test::fileResponse(
            m_media->episodeFile((found->first.seriesId + found->second.number) %
                                 Media::kEpisodeFiles),
            request);
    }

    // Catch-up: /timeshift/user/pass/minutes/yyyy-MM-dd:HH-mm/id.m3u8
    const std::optional<Channel> channel = findChannel(id.toInt());
    bool minutesOk = false;
    const int minutes = parts[4].toInt(&minutesOk);
    // The address has no time zone, so the start is read as this machine's local time.
    const QDateTime start = QDateTime::fromString(parts[5], QStringLiteral("yyyy-MM-dd:HH-mm"));
    if (!channel || extension != QLatin1String("m3u8"))
        return Response::text("not found", 404);
    // The start is tested for validity before it is converted and compared. Its limits are those
    // of the live address's catch-up, and the length must be between one minute and a day, here
    // refused rather than clamped.
    if (!channel->archive || !minutesOk || minutes < 1 || minutes > 24 * 60 || !start.isValid() ||
        start.toSecsSinceEpoch() > now ||
        start.toSecsSinceEpoch() < now - qint64(Catalogue::kArchiveDays + 1) * 86400)
        return Response::text("no archive for that time", 404);
    if (!ready)
        return notReady;
    // The start has only been checked. The playlist itself depends on the feed and the length
    // alone.
    Response response =
        Response::text(m_media->archivePlaylist(channel->category % m_media->feeds(), minutes));
    response.setHeader("Content-Type", "application/vnd.apple.mpegurl");
    return response;
}

QByteArray DevPanel::demoGuide() const {
    // The channels of the demo playlist, from yesterday to two days ahead, in the guide format
    // of M3U playlists, compressed as providers serve it.
    const QDate today = QDate::currentDate();
    // The end is exclusive, so these two midnights span four whole days: yesterday, today,
    // tomorrow and the day after.
    const QDateTime from(today.addDays(-1), QTime(0, 0));
    const QDateTime to(today.addDays(3), QTime(0, 0));
    auto escaped = [](const QString &text) { return text.toHtmlEscaped().toUtf8(); };
    // Times are converted to UTC before the fixed "+0000" is added: 20:00 in a zone two hours
    // ahead is written as 18:00.
    auto at = [](const QDateTime &t) {
        return t.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")).toUtf8() + " +0000";
    };
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv generator-info-name="
                     "\"devpanel\">\n";
    QList<Channel> listed;
    for (const Channel &channel : m_catalogue.channels()) {
        // Picks channel numbers 1, 2, 31, 32, 61, 62 and so on. demoPlaylist() uses the same rule,
        // and the two must stay alike so that each listed channel finds its guide.
        if ((channel.num - 1) % 30 <= 1)
            listed.append(channel);
    }
    // XMLTV wants all channels ahead of the first programme, hence two passes over the same list.
    for (const Channel &channel : listed)
        xml += "<channel id=\"" + escaped(channel.epgId) + "\"><display-name>" +
               escaped(channel.name) + "</display-name></channel>\n";
    for (const Channel &channel : listed) {
        for (const Programme &programme : m_catalogue.programmes(channel, from, to))
            xml += "<programme start=\"" + at(programme.start) + "\" stop=\"" + at(programme.stop) +
                   "\" channel=\"" + escaped(channel.epgId) + "\"><title lang=\"en\">" +
                   escaped(programme.title) + "</title><desc lang=\"en\">" +
                   escaped(programme.description) + "</desc></programme>\n";
    }
    xml += "</tv>\n";
    return test::gzipped(xml);
}

QByteArray DevPanel::demoPlaylist() const {
    // Plain concatenation: the login is percent-encoded, and "%2F" must not look like a
    // placeholder to QString::arg.
    const QString streams = site() + u'/';
    const QString login = pathPart(m_settings.user) + u'/' + pathPart(m_settings.pass) + u'/';
    const QString n = QStringLiteral("\n");
    // The header names the guide; channels that keep an archive say how to reach it, in the
    // two forms playlists use most.
    QString out =
        QStringLiteral("#EXTM3U url-tvg=\"") + site() + QStringLiteral("/demo/guide.xml.gz\"\n");
    // Two channels of every category, the movies of two categories and three series: one
    // named the way providers name episodes, two described with the player's own attributes,
    // one of them with its specials. Movies and series carry the poster the metadata service
    // gives for them and their plot, since a playlist's titles are not looked up.
    for (const Channel &channel : m_catalogue.channels()) {
        // The place within each block of 30 numbers: 0 and 1 are listed, and the value also
        // decides which catch-up form the channel shows.
        const int place = (channel.num - 1) % 30;
        if (place > 1)
            continue;
        QString catchup;
        // The "append" form adds "?utc=" and the start to the live address, which is what
        // streams() looks for on live channels. Channels without an archive leave the text empty
        // and so get no catch-up attributes.
        if (channel.archive)
            catchup = (place == 0 ? QStringLiteral("catchup=\"shift\"")
                                  : QStringLiteral("catchup=\"append\" catchup-source=\""
                                                   "?utc={utc}&lutc={lutc}\"")) +
                      QStringLiteral(" catchup-days=\"") +
                      QString::number(Catalogue::kArchiveDays) + QStringLiteral("\" ");
        out += QStringLiteral("#EXTINF:-1 ") + catchup + QStringLiteral("tvg-id=\"") +
               channel.epgId + QStringLiteral("\" tvg-name=\"") + channel.name +
               QStringLiteral("\" tvg-logo=\"\" group-title=\"") +
               m_catalogue.liveCategories()[channel.category] + QStringLiteral("\",") +
               channel.name + n + streams + QStringLiteral("live/") + login +
               QString::number(channel.streamId) + QStringLiteral(".m3u8") + n;
    }
    // The year is added after the name in the form that metadata() strips again, so "Name (2021)"
    // still finds the title.
    for (const Movie &movie : m_catalogue.movies()) {
        if (movie.category > 1)
            continue;
        out += QStringLiteral("#EXTINF:-1 tvg-logo=\"") + posterUrl(movie.streamId) +
               QStringLiteral("\" zelto-plot=\"") + attribute(movie.plot) +
               QStringLiteral("\" group-title=\"Movies | ") +
               m_catalogue.vodCategories()[movie.category] + QStringLiteral("\",") + movie.name +
               QStringLiteral(" (") + QString::number(movie.year) + QStringLiteral(")") + n +
               streams + QStringLiteral("movie/") + login + QString::number(movie.streamId) +
               QStringLiteral(".mp4") + n;
    }
    // A series takes its picture and plot from its first entry, so every entry carries the
    // series' own.
    const auto described = [this](const Series &series) {
        return QStringLiteral("tvg-logo=\"") + posterUrl(series.seriesId) +
               QStringLiteral("\" zelto-plot=\"") + attribute(series.plot) + u'"';
    };
    // The fixed positions here and below need at least three series in the catalogue. With exactly
    // three, the third would also be the last and be listed twice.
    const Series &named = m_catalogue.series()[0];
    for (const Episode &episode : named.episodes) {
        // These entries have only the episode's own title to tell which series and number they
        // belong to.
        out += QStringLiteral("#EXTINF:-1 ") + described(named) +
               QStringLiteral(" group-title=\"Series\",") + episode.title + n + streams +
               QStringLiteral("series/") + login + episode.id + QStringLiteral(".mp4") + n;
    }
    for (const Series *attributed : {&m_catalogue.series()[2], &m_catalogue.series().last()}) {
        const QString group =
            attributed->category == 2 ? QStringLiteral("Kids") : QStringLiteral("Series");
        for (const Episode &episode : attributed->episodes) {
            const QString season = QString::number(episode.season);
            const QString number = QString::number(episode.number);
            // The season and number are given as attributes and again in the visible name, where
            // season 1, episode 3 reads "1x3" after the series name.
            out += QStringLiteral("#EXTINF:-1 zelto-type=\"series\" zelto-series=\"") +
                   attributed->name + QStringLiteral("\" zelto-season=\"") + season +
                   QStringLiteral("\" zelto-episode=\"") + number + QStringLiteral("\" ") +
                   described(*attributed) + QStringLiteral(" group-title=\"") + group +
                   QStringLiteral("\",") + attributed->name + u' ' + season + u'x' + number + n +
                   streams + QStringLiteral("series/") + login + episode.id +
                   QStringLiteral(".mp4") + n;
        }
    }
    // UTF-8 matches the charset that the playlist's route declares.
    return out.toUtf8();
}

// Any key other than "privacy" gives the terms. The texts are the ones setUpVendor() gave to the
// vendor fake, so the page and the service agree.
Response DevPanel::legalPage(const QString &page) const {
    return htmlAnswer(legalHtml(page == QLatin1String("privacy") ? privacyText() : termsText()));
}

// Both values are inserted by one arg() call, so a user name containing "%1" is shown as it is.
// They are escaped because they land inside HTML.
Response DevPanel::index(const Request &) const {
    const QString s = site().toHtmlEscaped();
    return htmlAnswer(
        QStringLiteral(
            "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>ZELTO "
            "devpanel</title><style>body{margin:0;background:#0f1420;color:#e8ecf4;"
            "font:15px/1.6 system-ui,sans-serif}main{max-width:640px;margin:0 auto;"
            "padding:32px 20px}a{color:#6ea2ff}code{color:#a9b3c7}</style></head><body><main>"
            "<h1>ZELTO devpanel</h1><p>A local stand-in provider and vendor site.</p><ul>"
            "<li><a href=\"/playlist\">Playlist page</a>: attach a playlist to a device</li>"
            "<li><a href=\"/demo/demo.m3u\">Demo playlist</a></li>"
            "<li>Xtream server <code>%1</code>, user <code>%2</code></li>"
            "<li>Service endpoint <code>%1/player/api</code></li>"
            "<li><a href=\"/desktop/latest.json\">Update feed</a></li>"
            "<li><a href=\"/player/terms\">Terms</a> and "
            "<a href=\"/player/privacy-policy\">privacy policy</a></li></ul></main></body></html>")
            .arg(s, m_settings.user.toHtmlEscaped()));
}

} // namespace zelto::devpanel
