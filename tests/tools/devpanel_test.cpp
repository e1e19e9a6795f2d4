/*
 * Runs a DevPanel inside the test process and checks it from outside, the way its clients see it.
 * Requests go either as raw HTTP through one shared network manager or through the player's own
 * clients for playlists, accounts, metadata and updates. What comes back is then compared with
 * fixed values, with other answers, or with the panel's own catalogue and desk. Each test builds
 * its own panel, so playlists and device keys do not carry over between tests, while the store
 * opened at the start serves the whole run.
 */
#include "dev_panel.h"
#include "main.h"
#include "services/m3u.h"
#include "services/service_api.h"
#include "services/store.h"
#include "services/tmdb.h"
#include "services/updater.h"
#include "services/xtream.h"
#include "support/await_or.h"
#include "support/load_result.h"
#include "support/scratch.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using namespace zelto;
using namespace zelto::devpanel;
using namespace zelto::test;

namespace {

using Fields = QList<std::pair<QString, QString>>;

// What a test sees of one HTTP exchange. The status stays 0 when no HTTP response arrived, so a
// comparison with a real status code then fails.
struct Answer {
    int status = 0;
    QByteArray body;
};

// Sends a GET when form is null and a POST otherwise, then blocks until the reply ends or ten
// seconds pass. Error statuses such as 404 or 503 are returned like any other, since several tests
// expect them.
Answer exchange(QNetworkAccessManager &net, const QUrl &url, const QByteArray *form) {
    QNetworkRequest request(url);
    QNetworkReply *reply = nullptr;
    if (form) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        reply = net.post(request, *form);
    } else {
        reply = net.get(request);
    }
    // The spy is connected before the event loop runs again, so it cannot miss the signal. The
    // check for an already finished reply matters because finished is emitted once, and waiting
    // for it afterwards would use up the full timeout.
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        finished.wait(10000);
    // After a timeout or a failed connection the status attribute is an invalid QVariant, which
    // toInt() turns into 0.
    Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                  reply->readAll()};
    // The body has been copied out by now. The manager does not delete replies by itself here, so
    // the deletion is handed to the event loop.
    reply->deleteLater();
    return answer;
}

// Encodes names and values separately, so that only the separators added here act as separators.
// The pair pass and "p&ss +word" becomes pass=p%26ss%20%2Bword; left raw, the ampersand would
// start a new field and the plus could be read as a space. An empty value still sends its name, as
// in "name=".
QByteArray formOf(const Fields &fields) {
    QByteArray out;
    for (const auto &[name, value] : fields) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

} // namespace

// Qt Test runs the private slots as tests, while the helpers above them are ordinary methods. The
// helpers return values and leave the checking to the slots, because QVERIFY and QCOMPARE leave
// the enclosing function with a plain return. For the same reason a failed check ends its test at
// once, and later lines can rely on what was verified before them.
class DevPanelTest : public QObject {
    Q_OBJECT
    Scratch m_data;
    QNetworkAccessManager m_net;

    // The first record of a "pl_sync" answer for the device, sent as the player sends it.
    QJsonObject sync(DevPanel &panel, const QString &mac, const QString &key) {
        // The same identifier goes into both application_id and package; the device itself is told
        // apart by mac and key.
        const QJsonObject request{{"helper_name", "pl_sync"},
                                  {"application_id", "vur.aduduvudeziriviz.evurude"},
                                  {"package", "vur.aduduvudeziriviz.evurude"},
                                  {"mac", mac},
                                  {"key", key}};
        // The request is compact JSON, then Base64, then percent-encoded. The last step is needed
        // because Base64 text can hold '+', '/' and '=', and a '+' in a form body may be decoded
        // as a space.
        const QByteArray form =
            "data=" + QUrl::toPercentEncoding(QString::fromLatin1(
                          QJsonDocument(request).toJson(QJsonDocument::Compact).toBase64()));
        const Answer answer = exchange(m_net, QUrl(panel.site() + "/player/api"), &form);
        // Each step falls back to an empty value, so a body that is not JSON, a missing "data" or
        // an empty array all end as an empty object. Callers then read 0 or an empty string
        // instead of crashing.
        return QJsonDocument::fromJson(answer.body)
            .object()
            .value("data")
            .toArray()
            .first()
            .toObject();
    }

    // Submits the playlist page's form as a browser would and returns the resulting HTML. The
    // outcome has to be read from the message class in the body, "msg ok" or "msg err".
    Answer page(DevPanel &panel, const Fields &fields) {
        const QByteArray form = formOf(fields);
        return exchange(m_net, QUrl(panel.site() + "/playlist"), &form);
    }

private Q_SLOTS:
    // Qt Test calls this once before the first test, so the store is open, in the scratch
    // directory, before a client is used.
    void initTestCase() {
        test::awaitOr(Store::init(m_data.path(), nullptr), 60s, "the store to open");
    }

    // Qt Test pairs this with the test of the same name and runs that test once per row. The
    // column names must match the QFETCH names there.
    void attachedPlaylistReachesTheDevice_data() {
        QTest::addColumn<Fields>("fields");
        QTest::addColumn<QJsonObject>("expected");
        QTest::newRow("xtream account, bare host")
            << Fields{{"type", "xtream"},
                      {"name", " Living room "},
                      {"server", "panel.example.net:8080/"},
                      {"user", "alice"},
                      {"pass", "p&ss +word"}}
            << QJsonObject{{"name", "Living room"},
                           {"type", "xtream"},
                           {"server", "http://panel.example.net:8080"},
                           {"user", "alice"},
                           {"pass", "p&ss +word"},
                           {"m3u", ""}};
        // The link holds an ampersand of its own, which has to survive the form encoding. The
        // fields this type does not use are expected as empty strings, not left out, because the
        // whole record is compared.
        QTest::newRow("m3u link")
            << Fields{{"type", "m3u"}, {"name", ""}, {"m3u", "http://host.example/get.php?a=1&b=2"}}
            << QJsonObject{{"name", ""},   {"type", "m3u"},
                           {"server", ""}, {"user", ""},
                           {"pass", ""},   {"m3u", "http://host.example/get.php?a=1&b=2"}};
    }
    // Follows one playlist through its life: the device starts with none, the page attaches one,
    // the device receives it, and the page removes it again.
    void attachedPlaylistReachesTheDevice() {
        QFETCH(Fields, fields);
        QFETCH(QJsonObject, expected);
        DevPanel panel({}, nullptr);
        const QString mac = "AA:BB:CC:00:11:22";
        QCOMPARE(sync(panel, mac, "k1").value("playlists").toArray().size(), 0);

        // The fields common to both rows come first and the row's own are appended, giving one
        // form.
        const Answer attached =
            page(panel, Fields{{"mac", mac}, {"key", "k1"}, {"action", "attach"}} + fields);
        QCOMPARE(attached.status, 200);
        // On failure the whole page is printed, so the panel's own message shows why the attach
        // was refused.
        QVERIFY2(attached.body.contains("class=\"msg ok\""), attached.body.constData());
        // Secrets never come back in the page.
        QVERIFY(!attached.body.contains("p&amp;ss"));
        // Each of these two checks bites on one row: the HTML-escaped start of the password for
        // the xtream row, the script name in the link for the m3u row.
        QVERIFY(!attached.body.contains("get.php"));

        const QJsonArray playlists = sync(panel, mac, "k1").value("playlists").toArray();
        QCOMPARE(playlists.size(), 1);
        QJsonObject record = playlists.first().toObject();
        QVERIFY(record.value("id").toInt() > 0);
        // The panel assigns the id, so it cannot stand in the expected data. Taking it out leaves
        // a record that can be compared whole, and the removal below needs the number.
        const int id = record.take("id").toInt();
        QCOMPARE(record, expected);
        // Another device sees nothing of it.
        QCOMPARE(sync(panel, "other", "k9").value("playlists").toArray().size(), 0);

        // Removal names the record by its id and must come with the same mac and key that attached
        // it.
        const Answer removed =
            page(panel,
                 {{"mac", mac}, {"key", "k1"}, {"action", "remove"}, {"id", QString::number(id)}});
        QVERIFY(removed.body.contains("class=\"msg ok\""));
        QCOMPARE(sync(panel, mac, "k1").value("playlists").toArray().size(), 0);
    }

    // The first key a device syncs with becomes its key, and another key is refused by both the
    // device API and the page.
    void deviceKeyIsBound() {
        DevPanel panel({}, nullptr);
        // This call has to come first, because it is what ties "right" to the device. With the two
        // syncs swapped, "wrong" would be the first key seen.
        QCOMPARE(sync(panel, "dev", "right").value("success").toInt(), 1);
        QCOMPARE(sync(panel, "dev", "wrong").value("MSG").toString(), "KEY_MISMATCH");
        const Answer refused = page(panel, {{"mac", "dev"},
                                            {"key", "wrong"},
                                            {"action", "attach"},
                                            {"type", "m3u"},
                                            {"m3u", "http://x.example/a.m3u"}});
        QVERIFY(refused.body.contains("class=\"msg err\""));
        // Looks past the HTML into the panel's desk: the form was complete apart from the key, and
        // still nothing was stored.
        QVERIFY(panel.desk().playlists("dev").isEmpty());
    }

    void pageEscapesWhatItEchoes() {
        DevPanel panel({}, nullptr);
        // The leading quote and angle bracket would close an attribute value and its tag, so this
        // text tests escaping inside attributes as well as between tags.
        const QString hostile = "\"><script>alert(1)</script>";
        const Answer answer = page(panel, {{"mac", hostile},
                                           {"key", "k'<b>"},
                                           {"action", "attach"},
                                           {"type", "xtream"},
                                           {"name", "<img src=x onerror=alert(2)>"},
                                           {"server", "http://p.example"},
                                           {"user", "u"},
                                           {"pass", "p"}});
        QCOMPARE(answer.status, 200);
        QVERIFY(!answer.body.contains("<script>alert"));
        QVERIFY(!answer.body.contains("<img"));
        QVERIFY(!answer.body.contains("k'<b>"));
        // The checks above would also pass on a page that dropped the input altogether. These two
        // prove that the name and the mac are echoed, in escaped form.
        QVERIFY(answer.body.contains("&lt;img src=x onerror=alert(2)&gt;"));
        QVERIFY(answer.body.contains("&quot;&gt;&lt;script&gt;"));
    }

    // Loads the panel's demo playlist through the player's M3USource, then follows the addresses
    // found in it back to the panel.
    void demoPlaylistIsPlayableContent() {
        DevPanel panel({}, nullptr);
        const QString link = panel.site() + "/demo/demo.m3u";
        QVERIFY(test::awaitOr(M3USource::test(link), 60s, "the playlist link check") > 0);
        M3USource source(link);
        const QList<ContentItem> live =
            test::awaitOr(source.liveStreams(), 60s, "the live channel list");
        const QList<ContentItem> movies = test::awaitOr(source.vodStreams(), 60s, "the movie list");
        const QList<ContentItem> series =
            test::awaitOr(source.seriesList(), 60s, "the series list");
        // Live channels and series are pinned to exact counts, while movies only have a lower
        // bound, so adding a movie does not break the test.
        QCOMPARE(live.size(), 20);
        QVERIFY(movies.size() >= 6);
        QCOMPARE(series.size(), 3);
        QStringList seasonKeys;
        for (const ContentItem &show : series) {
            const Seasons seasons = test::awaitOr(source.seriesEpisodes(show.text(u"series_id")),
                                                  60s, "the series episodes");
            QVERIFY(!seasons.isEmpty());
            for (const Season &season : seasons)
                seasonKeys.append(season.key);
        }
        QVERIFY2(seasonKeys.contains("0"), "a series with its specials");
        // A playlist's titles are not looked up, so they carry their poster and plot: the
        // poster the metadata service gives for the same title.
        for (const ContentItem &title : movies + series) {
            const QString name = title.text(u"name");
            QVERIFY2(!title.text(u"plot").isEmpty(), qPrintable(name));
            const QString image = title.text(u"stream_icon");
            QVERIFY2(image.startsWith(panel.site() + "/meta/poster/"), qPrintable(name));
            const Answer poster = exchange(m_net, QUrl(image), nullptr);
            QCOMPARE(poster.status, 200);
            // Looks for the start of the PNG signature, so an error page sent with status 200
            // would not pass as a poster.
            QVERIFY(poster.body.startsWith("\x89PNG"));
        }
        // Every address is one of the panel's stream forms for its account.
        QVERIFY(live.first().text(u"direct_url").startsWith(panel.site() + "/live/demo/demo/"));
        QVERIFY(movies.first().text(u"direct_url").startsWith(panel.site() + "/movie/demo/demo/"));

        // The header names a gzip guide that covers every channel; the channels that keep an
        // archive reach it at an address the panel serves, and nothing older than its days.
        QVERIFY(source.hasEpg());
        int archived = 0;
        for (const ContentItem &channel : live) {
            const QList<GuideEntry> guide =
                test::awaitOr(source.epg(channel.text(u"stream_id")), 60s, "the guide");
            QVERIFY2(!guide.isEmpty(), qPrintable(channel.text(u"name")));
            // Finds the first guide entry marked as replayable. A channel without one gets no
            // replay address, and the comparison below requires that to match its tv_archive flag
            // in both directions.
            const auto past = std::find_if(guide.begin(), guide.end(), [](const GuideEntry &e) {
                return e.text(u"has_archive") == QLatin1String("1");
            });
            const std::optional<QString> replay =
                past == guide.end() ? std::nullopt : source.catchupUrl(channel, *past);
            QCOMPARE(replay.has_value(), channel.text(u"tv_archive") == QLatin1String("1"));
            if (!replay)
                continue;
            ++archived;
            // 503 means that the route and the channel are known but no media has been generated,
            // so the address itself is right.
            QCOMPARE(exchange(m_net, QUrl(*replay), nullptr).status, 503);
            // Nine days is 777,600 seconds before now, which lies beyond the archive. The panel
            // must answer 404 here, not the 503 it gives for a moment it still covers.
            const QString tooOld = channel.text(u"direct_url") + "?utc=" +
                                   QString::number(QDateTime::currentSecsSinceEpoch() - 9 * 86400);
            QCOMPARE(exchange(m_net, QUrl(tooOld), nullptr).status, 404);
        }
        // Without this count the loop would also pass if no channel had an archive at all.
        QVERIFY(archived >= 2);
    }

    // Walks the player's Xtream client through login, lists, guide and stream addresses against
    // the default panel.
    void xtreamAccount() {
        DevPanel panel({}, nullptr);
        const QString server = panel.site();
        // The outcome is a variant that holds an error text or an account. A refused login must
        // give the text, here with its exact wording.
        QCOMPARE(std::get<QString>(outcome(XtreamAccount::login(server, "demo", "wrong"))),
                 "Wrong username or password");
        const auto login = outcome(XtreamAccount::login(server, "demo", "demo"));
        // Checked before std::get, which would throw if the login had ended in an error text.
        QVERIFY(std::holds_alternative<std::shared_ptr<XtreamAccount>>(login));
        const auto account = std::get<std::shared_ptr<XtreamAccount>>(login);

        const QList<ContentItem> live =
            test::awaitOr(account->liveStreams(), 60s, "the live channel list");
        QVERIFY(live.size() >= 200);
        QCOMPARE(test::awaitOr(account->liveCategories(), 60s, "the live categories").size(), 10);
        QVERIFY(test::awaitOr(account->vodStreams(), 60s, "the movie list").size() >= 24);
        const QList<ContentItem> series =
            test::awaitOr(account->seriesList(), 60s, "the series list");
        QVERIFY(series.size() >= 4);
        const Seasons seasons = test::awaitOr(
            account->seriesEpisodes(series.first().text(u"series_id")), 60s, "the series episodes");
        QVERIFY(seasons.size() >= 2);

        // The guide has a programme on now, with readable titles, and past ones to replay.
        const ContentItem &channel = live.first();
        // The search for a past programme further down depends on this channel keeping an archive.
        QCOMPARE(channel.text(u"tv_archive"), "1");
        const QList<GuideEntry> guide =
            test::awaitOr(account->epg(channel.text(u"stream_id")), 60s, "the guide");
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // The start is inclusive and the stop exclusive, so back-to-back programmes never both
        // match. With one at 900 to 1000 and the next at 1000 to 1100, a time of 1000 picks the
        // second.
        const auto onNow = std::find_if(guide.begin(), guide.end(), [now](const GuideEntry &e) {
            return e.text(u"start_timestamp").toLongLong() <= now &&
                   now < e.text(u"stop_timestamp").toLongLong();
        });
        QVERIFY(onNow != guide.end());
        // Built from the same reading of the clock as the search above, so both sides are asked
        // about the same second even if a programme changes meanwhile.
        const QDateTime at = QDateTime::fromSecsSinceEpoch(now);
        const Channel *listed = panel.catalogue().channel(channel.text(u"stream_id").toInt());
        QVERIFY(listed);
        // The title that went through the guide and the client must equal the catalogue's own,
        // which would show up any encoding error on the way.
        QCOMPARE(onNow->text(u"title"),
                 panel.catalogue().programmes(*listed, at, at.addSecs(1)).first().title);
        const auto past = std::find_if(guide.begin(), guide.end(), [](const GuideEntry &e) {
            return e.text(u"has_archive") == QLatin1String("1");
        });
        QVERIFY(past != guide.end());

        // The addresses the client builds reach the panel's stream routes: without generated
        // media they answer "not ready" rather than "not found".
        const std::optional<QString> catchup = account->catchupUrl(channel, *past);
        QVERIFY(catchup);
        const QString episodeId = seasons.first().episodes.first().text(u"id");
        // The live addresses come first in the list, and the wrong-login check below relies on
        // that when it takes the first entry.
        const QStringList urls =
            account->liveItemUrls(channel) +
            QStringList{*catchup, account->episodeUrl(episodeId, std::nullopt),
                        account->vodItemUrl(
                            test::awaitOr(account->vodStreams(), 60s, "the movie list").first())};
        for (const QString &url : urls)
            QCOMPARE(exchange(m_net, QUrl(url), nullptr).status, 503);
        // Swaps only the password part of the address. The 401 in place of 503 shows that the
        // login is checked before the panel reports that media is missing.
        QString wrongLogin = urls.first();
        wrongLogin.replace("/demo/demo/", "/demo/nope/");
        QCOMPARE(exchange(m_net, QUrl(wrongLogin), nullptr).status, 401);
    }

    // Repeats the account checks on a catalogue scaled to 3000 items per section, where ids,
    // categories and posters have to hold up in bulk.
    void scaledAccount() {
        DevPanel::Settings settings;
        settings.scale = 3000;
        DevPanel panel(settings, nullptr);
        const auto login = outcome(XtreamAccount::login(panel.site(), "demo", "demo"));
        QVERIFY(std::holds_alternative<std::shared_ptr<XtreamAccount>>(login));
        const auto account = std::get<std::shared_ptr<XtreamAccount>>(login);

        // Lets one loop check all three sections. The field names are part of the data because
        // series use series_id and cover where the others use stream_id and stream_icon.
        struct Section {
            QList<Category> categories;
            QList<ContentItem> items;
            const char *idField;
            const char *posterField;
        };
        const Section sections[] = {
            {test::awaitOr(account->liveCategories(), 60s, "the live categories"),
             test::awaitOr(account->liveStreams(), 60s, "the live channel list"), "stream_id",
             "stream_icon"},
            {test::awaitOr(account->vodCategories(), 60s, "the movie categories"),
             test::awaitOr(account->vodStreams(), 60s, "the movie list"), "stream_id",
             "stream_icon"},
            {test::awaitOr(account->seriesCategories(), 60s, "the series categories"),
             test::awaitOr(account->seriesList(), 60s, "the series list"), "series_id", "cover"},
        };
        // Declared outside the loop so that it gathers posters across all sections: the 9000 items
        // together must use exactly kPosters different addresses.
        QSet<QString> posters;
        for (const Section &section : sections) {
            QCOMPARE(section.items.size(), 3000);
            QVERIFY(section.categories.size() >= 20);
            // Counts items by category id. The listed categories are removed afterwards, so a key
            // that remains belongs to an item whose category is not listed.
            QHash<QString, int> perCategory;
            // A set drops duplicates, so reaching 3000 entries proves that no id is used twice
            // within the section.
            QSet<QString> ids;
            int foreign = 0;
            for (const ContentItem &item : section.items) {
                ++perCategory[item.text(u"category_id")];
                ids.insert(item.text(QString::fromLatin1(section.idField)));
                posters.insert(item.text(QString::fromLatin1(section.posterField)));
                const QString name = item.text(u"name");
                QVERIFY(!name.trimmed().isEmpty());
                // Adds one for a name with at least one character above 127, however many it has.
                // The check below accepts 31 to 749 such names out of 3000.
                foreign += std::any_of(name.begin(), name.end(),
                                       [](QChar c) { return c.unicode() > 127; });
            }
            QCOMPARE(ids.size(), 3000);
            // Every item sits in a listed category, and categories differ in size.
            for (const Category &category : section.categories)
                perCategory.remove(category.id());
            QVERIFY(perCategory.isEmpty());
            // Non-English names are there, but a small share.
            QVERIFY2(foreign > 30 && foreign < 3000 / 4, qPrintable(QString::number(foreign)));
        }
        QCOMPARE(posters.size(), ScaledCatalogue::kPosters);
        const Answer poster = exchange(m_net, QUrl(*posters.begin()), nullptr);
        QCOMPARE(poster.status, 200);
        QVERIFY(poster.body.startsWith("\x89PNG"));

        // A category asked for alone lists exactly its members.
        const QString wanted = sections[0].categories.first().id();
        // Sent as a raw request so that the panel's own category filter is tested. The expected
        // number is counted from the full list fetched earlier.
        const Answer one =
            exchange(m_net,
                     QUrl(panel.site() +
                          "/player_api.php?username=demo&password=demo&action=get_live_streams&"
                          "category_id=" +
                          wanted),
                     nullptr);
        const QJsonArray listed = QJsonDocument::fromJson(one.body).array();
        QCOMPARE(listed.size(), std::count_if(sections[0].items.begin(), sections[0].items.end(),
                                              [&wanted](const ContentItem &item) {
                                                  return item.text(u"category_id") == wanted;
                                              }));

        // Items far down the lists work like the demo's: guide, episodes and stream routes.
        const ContentItem &channel = sections[0].items.last();
        QVERIFY(
            !test::awaitOr(account->epg(channel.text(u"stream_id")), 60s, "the guide").isEmpty());
        const Seasons seasons =
            test::awaitOr(account->seriesEpisodes(sections[2].items.last().text(u"series_id")), 60s,
                          "the series episodes");
        QCOMPARE(seasons.size(), ScaledCatalogue::kSeasons);
        const QStringList urls{
            account->liveItemUrls(channel).first(), account->vodItemUrl(sections[1].items.last()),
            account->episodeUrl(seasons.last().episodes.last().text(u"id"), std::nullopt)};
        for (const QString &url : urls)
            QCOMPARE(exchange(m_net, QUrl(url), nullptr).status, 503);
        // A run of 3000 ids from kLiveBase ends at kLiveBase + 2999, so this id is one too far. It
        // must give 404, which keeps an unknown channel distinct from one whose media is not
        // ready.
        QString beyond = urls.first();
        beyond.replace(channel.text(u"stream_id"),
                       QString::number(ScaledCatalogue::kLiveBase + 3000));
        QCOMPARE(exchange(m_net, QUrl(beyond), nullptr).status, 404);
    }

    // Looks up one movie and one series through the player's metadata client, fetches their
    // pictures, then checks how the long series is split into seasons.
    void metadataWithPicturesForEveryTitle() {
        DevPanel panel({}, nullptr);
        // Tmdb::fetch takes no address, so the panel's site is passed through the environment. The
        // variable is process-wide and is cleared once the lookups are done.
        qputenv("ZELTO_VENDOR_SITE", panel.site().toUtf8());
        const auto account = std::make_shared<XtreamAccount>(panel.site(), "demo", "demo");
        const QList<ContentItem> movies =
            test::awaitOr(account->vodStreams(), 60s, "the movie list");
        const QList<ContentItem> shows =
            test::awaitOr(account->seriesList(), 60s, "the series list");
        // One lookup to make. The flag selects the kind of title and the poster field to compare;
        // the year is the movie's own field or the first four characters of the series' release
        // date, so "2019-05-01" would give "2019".
        struct Asked {
            ContentItem item;
            bool series;
            QString year;
        };
        // Titles as the panel lists them, with the year the details page finds in them.
        const QList<Asked> asked{{movies.first(), false, movies.first().text(u"year")},
                                 {shows.last(), true, shows.last().text(u"releaseDate").left(4)}};
        for (const Asked &one : asked) {
            const std::optional<QJsonObject> found =
                test::awaitOr(Tmdb::fetch(one.item.text(u"name"), one.series, one.year), 60s,
                              "the metadata lookup");
            QVERIFY2(found, qPrintable(one.item.text(u"name")));
            // The tile shows the picture the details page shows.
            QCOMPARE(one.item.text(one.series ? u"cover" : u"stream_icon"),
                     found->value("poster").toString());
            QVERIFY(!found->value("overview").toString().isEmpty());
            QVERIFY(found->value("runtime").toInt() > 0);
            const QJsonArray cast = found->value("cast_list").toArray();
            QVERIFY(!cast.isEmpty());
            // The order matters, since the size checks below address poster, backdrop and cast
            // photo by position.
            const QStringList pictures{found->value("poster").toString(),
                                       found->value("backdrop").toString(),
                                       cast.first()["photo"].toString()};
            QList<QSize> sizes;
            for (const QString &url : pictures) {
                const Answer picture = exchange(m_net, QUrl(url), nullptr);
                QCOMPARE(picture.status, 200);
                sizes.append(QImage::fromData(picture.body, "PNG").size());
            }
            // Posters must be upright and backdrops wide. Data that does not decode gives a size
            // of 0 by 0, which fails each of these three checks.
            QVERIFY(sizes[0].height() > sizes[0].width());
            QVERIFY(sizes[1].width() > sizes[1].height());
            QVERIFY(!sizes[2].isEmpty());
        }
        // An unknown title gives an empty result rather than an exception, and the reason is read
        // from lastError() straight afterwards.
        QVERIFY(!test::awaitOr(Tmdb::fetch("No Such Title", false, std::nullopt), 60s,
                               "the metadata lookup"));
        QCOMPARE(Tmdb::lastError(), QString("Title not found"));
        qunsetenv("ZELTO_VENDOR_SITE");

        // One series has the specials and ten seasons, keyed as panels key them.
        const Seasons seasons = test::awaitOr(
            account->seriesEpisodes(shows.last().text(u"series_id")), 60s, "the series episodes");
        QStringList keys;
        QSet<QString> ids;
        for (const Season &season : seasons) {
            keys.append(season.key);
            for (const ContentItem &episode : season.episodes)
                ids.insert(episode.text(u"id"));
        }
        // The keys are in text order, not number order, so "10" comes between "1" and "2". The
        // specials are season "0".
        QCOMPARE(keys, (QStringList{"0", "1", "10", "2", "3", "4", "5", "6", "7", "8", "9"}));
        // Each episode id the client received must lead back, in the catalogue, to the series it
        // was listed under.
        for (const QString &id : ids)
            QCOMPARE(panel.catalogue().episode(id).first->seriesId,
                     shows.last().text(u"series_id").toInt());
    }

    // Sets up a panel that offers a release and checks that the player's updater finds it, with
    // its version, notes and a working download.
    void offeredUpdateReachesThePlayer() {
        DevPanel::Settings settings;
        settings.feedVersion = "9.1.0";
        settings.feedNotes = "Faster";
        DevPanel panel(settings, nullptr);
        qputenv("ZELTO_VENDOR_SITE", panel.site().toUtf8());
        // The running version is set below the offered 9.1.0 before the check, so that there is
        // something newer to offer.
        ServiceApi::setAppVersion("1.0.0");
        const std::optional<UpdateInfo> offer =
            test::awaitOr(Updater::check(), 60s, "the update check");
        qunsetenv("ZELTO_VENDOR_SITE");
        QVERIFY(offer);
        QCOMPARE(offer->version, QString("9.1.0"));
        QCOMPARE(offer->notes, QString("Faster"));
        // Follows the offered address to the end: the downloaded data must contain the version
        // that was announced.
        const Answer download = exchange(m_net, QUrl(offer->url), nullptr);
        QCOMPARE(download.status, 200);
        QVERIFY(download.body.contains("9.1.0"));
    }
};

// Starts a QCoreApplication without a GUI; decoding with QImage does not need one. The moc output
// is included below because the Q_OBJECT class is declared in a source file rather than a header.
QTEST_GUILESS_MAIN(DevPanelTest)
#include "devpanel_test.moc"
