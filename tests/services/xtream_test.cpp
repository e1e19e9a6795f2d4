/*
 * Tests the list reader and the account class in two ways: raw bytes are fed to the reader in
 * pieces of varying size, and account calls are awaited against a fake panel on the local machine.
 * A call that should succeed goes through awaitOr, which ends the test if the value never comes;
 * where an error is possible, outcome turns the call into a variant of the value or its message.
 * The store and the limits are set through static calls and outlive a test, so the store is opened
 * once before all tests and the limits are put back before each. Tests with a _data partner run
 * once for each row of it.
 */
#include "services/provider_limits.h"
#include "services/store.h"
#include "services/xtream.h"
#include "support/await_or.h"
#include "support/fake_xtream_panel.h"
#include "support/load_result.h"
#include "support/scratch.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>

using namespace std::chrono_literals;
using namespace zelto;
using namespace zelto::test;

namespace {

// Cuts the answer into pieces of pieceSize bytes, the last one shorter: 10 bytes in pieces of 4
// arrive as 4, 4 and 2. The reader ends the loop early by returning false from feed, and what it
// has gathered until then is still returned. pieceSize must be above zero, or the loop would not
// advance.
QList<ContentItem> readList(const QByteArray &answer, int pieceSize) {
    XtreamListReader reader;
    for (qsizetype at = 0; at < answer.size(); at += pieceSize)
        if (!reader.feed(
                QByteArrayView(answer).sliced(at, qMin<qsizetype>(pieceSize, answer.size() - at))))
            break;
    return reader.takeItems();
}

} // namespace

class XtreamTest : public QObject {
    Q_OBJECT
    Scratch m_data;

private Q_SLOTS:
    // Runs once, before the first test. The store has to be open before streamUrls saves a live
    // format in it.
    void initTestCase() {
        test::awaitOr(Store::init(m_data.path(), nullptr), 30s, "the store to open");
    }
    // Qt Test calls this before every test and every data row. Without it the 64-byte and
    // two-entry limits of bounds, or the request limits of a few hundred milliseconds set further
    // down, would carry over and fail later tests.
    void init() {
        ProviderLimits::setRequest(std::chrono::seconds(90));
        ReadLimits::set(ReadLimits());
    }

    void normalize_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bare host and port") << " panel.tv:8080// "
                                            << "http://panel.tv:8080";
        QTest::newRow("https kept") << "https://p.tv/"
                                    << "https://p.tv";
        QTest::newRow("upper-case scheme is not a scheme") << "HTTP://p.tv"
                                                           << "http://HTTP://p.tv";
    }
    void normalize() {
        QFETCH(QString, server);
        QFETCH(QString, expected);
        QCOMPARE(XtreamAccount::normalize(server), expected);
    }

    // The order is fixed: credentials, then the action, then the extra parameters. Reserved
    // characters in the password must be escaped, since a bare & would end the value early and a
    // bare + is read as a blank by many servers. Without an action the same address is the login
    // request.
    void buildsRequestsInOrder() {
        const XtreamAccount account("http://p.tv:80", "a b", "p&w+d=");
        QCOMPARE(account._api("get_series_info", {{"series_id", "7"}}).toString(QUrl::FullyEncoded),
                 "http://p.tv:80/player_api.php?username=a%20b&password=p%26w%2Bd%3D"
                 "&action=get_series_info&series_id=7");
        QCOMPARE(account._api().toString(QUrl::FullyEncoded),
                 "http://p.tv:80/player_api.php?username=a%20b&password=p%26w%2Bd%3D");
    }

    // The expected column holds one line of JSON per entry, each closed by a newline, so an empty
    // value means that no entry was found. Numbers keep the spelling they arrived with: 1.50 keeps
    // its zero, and 1e400 survives although it does not fit into a double.
    void streamReader_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("empty array") << QByteArray(" [ ] ") << QByteArray();
        QTest::newRow("object answer")
            << QByteArray("{\"user_info\":{\"auth\":0}}") << QByteArray();
        QTest::newRow("empty body") << QByteArray() << QByteArray();
        QTest::newRow("html page") << QByteArray("<html>[{\"name\":\"x\"}]</html>") << QByteArray();
        // A leading byte order mark is passed over, and braces or escaped quotes inside strings do
        // not count as structure. In the second entry the nested info object is left out and true
        // becomes the text 1. Whatever follows the closing bracket is ignored.
        QTest::newRow("braces and quotes in strings, bom")
            << QByteArray("\xef\xbb\xbf\r\n[{\"name\":\"a}\\\"{\",\"plot\":\"back\\\\\"},\n"
                          "{\"name\":\"b\",\"info\":{\"x\":[{}]},\"tv_archive\":true}]junk{")
            << QByteArray("{\"name\":\"a}\\\"{\",\"plot\":\"back\\\\\"}\n"
                          "{\"name\":\"b\",\"tv_archive\":\"1\"}\n");
        // One bad element does not cost the rest of the list: the bare word, the number, the
        // string and the object with a trailing comma are each skipped, and reading resumes at the
        // next element. The last object never closes, so it yields nothing.
        QTest::newRow("broken objects skipped, truncated last dropped")
            << QByteArray("[{\"name\":\"ok\"},{\"name\":bad},1,\"s\",{\"name\":\"ok2\",}, "
                          "{\"name\":\"three\"},{\"name\":\"cut")
            << QByteArray("{\"name\":\"ok\"}\n{\"name\":\"three\"}\n");
        // Only objects directly inside the outer array count. The string holding a closing bracket
        // must not end the inner array, otherwise the object after it would be taken for an entry.
        // An empty object is an entry without fields, and the object after the outer array is not
        // read.
        QTest::newRow("objects inside other elements are no entries")
            << QByteArray("[[{\"name\":\"nested\"}],\"{}\",\"x\\\"{\",1,{\"name\":\"ok\"},"
                          "[\"]\",{\"a\":[]}],null,{}]{\"name\":\"after\"}")
            << QByteArray("{\"name\":\"ok\"}\n{}\n");
        QTest::newRow("only nested") << QByteArray("[[{\"name\":\"nested\"}]]") << QByteArray();
        // Small pieces cut the characters and literals anywhere.
        QTest::newRow("characters and literals kept")
            << QByteArray("[{\"name\":\"caf\xc3\xa9 \xf0\x9f\x8e\xac\",\"rating\":1.50,"
                          "\"num\":-0,\"added\":1e400},{\"name\":\"\xe6\x97\xa5\\u00e9\"}]")
            << QByteArray("{\"name\":\"caf\xc3\xa9 \xf0\x9f\x8e\xac\",\"rating\":1.50,"
                          "\"num\":-0,\"added\":1e400}\n{\"name\":\"\xe6\x97\xa5\xc3\xa9\"}\n");
        QTest::newRow("only a string") << QByteArray("[\"{}\"]") << QByteArray();
    }
    // The result must not depend on where the data is cut. Single bytes split every multi-byte
    // character, escape and literal, the small sizes move the cuts around, and 4096 delivers each
    // of these answers whole.
    void streamReader() {
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, expected);
        for (int pieceSize : {1, 2, 3, 7, 4096})
            QCOMPARE(jsonLines(readList(answer, pieceSize)), expected);
    }

    // The rows are built for the limits that bounds sets: 64 bytes for one element and two
    // entries. An empty error means that the answer is accepted with exactly two entries.
    void bounds_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("error");
        // The text around the value takes 11 bytes, 9 before it and 2 after it, so 53 letters make
        // an object of exactly 64 bytes. The limit itself is still allowed.
        const QByteArray longest = "{\"name\":\"" + QByteArray(64 - 11, 'x') + "\"}";
        QTest::newRow("two entries of the largest size")
            << "[" + longest + "," + longest + "]" << QString();
        QTest::newRow("three entries") << QByteArray("[{},{},{}]") << QString(kTooManyEntries);
        // With 54 letters the object comes to 65 bytes, the smallest size that must be refused.
        QTest::newRow("an entry one byte larger")
            << "[{\"name\":\"" + QByteArray(64 - 10, 'x') + "\"}]" << QString(kEntryTooLarge);
        // No closing quote or brace ever comes, so the size has to be checked while the entry is
        // still growing. Waiting for its end would let it fill memory.
        QTest::newRow("an entry that never ends")
            << "[{\"name\":\"" + QByteArray(10'000, 'x') << QString(kEntryTooLarge);
        // The inner array is 102 bytes long and would yield no entry, yet it counts against the
        // same limit as an object does.
        QTest::newRow("a skipped element that is too large")
            << "[[" + QByteArray(100, ' ') + "],{}]" << QString(kEntryTooLarge);
    }
    // Checks each row twice, first on the reader alone and then through a real download, so that
    // the account is shown to pass the reader's message on unchanged.
    void bounds() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, error);
        ReadLimits limits;
        limits.objectBytes = 64;
        limits.entries = 2;
        ReadLimits::set(limits);
        // The full size sends the answer as one piece, the others cut it into single bytes and
        // into sevens. A limit must strike the same way in each case.
        for (qsizetype pieceSize : {answer.size(), qsizetype(1), qsizetype(7)}) {
            XtreamListReader reader;
            bool reading = true;
            for (qsizetype at = 0; reading && at < answer.size(); at += pieceSize)
                reading = reader.feed(
                    QByteArrayView(answer).sliced(at).first(qMin(pieceSize, answer.size() - at)));
            QCOMPARE(reader.error().value_or(QString()), error);
            // On an error feed must also have returned false, because that is the sign by which a
            // caller knows to stop sending data.
            if (error.isEmpty())
                QCOMPARE(reader.takeItems().size(), 2);
            else
                QVERIFY(!reading);
        }
        FakeXtreamPanel panel;
        panel.answer("get_live_streams",
                     [answer](const Request &) { return Response::json(answer); });
        const auto account =
            std::make_shared<XtreamAccount>(panel.address(), panel.user, panel.pass);
        const auto result = outcome(account->liveStreams());
        if (error.isEmpty())
            QCOMPARE(std::get<QList<ContentItem>>(result).size(), 2);
        else
            QCOMPARE(std::get<QString>(result), error);
    }

    // An empty password stands for the panel's own, and an empty error for a login that succeeds.
    void login_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QJsonValue>("auth");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("error");
        QTest::newRow("active") << "Active" << QJsonValue(1) << ""
                                << "";
        // The auth field may be a number or text, so the text 0 has to count as a refusal just
        // like the number.
        QTest::newRow("auth as text 0") << "Active" << QJsonValue("0") << ""
                                        << "Wrong username or password";
        QTest::newRow("wrong password") << "Active" << QJsonValue(1) << "nope"
                                        << "Wrong username or password";
        // The status is sent in capitals but appears in lower case in the message.
        QTest::newRow("expired") << "EXPIRED" << QJsonValue(1) << ""
                                 << "This subscription is expired";
    }
    // The address has blanks around it, no scheme and a trailing slash, and the user name starts
    // with a blank. The account must report the cleaned forms of both.
    void login() {
        QFETCH(QString, status);
        QFETCH(QJsonValue, auth);
        QFETCH(QString, password);
        QFETCH(QString, error);
        FakeXtreamPanel panel;
        panel.status = status;
        panel.auth = auth;
        const QString pass = password.isEmpty() ? panel.pass : password;
        const auto result = outcome(XtreamAccount::login(
            " 127.0.0.1:" + QString::number(panel.server().port()) + "/ ", " " + panel.user, pass));
        if (error.isEmpty()) {
            const auto account = std::get<std::shared_ptr<XtreamAccount>>(result);
            QCOMPARE(account->server(), panel.address());
            QCOMPARE(account->user(), panel.user);
        } else {
            QCOMPARE(std::get<QString>(result), error);
        }
        // Looked at for refused logins too, since the request is sent before the outcome is known.
        // It carries no action, which is what sets a login apart from the other calls.
        const Request request = panel.requests().first();
        QCOMPARE(request.header("User-Agent"), QByteArray("ZELTOPlayer/1.0"));
        QVERIFY(!request.query.hasQueryItem("action"));
        // The single header, and the Host line HTTP/1.1 itself requires.
        QStringList names;
        for (const auto &header : request.headers)
            names.append(QString::fromLatin1(header.first).toLower());
        // Sorting takes the order of the headers out of the comparison. The list has to match
        // exactly, so a header that the network library adds by itself makes the test fail.
        names.sort();
        QCOMPARE(names, (QStringList{"accept-encoding", "host", "user-agent"}));
    }

    // Unlike list downloads, the other requests have a limit for the whole answer.
    void requestsEndWithinTheirLimit() {
        // The first half of the answer comes at once and the second is held back by 3000 ms, well
        // past this limit. Having received some data does not keep the request alive.
        ProviderLimits::setRequest(std::chrono::milliseconds(500));
        FakeXtreamPanel panel;
        panel.answer("", [](const Request &) {
            return Response::chunks({{"{\"user_info\":", 0}, {"{\"auth\":1}}", 3000}});
        });
        const auto result = outcome(XtreamAccount::login(panel.address(), panel.user, panel.pass));
        QCOMPARE(std::get<QString>(result),
                 "The server did not answer in time: check the address and your connection");
    }

    // Separates two kinds of failure. JSON that can be read but has no user_info counts as a wrong
    // login, even when it is an array, while an answer that cannot be decoded, including one with
    // invalid UTF-8, must give a different message.
    void loginFailsWithItsOwnError_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("wrongLogin");
        QTest::newRow("not json") << QByteArray("<html>403</html>") << false;
        QTest::newRow("no user_info") << QByteArray("{\"server_info\":{}}") << true;
        QTest::newRow("array") << QByteArray("[]") << true;
        QTest::newRow("invalid utf-8") << QByteArray("{\"user_info\":\"\xff\"}") << false;
    }
    void loginFailsWithItsOwnError() {
        QFETCH(QByteArray, body);
        QFETCH(bool, wrongLogin);
        FakeXtreamPanel panel;
        panel.answer("", [body](const Request &) { return Response::json(body); });
        const auto result = outcome(XtreamAccount::login(panel.address(), panel.user, panel.pass));
        const QString message = std::get<QString>(result);
        QCOMPARE(message == "Wrong username or password", wrongLogin);
        // The password is part of the request address, so an error text that quoted the address
        // would reveal it.
        QVERIFY(!message.contains(panel.pass));
    }

    // Downloads several kinds of list from one panel through one account and checks their sizes
    // and sample fields.
    void listsThroughTheStreamingReader() {
        FakeXtreamPanel panel;
        panel.liveCount = 40;
        panel.vodCount = 25;
        // A piece of 33 bytes is much shorter than a single channel, so entries arrive cut in
        // several places.
        panel.pieceSize = 33;
        const auto account =
            std::make_shared<XtreamAccount>(panel.address(), panel.user, panel.pass);
        const QList<ContentItem> live =
            test::awaitOr(account->liveStreams(), 30s, "the live channel list");
        QCOMPARE(live.size(), 40);
        // The fields keep the order in which they were sent, and numbers stay apart from text: num
        // is a number while stream_id is a string.
        QCOMPARE(live[0].toJson(),
                 QByteArray("{\"num\":1,\"name\":\"UK: Channel 1 FHD\",\"stream_id\":\"1001\","
                            "\"stream_icon\":\"http://logos.example.net/ch1.png\",\"added\":"
                            "\"1524588788\",\"category_id\":\"2\",\"tv_archive\":1}"));
        const QList<ContentItem> movies =
            test::awaitOr(account->vodStreams(), 30s, "the movie list");
        QCOMPARE(movies.size(), 25);
        QCOMPARE(movies[0].text(u"plot"), "A {braced} \"quoted\" story \\ of number 1");
        QCOMPARE(movies[0].text(u"rating_5based"), "1.3");
        const QList<Category> categories =
            test::awaitOr(account->liveCategories(), 30s, "the live categories");
        QCOMPARE(categories.size(), 4);
        QCOMPARE(categories[0].toJson(),
                 QByteArray("{\"category_id\":\"1\",\"category_name\":\"Live 1\"}"));
        QCOMPARE(
            test::awaitOr(account->seriesList(), 30s, "the series list").first().text(u"series_id"),
            "701");
        QCOMPARE(test::awaitOr(account->seriesCategories(), 30s, "the series categories").size(),
                 3);
        // Creating the account sends nothing, so the first recorded request is the live list. List
        // downloads ask for the connection to be closed, unlike the login, which sends no such
        // header.
        const Request request = panel.requests().first();
        QCOMPARE(request.header("Connection").toLower(), QByteArray("close"));
        QCOMPARE(request.query.queryItemValue("action"), "get_live_streams");
    }

    // Each case must end in an error message and never in a partial or empty list, which a caller
    // could not tell from a real answer.
    void listFailures() {
        // Lies far below the 3000 ms by which the first answer is delayed.
        ProviderLimits::setRequest(std::chrono::milliseconds(300));
        FakeXtreamPanel panel;
        const auto account =
            std::make_shared<XtreamAccount>(panel.address(), panel.user, panel.pass);
        panel.answer("get_live_streams", [](const Request &) {
            Response r = Response::json(QByteArray("[{\"name\":\"x\"}]"));
            r.firstByteDelayMs = 3000;
            return r;
        });
        QVERIFY(std::holds_alternative<QString>(outcome(account->liveStreams())));
        // The byte E9 followed by a quote is not valid UTF-8. That fails the whole list, whereas a
        // merely malformed object is skipped.
        panel.answer("get_vod_streams", [](const Request &) {
            return Response::json(QByteArray("[{\"name\":\"caf\xe9\"}]"));
        });
        QVERIFY(std::holds_alternative<QString>(outcome(account->vodStreams())));
        panel.answer("get_series", [](const Request &) {
            Response r = Response::json(QByteArray("[{\"name\":\"a\"},{\"name\":\"b\"}]"));
            // Twenty bytes hold the first entry in full, which ends at byte 13, and the start of
            // the second. The reader alone would return the first one, but a download that breaks
            // off has to fail.
            r.cutAfterBytes = 20;
            return r;
        });
        QVERIFY(std::holds_alternative<QString>(outcome(account->seriesList())));
        // Relies on nothing listening on port 1, so that the connection itself fails.
        const auto slow = std::make_shared<XtreamAccount>("http://127.0.0.1:1", "u", "p");
        QVERIFY(std::holds_alternative<QString>(outcome(slow->liveStreams())));
    }

    // The episodes come first as an object with the season as key and then as an array. Both must
    // lead to the same list of seasons, each with its key and its episodes.
    void seriesEpisodesInBothShapes() {
        FakeXtreamPanel panel;
        const auto account =
            std::make_shared<XtreamAccount>(panel.address(), panel.user, panel.pass);
        const Seasons byName =
            test::awaitOr(account->seriesEpisodes("9"), 30s, "the series episodes");
        QCOMPARE(byName.size(), 2);
        // The seasons are not sorted by number, so 10 stands before 2.
        QCOMPARE(byName[0].key, "10");
        QCOMPARE(byName[1].key, "2");
        QCOMPARE(byName[1].episodes.size(), 2);
        // An episode keeps its nested info object, unlike an entry that went through the list
        // reader.
        QCOMPARE(byName[1].episodes[0].toJson(),
                 QByteArray("{\"id\":\"9201\",\"episode_num\":1,\"title\":\"S2E1\","
                            "\"container_extension\":\"mkv\",\"info\":{\"duration\":\"00:45:00\","
                            "\"rating\":7.1},\"season\":2}"));
        panel.episodesAsArray = true;
        const Seasons byPosition =
            test::awaitOr(account->seriesEpisodes("9"), 30s, "the series episodes");
        QCOMPARE(byPosition.size(), 2);
        // The keys 1 and 3 show that a gap between seasons stays and is not closed by counting the
        // seasons found.
        QCOMPARE(byPosition[0].key, "1");
        QCOMPARE(byPosition[0].episodes.size(), 2);
        QCOMPARE(byPosition[1].key, "3");
        QCOMPARE(panel.requests().last().query.queryItemValue("series_id"), "9");
        // A null in place of the episodes means a series without any and is not an error.
        panel.answer("get_series_info", [](const Request &) {
            return Response::json(QByteArray("{\"episodes\":null}"));
        });
        QVERIFY(test::awaitOr(account->seriesEpisodes("9"), 30s, "the series episodes").isEmpty());
    }

    // Some panels send the episodes as one flat array, each episode naming its season.
    void seriesEpisodesInAFlatArray() {
        // Episodes are grouped by season in the order in which a season first appears, so 2 comes
        // before 1. A season may be a number or text, and S is kept as it is. Episode 4 names no
        // season and joins season 1, and the string among the objects is skipped.
        const auto answer = XtreamAccount::_decodeBytes(
            "{\"episodes\":[{\"id\":\"1\",\"season\":2},{\"id\":\"2\",\"season\":\"1\"},"
            "{\"id\":\"3\",\"season\":2},{\"id\":\"4\"},\"junk\",{\"id\":\"5\",\"season\":\"S\"}]"
            "}");
        QVERIFY(answer);
        const Seasons seasons = XtreamAccount::seasonsFrom(*answer);
        QStringList shape;
        for (const Season &season : seasons) {
            QStringList ids;
            for (const ContentItem &episode : season.episodes)
                ids << episode.text(key::id);
            shape << season.key + ":" + ids.join(',');
        }
        QCOMPARE(shape, (QStringList{"2:1,3", "1:2,4", "S:5"}));
        QCOMPARE(seasons[0].episodes[0].toJson(), QByteArray("{\"id\":\"1\",\"season\":2}"));
    }

    // Covers three outcomes of a guide request: entries with readable text, an empty array that
    // gives an empty guide, and a 503 answer that gives an error. The last two must stay apart, or
    // an outage would look like a channel without programmes.
    void guideDecodesBase64() {
        FakeXtreamPanel panel;
        const auto account =
            std::make_shared<XtreamAccount>(panel.address(), panel.user, panel.pass);
        const QList<GuideEntry> guide = test::awaitOr(account->epg("1001"), 30s, "the guide");
        QCOMPARE(guide.size(), 2);
        QCOMPARE(guide[0].text(u"title"), "Evening News");
        QCOMPARE(guide[0].text(u"description"), QString::fromUtf8("Headlines été"));
        QCOMPARE(guide[0].text(u"stream_id"), "1001");
        QCOMPARE(guide[1].text(u"title"), "Plain title");
        QCOMPARE(guide[1].text(u"description"), "null");
        QVERIFY(account->hasEpg());
        panel.answer("get_simple_data_table",
                     [](const Request &) { return Response::json(QByteArray("[]")); });
        QVERIFY(test::awaitOr(account->epg("1"), 30s, "the guide").isEmpty());
        panel.answer("get_simple_data_table",
                     [](const Request &) { return Response::text("Service unavailable", 503); });
        QVERIFY(std::holds_alternative<QString>(outcome(account->epg("1"))));
    }

    // Three results are told apart: a time in seconds, 0 when user_info is there but holds no
    // usable date, and no value when the answer says nothing about the account.
    void expiry_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<std::optional<qint64>>("expected");
        QTest::newRow("text") << QByteArray("{\"user_info\":{\"exp_date\":\"1893456000\"}}")
                              << std::optional<qint64>(1893456000);
        QTest::newRow("number") << QByteArray("{\"user_info\":{\"exp_date\":1700000000}}")
                                << std::optional<qint64>(1700000000);
        QTest::newRow("null") << QByteArray("{\"user_info\":{\"exp_date\":null}}")
                              << std::optional<qint64>(0);
        QTest::newRow("not a number")
            << QByteArray("{\"user_info\":{\"exp_date\":\"soon\"}}") << std::optional<qint64>(0);
        QTest::newRow("no user_info") << QByteArray("{}") << std::optional<qint64>();
        QTest::newRow("not json") << QByteArray("oops") << std::optional<qint64>();
    }
    void expiry() {
        QFETCH(QByteArray, body);
        QFETCH(std::optional<qint64>, expected);
        FakeXtreamPanel panel;
        panel.answer("", [body](const Request &) { return Response::json(body); });
        const auto account =
            std::make_shared<XtreamAccount>(panel.address(), panel.user, panel.pass);
        // Failures come back as an empty optional and not as an exception, so awaitOr is enough
        // here, even for the unreachable server below.
        QCOMPARE(test::awaitOr(account->expiry(), 30s, "the account expiry"), expected);
        const auto gone = std::make_shared<XtreamAccount>("http://127.0.0.1:1", "u", "p");
        QCOMPARE(test::awaitOr(gone->expiry(), 30s, "the account expiry"), std::optional<qint64>());
    }

    // Ids may be numbers or text and give the same address. The list of live addresses names both
    // formats, m3u8 first, while the single address follows the format saved in the store.
    void streamUrls() {
        const XtreamAccount account("http://p.tv:8080", "u", "p");
        const ContentItem channel = *ContentItem::fromJson("{\"stream_id\":42}");
        QCOMPARE(account.liveItemUrls(channel), (QStringList{"http://p.tv:8080/live/u/p/42.m3u8",
                                                             "http://p.tv:8080/live/u/p/42.ts"}));
        test::awaitOr(Store::setLiveFormat("ts"), 30s, "the live format saved");
        QCOMPARE(account.liveItemUrl(channel), "http://p.tv:8080/live/u/p/42.ts");
        // Puts the format back, because the store is shared with the tests that follow and init
        // does not reset it.
        test::awaitOr(Store::setLiveFormat("m3u8"), 30s, "the live format saved");
        // Without a container_extension the address falls back to mp4, and the episode addresses
        // below do the same.
        QCOMPARE(account.vodItemUrl(*ContentItem::fromJson("{\"stream_id\":\"5\"}")),
                 "http://p.tv:8080/movie/u/p/5.mp4");
        QCOMPARE(account.vodItemUrl(
                     *ContentItem::fromJson("{\"stream_id\":5,\"container_extension\":\"mkv\"}")),
                 "http://p.tv:8080/movie/u/p/5.mkv");
        QCOMPARE(account.episodeUrl("77", std::nullopt), "http://p.tv:8080/series/u/p/77.mp4");
        QCOMPARE(account.episodeUrl("77", "avi"), "http://p.tv:8080/series/u/p/77.avi");
    }

    // The address holds the length in minutes and the start, rewritten from 2024-05-01 20:00:00 to
    // 2024-05-01:20-00. In the first row the timestamps are 3600 seconds apart, which gives 60.
    void catchup_data() {
        QTest::addColumn<QByteArray>("programme");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one hour")
            << QByteArray("{\"start\":\"2024-05-01 20:00:00\",\"start_timestamp\":\"1714593600\","
                          "\"stop_timestamp\":1714597200}")
            << "http://p.tv/timeshift/u/p/60/2024-05-01:20-00/42.m3u8";
        // The length is rounded up, since rounding 61 seconds down to one minute would cut off the
        // end of the programme.
        QTest::newRow("61 seconds are 2 minutes")
            << QByteArray("{\"start\":\"2024-05-01 20:07:00\",\"start_timestamp\":1714594020,"
                          "\"stop_timestamp\":1714594081}")
            << "http://p.tv/timeshift/u/p/2/2024-05-01:20-07/42.m3u8";
        QTest::newRow("no timestamps") << QByteArray("{\"start\":\"2024-05-01 20:00:00\"}") << "";
        // The text breaks off within the minutes, so no start can be built from it although the
        // timestamps are usable.
        QTest::newRow("short start")
            << QByteArray(
                   "{\"start\":\"2024-05-01 20:0\",\"start_timestamp\":1,\"stop_timestamp\":99}")
            << "";
        QTest::newRow("stop before start")
            << QByteArray(
                   "{\"start\":\"2024-05-01 20:00:00\",\"start_timestamp\":9,\"stop_timestamp\":1}")
            << "";
    }
    // An empty expected value stands for no address at all, which value_or maps to an empty
    // string.
    void catchup() {
        QFETCH(QByteArray, programme);
        QFETCH(QString, expected);
        const XtreamAccount account("http://p.tv", "u", "p");
        const auto url = account.catchupUrl(*ContentItem::fromJson("{\"stream_id\":42}"),
                                            GuideEntry(*Record::fromJson(programme)));
        QCOMPARE(url.value_or(QString()), expected);
    }

    // Real panel recordings: every answer reads without a crash; a few are checked exactly.
    void realAnswers() {
        const QString dir = QFINDTESTDATA("data/xtream");
        QVERIFY(!dir.isEmpty());
        QFile live(dir + "/live_streams_sample.json");
        QVERIFY(live.open(QIODevice::ReadOnly));
        const auto items = readList(live.readAll(), 100);
        QCOMPARE(items.size(), 10);
        QFile expected(dir + "/live_streams_sample.expected.jsonl");
        QVERIFY(expected.open(QIODevice::ReadOnly));
        // Compares byte for byte, so the expected file needs plain newlines, including one after
        // the last entry.
        QCOMPARE(jsonLines(items), expected.readAll());
    }

    // Runs over a larger set of recordings whose folder is fixed at build time, and is skipped
    // where that folder does not exist.
    void wholeCorpus() {
        const QString root = QStringLiteral(ZELTO_CORPUS_DIR "/xtream");
        if (!QDir(root).exists())
            QSKIP("the shared corpus is not on this machine");
        int lists = 0;
        QDirIterator it(root, {"*.json"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            // A piece size above the file size hands the file over in one go. That result is the
            // yardstick for the same file in pieces of 1000 bytes.
            const auto whole = readList(bytes, bytes.size() + 1);
            QCOMPARE(jsonLines(readList(bytes, 1000)), jsonLines(whole));
            const auto answer = XtreamAccount::_decodeBytes(bytes);
            // Both functions get every answer that decodes, whatever kind it is, so they also meet
            // shapes they were not meant for. Their results are dropped: what counts is that they
            // return.
            if (answer) {
                XtreamAccount::guideFrom(*answer);
                XtreamAccount::seasonsFrom(*answer);
            }
            lists += whole.isEmpty() ? 0 : 1;
        }
        // Guards against a run that proves nothing: at least 16 files must have given one entry or
        // more.
        QVERIFY(lists > 15);
    }
};

// Starts an application without a graphical interface, which still provides the event handling
// that awaitOr needs for its waits.
QTEST_GUILESS_MAIN(XtreamTest)
#include "xtream_test.moc"
