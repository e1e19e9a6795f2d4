/*
 * Imitates a panel that serves everything from one path and picks the answer by the "action" query
 * parameter. A request goes through `dispatch`, which tries the test's override, then checks the
 * login, then calls a builder. Category and stream lists are sent through `list`, which applies
 * the delay and piece settings, while account, detail and guide answers go out directly. The
 * builders write most JSON by hand, which fixes the key order, escapes and mixed value types a
 * client has to cope with. Ids are a fixed offset plus the item number, so vodInfo can turn an id
 * from vodStreams back into its movie.
 */
#include "support/fake_xtream_panel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zelto::test {

namespace {

QByteArray n(qint64 v) {
    return QByteArray::number(v);
}

} // namespace

FakeXtreamPanel::FakeXtreamPanel() {
    // The handler reads the login, counts and delays when a request arrives, so a test can change
    // them between requests.
    m_server.route(QStringLiteral("/player_api.php"),
                   [this](const Request &request) { return dispatch(request); });
}

QString FakeXtreamPanel::address() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.port());
}

// A second handler for the same action replaces the first.
void FakeXtreamPanel::answer(const QString &action, HttpServer::Handler handler) {
    m_overrides.insert(action, std::move(handler));
}

Response FakeXtreamPanel::list(const QByteArray &body) const {
    Response r;
    r.setHeader("Content-Type", "application/json");
    r.chunked = true;
    r.firstByteDelayMs = firstByteDelayMs;
    // Sizes of zero or below send the body whole and ignore pieceDelayMs; in the loop below they
    // would never advance. With pieceSize 400, a 1000-byte body becomes pieces of 400, 400 and 200
    // bytes.
    if (pieceSize <= 0) {
        r.body.append(Chunk{body, 0});
    } else {
        for (qsizetype at = 0; at < body.size(); at += pieceSize)
            r.body.append(Chunk{body.mid(at, pieceSize), pieceDelayMs});
    }
    return r;
}

Response FakeXtreamPanel::dispatch(const Request &request) {
    const QString action = request.query.queryItemValue(QStringLiteral("action"));
    // Overrides come before the login check, so a handler is called even for wrong credentials and
    // has to check them itself if they matter.
    if (const auto it = m_overrides.constFind(action); it != m_overrides.constEnd())
        return (*it)(request);
    // Full decoding lets a login with reserved characters match: "%26" in the query compares as
    // "&".
    const bool authorised =
        request.query.queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded) == user &&
        request.query.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded) == pass;
    // A wrong login gets the account object whatever the action, so a client that asked for a list
    // receives an object instead of an array.
    if (action.isEmpty() || !authorised) {
        // The clock is fixed at 2024-05-01 20:00:00 UTC, which keeps the answer repeatable and
        // equals the start of the first listing in `guide`.
        return Response::json(QJsonDocument(
            accountAnswer(user, pass, authorised, auth, status, expDate, m_server.port(),
                          QDateTime::fromSecsSinceEpoch(1714593600, Qt::UTC))));
    }
    // The counts 4, 5 and 3 must match the remainders used in liveStreams, vodStreams and
    // `series`; otherwise some items would point to a category that is not listed.
    if (action == QLatin1String("get_live_categories"))
        return list(categories(4, QStringLiteral("Live")));
    if (action == QLatin1String("get_vod_categories"))
        return list(categories(5, QStringLiteral("Movies")));
    if (action == QLatin1String("get_series_categories"))
        return list(categories(3, QStringLiteral("Series")));
    if (action == QLatin1String("get_live_streams"))
        return list(liveStreams(liveCount));
    if (action == QLatin1String("get_vod_streams"))
        return list(vodStreams(vodCount));
    if (action == QLatin1String("get_series"))
        return list(series(seriesCount));
    if (action == QLatin1String("get_series_info"))
        return Response::json(
            seriesInfo(request.query.queryItemValue("series_id"), episodesAsArray));
    if (action == QLatin1String("get_vod_info"))
        return Response::json(vodInfo(request.query.queryItemValue("vod_id"), vodCount));
    if (action == QLatin1String("get_simple_data_table"))
        return Response::json(guide(request.query.queryItemValue("stream_id")));
    // An unknown action with a valid login gets an empty list, not an error.
    return Response::json(QByteArray("[]"));
}

// Uses only its arguments, including the time. `auth` and `expDate` are JSON values, so they can
// be sent as a number, a text or null.
QJsonObject FakeXtreamPanel::accountAnswer(const QString &user, const QString &pass,
                                           bool authorised, const QJsonValue &auth,
                                           const QString &status, const QJsonValue &expDate,
                                           quint16 port, const QDateTime &now) {
    // Panels answer a wrong login with "auth" 0 whatever was asked.
    QJsonObject info{{"username", user},
                     {"password", pass},
                     {"message", ""},
                     {"auth", authorised ? auth : QJsonValue(0)},
                     {"status", authorised ? status : QStringLiteral("Disabled")},
                     {"exp_date", expDate},
                     {"is_trial", "0"},
                     {"active_cons", "0"},
                     {"max_connections", "1"},
                     {"allowed_output_formats", QJsonArray{"m3u8", "ts"}}};
    // The port is sent as text but "timestamp_now" as a number. "time_now" is written in the time
    // zone `now` carries, which is UTC when called from `dispatch`.
    QJsonObject server{{"url", "127.0.0.1"},
                       {"port", QString::number(port)},
                       {"server_protocol", "http"},
                       {"timestamp_now", now.toSecsSinceEpoch()},
                       {"time_now", now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))}};
    return QJsonObject{{"user_info", info}, {"server_info", server}};
}

// Ids run from 1 to `count` and are sent as text; a count of 0 gives "[]".
QByteArray FakeXtreamPanel::categories(int count, const QString &prefix) {
    QByteArray out("[");
    for (int i = 1; i <= count; ++i) {
        if (i > 1)
            out += ',';
        out += "{\"category_id\":\"" + n(i) + "\",\"category_name\":\"" + prefix.toUtf8() + " " +
               n(i) + "\",\"parent_id\":0}";
    }
    return out + "]";
}

QByteArray FakeXtreamPanel::liveStreams(int count) {
    QByteArray out("[");
    out.reserve(qsizetype(count) * 330);
    for (int i = 1; i <= count; ++i) {
        if (i > 1)
            out += ',';
        // Channel 3 gets stream_id "1003" as text, a null epg_channel_id because 3 divides by 3,
        // category "4", and an archive of "3" because 3 is odd. Slashes are written as "\/", a
        // valid JSON escape that the reader has to undo.
        out +=
            "{\"num\":" + n(i) + ",\"name\":\"UK: Channel " + n(i) +
            " FHD\",\"stream_type\":\"live\",\"stream_id\":\"" + n(1000 + i) +
            "\",\"stream_icon\":\"http:\\/\\/logos.example.net\\/ch" + n(i) +
            ".png\",\"epg_channel_id\":" + (i % 3 ? "\"ch" + n(i) + ".uk\"" : QByteArray("null")) +
            ",\"added\":\"1524588788\",\"is_adult\":\"0\",\"category_id\":\"" + n(1 + i % 4) +
            "\",\"category_ids\":[" + n(1 + i % 4) +
            "],\"custom_sid\":\"\",\"tv_archive\":" + (i % 2 ? "1" : "0") +
            ",\"direct_source\":\"\",\"tv_archive_duration\":\"" + (i % 2 ? "3" : "0") +
            "\",\"thumbnail\":\"\"}";
    }
    return out + "]";
}

QByteArray FakeXtreamPanel::vodStreams(int count) {
    QByteArray out("[");
    out.reserve(qsizetype(count) * 400);
    static const char *const extensions[] = {"mkv", "mp4", "avi", ""};
    for (int i = 1; i <= count; ++i) {
        if (i > 1)
            out += ',';
        // Movie 7 gets stream_id 5007 as a number, rating "7.5", rating_5based 2.3, category "3"
        // and an empty extension, as 7 % 4 is 3. The plot holds braces, escaped quotes and an
        // escaped backslash, so a reader must follow strings and escapes to find where an entry
        // ends.
        out += "{\"num\":" + n(i) + ",\"name\":\"Movie " + n(i) + " (2021)\",\"title\":\"Movie " +
               n(i) + "\",\"stream_type\":\"movie\",\"stream_id\":" + n(5000 + i) +
               ",\"stream_icon\":\"https:\\/\\/image.example.net\\/t\\/p\\/w600\\/m" + n(i) +
               ".jpg\",\"rating\":\"" + n(i % 10) + ".5\",\"rating_5based\":" + n(i % 5) +
               ".3,\"added\":\"1650000000\",\"is_adult\":\"0\",\"category_id\":\"" + n(1 + i % 5) +
               "\",\"category_ids\":[" + n(1 + i % 5) + "],\"container_extension\":\"" +
               extensions[i % 4] +
               "\",\"custom_sid\":null,\"direct_source\":\"\",\"plot\":\"A {braced} \\\"quoted\\\""
               " story \\\\ of number " +
               n(i) + "\",\"year\":\"2021\",\"genre\":\"Drama\"}";
    }
    return out + "]";
}

QByteArray FakeXtreamPanel::series(int count) {
    QByteArray out("[");
    for (int i = 1; i <= count; ++i) {
        if (i > 1)
            out += ',';
        // Series 3 gets series_id 703 as a number but category "1" as text. The two ratings differ
        // in type as well.
        out += "{\"num\":" + n(i) + ",\"name\":\"Series " + n(i) +
               "\",\"series_id\":" + n(700 + i) + ",\"cover\":\"http:\\/\\/img.example.net\\/s" +
               n(i) + ".jpg\",\"plot\":\"Plot " + n(i) +
               "\",\"cast\":\"A, B\",\"director\":\"C\",\"genre\":\"Drama\",\"releaseDate\":"
               "\"2019-01-01\",\"last_modified\":\"1560000000\",\"rating\":\"7\","
               "\"rating_5based\":3.5,\"backdrop_path\":[\"http:\\/\\/img.example.net\\/b.jpg\"],"
               "\"youtube_trailer\":null,\"episode_run_time\":\"45\",\"category_id\":\"" +
               n(1 + i % 3) + "\"}";
    }
    return out + "]";
}

// The id is not checked against a count, so any series id gets the same seasons, with the id
// worked into the episode ids and plot.
QByteArray FakeXtreamPanel::seriesInfo(const QString &seriesId, bool episodesAsArray) {
    // The episode id is the series id followed by season * 100 + number: series 701, season 10,
    // episode 1 gives "7011001". Numbers must stay below 100 to remain distinct between seasons.
    auto episode = [&](int season, int number) {
        return "{\"id\":\"" + seriesId.toUtf8() + n(season * 100 + number) +
               "\",\"episode_num\":" + n(number) + ",\"title\":\"S" + n(season) + "E" + n(number) +
               "\",\"container_extension\":\"mkv\",\"info\":{\"duration\":\"00:45:"
               "00\",\"rating\":7.1},\"season\":" +
               n(season) + "}";
    };
    QByteArray episodes;
    // As an array, a season is known only by its place or by the "season" field of its episodes.
    // As an object it is the key, and the extra "x" member is neither a number nor a list.
    if (episodesAsArray) {
        // Season 2 is missing from the outer array, as some panels send it.
        episodes = "[[" + episode(1, 1) + "," + episode(1, 2) + "],null,[" + episode(3, 1) + "]]";
    } else {
        // Keys in the order the panel wrote them: "10" before "2".
        episodes = "{\"10\":[" + episode(10, 1) + "],\"2\":[" + episode(2, 1) + "," +
                   episode(2, 2) + "],\"x\":{\"not\":\"a season\"}}";
    }
    // "seasons" is left empty, so a client has to work out the seasons from "episodes".
    return "{\"seasons\":[],\"info\":{\"name\":\"Series\",\"cover\":null,\"plot\":\"The whole "
           "story of series " +
           seriesId.toUtf8() +
           ".\",\"cast\":\"Ann Lee, Bo Park\",\"director\":\"Cy Dunn\",\"genre\":\"Drama\","
           "\"releaseDate\":\"2019-01-01\",\"rating\":\"8.2\",\"rating_5based\":4,"
           "\"episode_run_time\":\"45\",\"backdrop_path\":[]},\"episodes\":" +
           episodes + "}";
}

QByteArray FakeXtreamPanel::vodInfo(const QString &streamId, int count) {
    bool ok = false;
    const int i = streamId.toInt(&ok) - 5000;
    // Valid ids run from 5001 to 5000 + count. Text that is not a number is caught by `ok`, and a
    // miss returns arrays where a found movie has objects.
    if (!ok || i < 1 || i > count)
        return QByteArray("{\"info\":[],\"movie_data\":[]}");
    // The extension is "mkv" for every movie, whatever vodStreams listed, so movie 7 gains one
    // here. The plot also differs from the one in the list, which shows which answer a client
    // used.
    return "{\"info\":{\"movie_image\":\"https:\\/\\/image.example.net\\/m" + n(i) +
           ".jpg\",\"tmdb_id\":\"\",\"name\":\"Movie " + n(i) +
           "\",\"plot\":\"The panel's own plot of movie " + n(i) +
           ".\",\"cast\":\"Ann Lee, Bo Park\",\"director\":\"Cy Dunn\",\"genre\":\"Drama, "
           "Thriller\",\"releasedate\":\"2021-10-22\",\"duration_secs\":6900,\"duration\":"
           "\"01:55:00\",\"rating\":\"7.4\",\"rating_5based\":3,\"backdrop_path\":[],"
           "\"youtube_trailer\":null},\"movie_data\":{\"stream_id\":" +
           n(5000 + i) + ",\"name\":\"Movie " + n(i) +
           "\",\"added\":\"1650000000\",\"container_extension\":\"mkv\"}}";
}

QByteArray FakeXtreamPanel::guide(const QString &streamId) {
    // Encodes the raw bytes, so the accented description must be decoded from Base64 first and
    // then read as UTF-8.
    auto b64 = [](const char *text) { return QByteArray(text).toBase64(); };
    // The first listing has Base64 texts and timestamps sent as text. A bare string follows, then
    // a listing with a plain title, numeric timestamps and no "end" or "description". That last
    // one starts when the first ends and lasts 1714597261 - 1714597200 = 61 seconds.
    return "{\"epg_listings\":[{\"id\":\"1\",\"epg_id\":\"7\",\"title\":\"" + b64("Evening News") +
           "\",\"lang\":\"en\",\"start\":\"2024-05-01 20:00:00\","
           "\"end\":\"2024-05-01 21:00:00\",\"description\":\"" +
           b64("Headlines \xc3\xa9t\xc3\xa9") +
           "\",\"channel_id\":\"ch.uk\",\"start_timestamp\":\"1714593600\","
           "\"stop_timestamp\":\"1714597200\",\"now_playing\":0,\"has_archive\":1,"
           "\"stream_id\":\"" +
           streamId.toUtf8() +
           "\"},\"not an object\",{\"id\":\"2\",\"title\":\"Plain title\",\"start\":\"2024-05-01 "
           "21:00:00\",\"start_timestamp\":1714597200,\"stop_timestamp\":1714597261}]}";
}

} // namespace zelto::test
