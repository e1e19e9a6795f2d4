/*
 * Checks the reading of M3U playlists from two sides: the parser alone, fed with text in pieces of
 * different sizes, and the source, which downloads from small servers on this machine. Downloaded
 * pieces go through the parser as they arrive; the entries are then sorted into live channels,
 * movies and series, and one download is shared by the calls that ask for these lists. Results are
 * mostly compared as JSON lines, so the order of fields counts as well as their values. Failures
 * are compared by the message a user would see. The time and size limits are shared by the whole
 * process, which is why init() puts them back before each test.
 */
#include "services/m3u.h"
#include "services/provider_limits.h"
#include "support/await_or.h"
#include "support/fake_m3u_server.h"
#include "support/load_result.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using namespace zelto;
using namespace zelto::test;

namespace {

// Feeds the text whole when the size is zero or less, otherwise in pieces of that many bytes with
// a shorter one at the end. The result of feed() is not looked at, so a broken bound has to be
// tested with the parser directly, as bounds() does.
QList<ContentItem> parse(const QByteArray &text, int pieceSize) {
    M3UParser parser;
    if (pieceSize <= 0) {
        parser.feed(text);
    } else {
        for (qsizetype at = 0; at < text.size(); at += pieceSize)
            parser.feed(
                QByteArrayView(text).sliced(at, qMin<qsizetype>(pieceSize, text.size() - at)));
    }
    // Must come before the entries are taken: a last address without a line feed becomes an entry
    // only here.
    parser.finish();
    return parser.takeEntries();
}

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray fileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class M3UTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Some tests below lower these limits and leave them so; without this reset the next test
    // would run with a limit of three entries or half a second.
    void init() {
        ProviderLimits::setRequest(std::chrono::seconds(90));
        ReadLimits::set(ReadLimits());
    }

    // Each row pairs a playlist with the exact JSON lines it must give, one object per entry, with
    // stream_id counting from 0 over the entries kept.
    void parsesEntries_data() {
        QTest::addColumn<QByteArray>("playlist");
        QTest::addColumn<QByteArray>("expected");

        // The logo fills both stream_icon and cover, and the group becomes the category. A live
        // entry has no zelto_type.
        QTest::newRow("live entry with logo and group")
            << QByteArray("#EXTM3U\n#EXTINF:-1 tvg-logo=\"http://l/bbc.png\" group-title=\"News\","
                          "BBC One\nhttp://s/bbc.m3u8\n")
            << QByteArray("{\"name\":\"BBC One\",\"stream_icon\":\"http://l/bbc.png\","
                          "\"category_id\":\"News\",\"cover\":\"http://l/bbc.png\","
                          "\"direct_url\":\"http://s/bbc.m3u8\",\"stream_id\":0}\n");
        // The /series/ part of the address makes this a series; the name is then split at S01E05
        // into the series "Show", season 1 and episode 5, without the dot and the leading zeros.
        // With no group the category is "Other".
        QTest::newRow("series from the name")
            << QByteArray("#EXTINF:-1,Show.S01E05\nhttp://h/series/u/p/1.mp4\n")
            << QByteArray("{\"name\":\"Show.S01E05\",\"stream_icon\":\"\",\"category_id\":"
                          "\"Other\",\"direct_url\":\"http://h/series/u/p/1.mp4\",\"stream_id\":0,"
                          "\"zelto_type\":\"series\",\"zelto_series\":\"Show\",\"zelto_season\":"
                          "\"1\",\"zelto_episode\":\"5\"}\n");
        // Names without a number get season 1 and a running episode number. The count does not
        // start again for another series, so Beta, the first of its name, is episode 2.
        QTest::newRow("unnumbered series count over the playlist")
            << QByteArray("#EXTINF:-1,Alpha\nhttp://h/series/1.mp4\n#EXTINF:-1,Beta\n"
                          "http://h/series/2.mp4\n")
            << QByteArray("{\"name\":\"Alpha\",\"stream_icon\":\"\",\"category_id\":\"Other\","
                          "\"direct_url\":\"http://h/series/1.mp4\",\"stream_id\":0,\"zelto_type\":"
                          "\"series\",\"zelto_series\":\"Alpha\",\"zelto_season\":\"1\","
                          "\"zelto_episode\":\"1\"}\n"
                          "{\"name\":\"Beta\",\"stream_icon\":\"\",\"category_id\":\"Other\","
                          "\"direct_url\":\"http://h/series/2.mp4\",\"stream_id\":1,\"zelto_type\":"
                          "\"series\",\"zelto_series\":\"Beta\",\"zelto_season\":\"1\","
                          "\"zelto_episode\":\"2\"}\n");
        // Only the path of the address decides the type; what follows the question mark does not.
        QTest::newRow("movie marker only in the query is live")
            << QByteArray("#EXTINF:-1,Q\nhttp://h/play?path=/movie/1.mkv\n")
            << QByteArray("{\"name\":\"Q\",\"stream_icon\":\"\",\"category_id\":\"Other\","
                          "\"direct_url\":\"http://h/play?path=/movie/1.mkv\",\"stream_id\":0}\n");
        // The comma inside the quoted group does not start the title, and of the commas outside
        // only the last one counts, so the title is "Today" with its spaces trimmed. The second
        // group-title replaces the first.
        QTest::newRow("title after the last comma, later attribute wins, crlf")
            << QByteArray("#EXTINF:-1 group-title=\"A,B\" group-title=\"C\",News, Weather , "
                          "Today \r\nhttp://h/movie/7.mkv\r\n")
            << QByteArray("{\"name\":\"Today\",\"stream_icon\":\"\",\"category_id\":\"C\","
                          "\"direct_url\":\"http://h/movie/7.mkv\",\"stream_id\":0,\"zelto_type\":"
                          "\"movie\"}\n");
        // A zelto-type wins over the address: the first entry is a movie despite /series/. Its
        // empty title falls back to tvg-name, and the plot keeps its comma and trailing space. In
        // the second entry the empty season is left out, and no series name is derived from the
        // title.
        QTest::newRow("zelto attributes")
            << QByteArray("#EXTINF:-1 zelto-type=\"Movie\" zelto-plot=\"Long, \" tvg-name=\"X\","
                          "\nhttp://h/series/9.mp4\n"
                          "#EXTINF:-1 zelto-type=\"SERIES\" zelto-season=\"\",Whole Title\n"
                          "http://h/a.ts\n")
            << QByteArray(
                   "{\"name\":\"X\",\"stream_icon\":\"\",\"category_id\":\"Other\","
                   "\"zelto_type\":\"movie\",\"plot\":\"Long, \",\"tvg_name\":\"X\",\"direct_url\":"
                   "\"http://h/series/9.mp4\",\"stream_id\":0}\n"
                   "{\"name\":\"Whole Title\",\"stream_icon\":\"\",\"category_id\":\"Other\","
                   "\"zelto_type\":\"series\",\"direct_url\":\"http://h/a.ts\","
                   "\"stream_id\":1}\n");
        // An address counts only after an #EXTINF line, and only the first one does, so the orphan
        // and 2.ts are dropped. Other comment lines and blank lines in between do no harm. An
        // #EXTINF line followed by another is replaced by it, and "Last" gets id 1 because dropped
        // entries use up no number.
        QTest::newRow("no comma and no tvg-name; two urls; orphans; no final line feed")
            << QByteArray("http://orphan\n#EXTINF:-1 tvg-id=\"a\"\n#EXTVLCOPT:x=1\n\n  "
                          "http://h/1.ts  \nhttp://h/2.ts\n#EXTINF:-1,Dropped\n#EXTINF:-1,Last\n"
                          "http://h/3.ts")
            << QByteArray(
                   "{\"name\":\"Channel\",\"stream_icon\":\"\",\"category_id\":\"Other\","
                   "\"epg_channel_id\":\"a\",\"direct_url\":\"http://h/1.ts\",\"stream_id\":0}\n"
                   "{\"name\":\"Last\",\"stream_icon\":\"\",\"category_id\":\"Other\","
                   "\"direct_url\":\"http://h/3.ts\",\"stream_id\":1}\n");
        // The marker may be in lower case with a space between season and episode. The series name
        // ends before the " - ", while the full name keeps everything, and s00 stays season 0
        // instead of becoming empty.
        QTest::newRow("leading zeros, lower-case marker, separators")
            << QByteArray("#EXTINF:-1,My Show - s00 e0007 [HD]\nhttp://h/series/x.mkv\n")
            << QByteArray("{\"name\":\"My Show - s00 e0007 [HD]\",\"stream_icon\":\"\","
                          "\"category_id\":\"Other\",\"direct_url\":\"http://h/series/x.mkv\","
                          "\"stream_id\":0,\"zelto_type\":\"series\",\"zelto_series\":\"My Show\","
                          "\"zelto_season\":\"0\",\"zelto_episode\":\"7\"}\n");
        // The title is wrapped in a no-break space and an ideographic space, both of several
        // bytes, and both must be trimmed like plain blanks. The address has colons and brackets
        // of its own and is kept as it stands.
        QTest::newRow("unicode title and white space")
            << QByteArray("#EXTINF:-1 group-title=\"\xe6\x96\xb0\xe9\x97\xbb\","
                          "\xc2\xa0\xe5\x8c\x97\xe4\xba\xac\xe5\x8d\xab\xe8\xa7\x86\xe3\x80\x80\n"
                          "http://[2409:8087::1]:6610/x\n")
            << QByteArray("{\"name\":\"\xe5\x8c\x97\xe4\xba\xac\xe5\x8d\xab\xe8\xa7\x86\","
                          "\"stream_icon\":\"\",\"category_id\":\"\xe6\x96\xb0\xe9\x97\xbb\","
                          "\"direct_url\":\"http://[2409:8087::1]:6610/x\",\"stream_id\":0}\n");
        QTest::newRow("byte-order mark and no header")
            << QByteArray("\xef\xbb\xbf#EXTINF:-1,First\nhttp://h/1.ts\n")
            << QByteArray("{\"name\":\"First\",\"stream_icon\":\"\",\"category_id\":\"Other\","
                          "\"direct_url\":\"http://h/1.ts\",\"stream_id\":0}\n");
        // Joining files leaves such marks in the middle of the text, where they must not hide the
        // # of a line. The second header does not restart the numbering either.
        QTest::newRow("byte-order marks of joined playlists")
            << QByteArray("\xef\xbb\xbf#EXTM3U\n#EXTINF:-1,A\nhttp://h/a\n\xef\xbb\xbf#EXTM3U\n"
                          "\xef\xbb\xbf#EXTINF:-1,B\nhttp://h/b\n")
            << QByteArray("{\"name\":\"A\",\"stream_icon\":\"\",\"category_id\":\"Other\","
                          "\"direct_url\":\"http://h/a\",\"stream_id\":0}\n"
                          "{\"name\":\"B\",\"stream_icon\":\"\",\"category_id\":\"Other\","
                          "\"direct_url\":\"http://h/b\",\"stream_id\":1}\n");
        // A lone carriage return ends a line, while one followed by a line feed ends it only once.
        // Fed byte by byte, the two arrive in separate pieces.
        QTest::newRow("old Mac line ends, mixed with the others")
            << QByteArray("#EXTM3U\r#EXTINF:-1,A\rhttp://h/a\r\r#EXTINF:-1,B\r\n"
                          "http://h/b\n#EXTINF:-1,C\rhttp://h/c\r")
            << QByteArray("{\"name\":\"A\",\"stream_icon\":\"\",\"category_id\":\"Other\","
                          "\"direct_url\":\"http://h/a\",\"stream_id\":0}\n"
                          "{\"name\":\"B\",\"stream_icon\":\"\",\"category_id\":\"Other\","
                          "\"direct_url\":\"http://h/b\",\"stream_id\":1}\n"
                          "{\"name\":\"C\",\"stream_icon\":\"\",\"category_id\":\"Other\","
                          "\"direct_url\":\"http://h/c\",\"stream_id\":2}\n");
    }
    void parsesEntries() {
        QFETCH(QByteArray, playlist);
        QFETCH(QByteArray, expected);
        // Lines and characters split across pieces read exactly like whole ones.
        for (int pieceSize : {0, 1, 2, 3, 5, 17}) {
            const QByteArray got = jsonLines(parse(playlist, pieceSize));
            // QCOMPARE reports the texts but not the loop variable, so the piece size is logged
            // first.
            if (got != expected)
                qWarning() << "piece size" << pieceSize;
            QCOMPARE(got, expected);
        }
    }

    void bounds_data() {
        QTest::addColumn<QByteArray>("playlist");
        QTest::addColumn<QString>("error");
        const QByteArray entry = "#EXTINF:-1,A\nhttp://h/a\n";
        // The start of the address takes 9 bytes, so 55 letters make a line of exactly 64, the
        // limit set in the test.
        const QByteArray url = "http://h/" + QByteArray(64 - 9, 'x');
        // The limit is three entries, so three pass and the fourth is refused.
        QTest::newRow("three entries") << entry + entry + entry << QString();
        QTest::newRow("four entries") << entry + entry + entry + entry << kTooManyEntries;
        // The carriage return and line feed are not counted: the line has 64 bytes without them
        // and passes.
        QTest::newRow("a line of the longest length") << "#EXTINF:-1,A\n" + url + "\r\n"
                                                      << QString();
        QTest::newRow("a line one byte longer") << "#EXTINF:-1,A\n" + url + "x\n"
                                                << QString(kLineTooLong);
        // With no line end to wait for, the length has to be checked on the unfinished line, while
        // it is being fed.
        QTest::newRow("a last line one byte longer")
            << "#EXTINF:-1,A\n" + url + "x" << QString(kLineTooLong);
        // Without such a check, input that never ends its line would be collected without limit.
        QTest::newRow("a line without its end") << QByteArray(10'000, ' ') << QString(kLineTooLong);
    }
    void bounds() {
        QFETCH(QByteArray, playlist);
        QFETCH(QString, error);
        ReadLimits limits;
        limits.lineBytes = 64;
        limits.entries = 3;
        ReadLimits::set(limits);
        // The whole text at once, single bytes, and pieces of seven must all reach the same
        // verdict, so a bound cannot depend on how the network cuts the data.
        for (qsizetype pieceSize : {playlist.size(), qsizetype(1), qsizetype(7)}) {
            M3UParser parser;
            bool reading = true;
            for (qsizetype at = 0; reading && at < playlist.size(); at += pieceSize)
                reading = parser.feed(QByteArrayView(playlist).sliced(at).first(
                    qMin(pieceSize, playlist.size() - at)));
            // finish() is also called after a refusal, and must neither clear the error nor
            // replace it.
            parser.finish();
            // No error is written as an empty text, which is how the rows mark the playlists that
            // pass.
            QCOMPARE(parser.error().value_or(QString()), error);
            // A broken bound stops the reading at once.
            QCOMPARE(reading, error.isEmpty());
            if (error.isEmpty())
                QVERIFY(!parser.takeEntries().isEmpty());
        }
        // The load stops there, with that message.
        FakeM3UServer server;
        server.serve(playlist);
        const auto result = outcome(std::make_shared<M3USource>(server.link())->_load());
        // The addresses in the playlist are counted to get the expected entries: three in the row
        // with three entries, one in the row with the longest line.
        if (error.isEmpty())
            QCOMPARE(std::get<Entries>(result)->size(), qMin(3, int(playlist.count("http"))));
        else
            QCOMPARE(std::get<QString>(result), error);
    }

    void noZeros_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("07") << "07"
                            << "7";
        QTest::newRow("00") << "00"
                            << "0";
        QTest::newRow("0") << "0"
                           << "0";
        QTest::newRow("100") << "100"
                             << "100";
        // An empty number becomes "0", so a number without digits still gives a usable key.
        QTest::newRow("empty") << ""
                               << "0";
    }
    void noZeros() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // There are two versions, one for QString and one for UTF-8 bytes, and they must agree;
        // the empty text is checked on the first only.
        QCOMPARE(M3USource::_noZeros(text), expected);
        if (!text.isEmpty())
            QCOMPARE(QString::fromUtf8(M3UParser::_noZeros(text.toUtf8())), expected);
    }

    void sortsSectionsAndSeries() {
        FakeM3UServer server;
        // Nine entries chosen to mix the sections: two live channels, one movie, three episodes of
        // "Show" in two groups, two of "Plain" named only by attributes, and one of a type that no
        // section takes.
        server.serve("#EXTM3U\n"
                     "#EXTINF:-1 group-title=\"News\",A\nhttp://h/a.ts\n"
                     "#EXTINF:-1 group-title=\"Films\" tvg-logo=\"http://i/m.png\",M\n"
                     "http://h/movie/m.mkv\n"
                     "#EXTINF:-1 group-title=\"Shows\" tvg-logo=\"http://i/s.png\",Show S02E01\n"
                     "http://h/series/1.mp4\n"
                     "#EXTINF:-1 group-title=\"Other Shows\",Show S01E03\nhttp://h/series/2.mp4\n"
                     "#EXTINF:-1 group-title=\"Shows\",Show S02E02\nhttp://h/series/3.mp4\n"
                     "#EXTINF:-1 zelto-type=\"series\" zelto-series=\"Plain\",Ep\n"
                     "http://h/p1.mp4\n"
                     "#EXTINF:-1 zelto-type=\"series\" zelto-series=\"Plain\",Ep two\n"
                     "http://h/p2.mp4\n"
                     "#EXTINF:-1 group-title=\"News\",B\nhttp://h/b.ts\n"
                     "#EXTINF:-1 zelto-type=\"radio\",R\nhttp://h/r.mp3\n");
        auto source = std::make_shared<M3USource>(server.link());
        // Two channels share the group, yet the category is listed once.
        QCOMPARE(jsonLines(test::awaitOr(source->liveCategories(), 30s, "the live categories")),
                 QByteArray("{\"category_id\":\"News\",\"category_name\":\"News\"}\n"));
        QCOMPARE(test::awaitOr(source->liveStreams(), 30s, "the live channel list").size(), 2);
        QCOMPARE(jsonLines(test::awaitOr(source->vodCategories(), 30s, "the movie categories")),
                 QByteArray("{\"category_id\":\"Films\",\"category_name\":\"Films\"}\n"));
        // A series takes its category and picture from its first episode in the playlist. "Show"
        // is therefore in "Shows" with the picture of S02E01, although a later episode lies in
        // "Other Shows".
        QCOMPARE(jsonLines(test::awaitOr(source->seriesList(), 30s, "the series list")),
                 QByteArray("{\"name\":\"Show\",\"series_id\":\"m3u:Show\",\"stream_icon\":"
                            "\"http://i/s.png\",\"cover\":\"http://i/s.png\",\"plot\":\"\","
                            "\"zelto_type\":\"series\",\"category_id\":\"Shows\"}\n"
                            "{\"name\":\"Plain\",\"series_id\":\"m3u:Plain\",\"stream_icon\":\"\","
                            "\"cover\":\"\",\"plot\":\"\",\"zelto_type\":\"series\","
                            "\"category_id\":\"Other\"}\n"));
        QCOMPARE(test::awaitOr(source->seriesCategories(), 30s, "the series categories").size(), 2);

        // Seasons keep the order in which the playlist first names them, so season 2 comes before
        // season 1. S02E02 still joins the earlier season, although S01E03 stands between its
        // episodes.
        const Seasons show =
            test::awaitOr(source->seriesEpisodes("m3u:Show"), 30s, "the series episodes");
        QCOMPARE(show.size(), 2);
        QCOMPARE(show[0].key, "2");
        QCOMPARE(jsonLines(show[0].episodes),
                 QByteArray("{\"id\":\"http://h/series/1.mp4\",\"title\":\"Show S02E01\","
                            "\"episode_num\":\"1\"}\n{\"id\":\"http://h/series/3.mp4\",\"title\":"
                            "\"Show S02E02\",\"episode_num\":\"2\"}\n"));
        QCOMPARE(show[1].key, "1");
        const Seasons plain =
            test::awaitOr(source->seriesEpisodes("m3u:Plain"), 30s, "the series episodes");
        // Without season or episode attributes both entries fall into season 1, and the second is
        // numbered 2.
        QCOMPARE(plain.size(), 1);
        QCOMPARE(plain[0].key, "1");
        QCOMPARE(plain[0].episodes[1].text(u"episode_num"), "2");
        // One download served every list above.
        QCOMPARE(server.requestCount(), 1);

        const ContentItem item =
            test::awaitOr(source->liveStreams(), 30s, "the live channel list").first();
        QCOMPARE(source->liveItemUrl(item), "http://h/a.ts");
        QCOMPARE(source->liveItemUrls(item), QStringList{"http://h/a.ts"});
        // An episode's id is already its full address, so the extension passed with it changes
        // nothing.
        QCOMPARE(source->episodeUrl("http://h/series/1.mp4", "mkv"), "http://h/series/1.mp4");
        // The playlist header names no guide address, so the guide is empty and there is no
        // catch-up link.
        QVERIFY(!source->hasEpg());
        QVERIFY(test::awaitOr(source->epg("1"), 30s, "the guide").isEmpty());
        QVERIFY(!source->catchupUrl(item, GuideEntry()));
        // The radio entry is counted but in no list.
        QCOMPARE(test::awaitOr(M3USource::test(server.link()), 30s, "the playlist link check"), 9);
    }

    void sendsExactlyItsHeadersAndStreamsPieces() {
        FakeM3UServer server;
        FakeM3UServer::Options options;
        // Pieces of seven bytes with a pause between them make the body arrive in many parts, with
        // lines cut in the middle.
        options.pieceSize = 7;
        options.pieceDelayMs = 1;
        server.serve(FakeM3UServer::generate(50), options);
        // Blanks and a line feed around the link, as left by copying it, must be ignored.
        const auto result = outcome(M3USource::test(" " + server.link() + "\n"));
        QCOMPARE(std::get<int>(result), 50);
        // The same playlist behind an error status is the provider's error page, not a list.
        options.status = 404;
        server.serve(FakeM3UServer::generate(50), options);
        QCOMPARE(std::get<QString>(outcome(M3USource::test(server.link()))),
                 "The address was not found on the server (404): check the address");
        const Request request = server.server().requests().first();
        QCOMPARE(request.header("User-Agent"), QByteArray("ZELTOPlayer/1.0"));
        QCOMPARE(request.header("Connection").toLower(), QByteArray("close"));
        // Nothing else but the Host line that HTTP/1.1 itself requires and the encodings the
        // reader can decode.
        QStringList names;
        // Header names ignore case and their order means nothing, so they are lowered and sorted.
        // The comparison is for equality, so one more header would fail the test as surely as a
        // missing one.
        for (const auto &header : request.headers)
            names.append(QString::fromLatin1(header.first).toLower());
        names.sort();
        QCOMPARE(names, (QStringList{"accept-encoding", "connection", "host", "user-agent"}));
    }

    void rejectsWhatIsNotHttpOrTls() {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        // The server lives in the thread of the test, so it can answer only while the wait for the
        // result runs the event loop. It writes its greeting at once, without reading a request.
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
            QTcpSocket *peer = server.nextPendingConnection();
            peer->write("SSH-2.0-OpenSSH_9.2\r\n\r\n");
            peer->disconnectFromHost();
        });
        const QString link = QStringLiteral("http://127.0.0.1:%1/get.php").arg(server.serverPort());
        QCOMPARE(std::get<QString>(outcome(M3USource::test(link))),
                 "The server's answer is not valid HTTP: check the address and port");
        // Nor is it TLS.
        QCOMPARE(std::get<QString>(outcome(M3USource::test("https" + link.mid(4)))),
                 "The secure connection failed: check the address (http or https)");
    }

    // A download keeps its thread while it waits; the downloads a profile starts at once all
    // run, however few cores there are.
    void downloadsRunSideBySide() {
        FakeM3UServer slow;
        FakeM3UServer::Options options;
        // Twice as long as the wait for the six requests, so none of them can owe its start to an
        // earlier download that has finished.
        options.firstByteDelayMs = 20'000;
        slow.serve(FakeM3UServer::generate(5), options);
        QList<QFuture<M3UParse>> waiting;
        for (int i = 0; i < 6; ++i)
            waiting.append(M3USource::_bgParse(slow.link()));
        // If downloads had to queue for a thread, fewer than six requests would arrive before this
        // wait ends.
        QTRY_COMPARE_WITH_TIMEOUT(slow.requestCount(), 6, 10'000);
        for (const auto &download : waiting)
            QVERIFY(!download.isFinished());
    }

    // Chunk extensions and trailers are framing, and the last chunk ends the answer even when
    // the server keeps the connection open.
    void readsEveryChunkedFraming() {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
            QTcpSocket *peer = server.nextPendingConnection();
            const QByteArray one = "#EXTM3U\n#EXTINF:-1,One\nhttp://h/1.ts\n";
            const QByteArray two = "#EXTINF:-1,Two\nhttp://h/2.ts\n";
            peer->write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
            // Chunk sizes are hexadecimal: the first part has 37 bytes and is announced as 25,
            // followed by an extension that must be skipped.
            peer->write(QByteArray::number(one.size(), 16) + ";name=value\r\n" + one + "\r\n");
            // The second part has 29 bytes, written as 1D, so capital digits must be understood
            // too.
            peer->write(QByteArray::number(two.size(), 16).toUpper() + "\r\n" + two + "\r\n");
            // The zero chunk, one trailer line and the empty line end the answer. The server does
            // not close the connection, so a reader that waited for that would run into its time
            // limit.
            peer->write("0\r\nX-Checksum: 1\r\n\r\n");
        });
        const QString link = QStringLiteral("http://127.0.0.1:%1/get.php").arg(server.serverPort());
        QCOMPARE(std::get<int>(outcome(M3USource::test(link))), 2);
    }

    void readsPlaylistFiles() {
        QTemporaryDir dir;
        const QString path = dir.filePath("saved list.m3u");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(FakeM3UServer::generate(12));
        // Closed before the link is tested, because buffered bytes might otherwise not be in the
        // file yet.
        file.close();
        // The file name has a space in it, so the way from path to link and back is tested as
        // well.
        const QString link = QUrl::fromLocalFile(path).toString();
        QCOMPARE(std::get<int>(outcome(M3USource::test(link))), 12);
        QCOMPARE(std::get<QString>(outcome(M3USource::test(link + "-gone"))),
                 "The file cannot be read");
    }

    void followsRedirects() {
        FakeM3UServer server;
        server.serve(FakeM3UServer::generate(30));
        server.server().route("/moved", [](const Request &) {
            Response r = Response::text("", 302);
            // The target is relative and has a query: seen from /moved it leads to /get.php, and
            // "from" in the last request shows that the query was kept.
            r.setHeader("Location", "get.php?from=moved");
            return r;
        });
        server.server().route("/loop", [](const Request &) {
            Response r = Response::text("", 307);
            // Leads back to itself, so only a limit on the number of redirects can end it.
            r.setHeader("Location", "/loop");
            return r;
        });
        QCOMPARE(std::get<int>(outcome(M3USource::test(server.link("/moved")))), 30);
        QCOMPARE(server.server().requests().last().query.queryItemValue("from"), "moved");
        const auto looping = outcome(M3USource::test(server.link("/loop")));
        QCOMPARE(std::get<QString>(looping),
                 "The server redirected too many times: check the address");
    }

    void failures_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("firstByteDelayMs");
        QTest::addColumn<qint64>("cutAfter");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<int>("entries");
        QTest::addColumn<bool>("chunked");
        const QByteArray good = FakeM3UServer::generate(20);
        // A stray byte costs a character, not the playlist.
        QTest::newRow("invalid utf-8") << QByteArray("#EXTINF:-1,Caf\xe9\nhttp://h/1.ts\n") << 0
                                       << qint64(-1) << false << 1 << false;
        // The damage comes after 20 good entries, and all 21 must be there: neither the late line
        // nor the ones before it are lost.
        QTest::newRow("invalid utf-8 late in a long body")
            << good + QByteArray("#EXTINF:-1,\xc3\x28\nhttp://h/x.ts\n") << 0 << qint64(-1) << false
            << 21 << false;
        // Half a playlist would still parse into entries, but an incomplete answer has to fail so
        // that it is not taken for the full list. In the other rows -1 stands for no cut.
        QTest::newRow("cut short") << good << 0 << qint64(good.size() / 2) << true << 0 << false;
        QTest::newRow("no answer in time") << good << 3000 << qint64(-1) << true << 0 << false;
        // Sent with a successful status, a page without playlist lines is no failure here; it
        // gives a list with no entries.
        QTest::newRow("html error page") << QByteArray("<html><body>502 Bad Gateway</body></html>")
                                         << 0 << qint64(-1) << false << 0 << false;
        QTest::newRow("answer after a wait is fine")
            << good << 50 << qint64(-1) << false << 20 << false;
        // The answer stops before its closing zero chunk, which is the only sign that something is
        // missing.
        QTest::newRow("cut short, in chunks")
            << good << 0 << qint64(good.size() / 2) << true << 0 << true;
        QTest::newRow("whole, in chunks") << good << 0 << qint64(-1) << false << 20 << true;
    }
    void failures() {
        QFETCH(QByteArray, body);
        QFETCH(int, firstByteDelayMs);
        QFETCH(qint64, cutAfter);
        QFETCH(bool, fails);
        QFETCH(int, entries);
        QFETCH(bool, chunked);
        // One second lies between the two delays in the table: the 3,000 ms row must fail and the
        // 50 ms row must pass.
        ProviderLimits::setRequest(std::chrono::milliseconds(1000));
        FakeM3UServer server;
        FakeM3UServer::Options options;
        options.firstByteDelayMs = firstByteDelayMs;
        options.cutAfterBytes = cutAfter;
        options.chunked = chunked;
        options.pieceSize = 512;
        server.serve(body, options);
        auto source = std::make_shared<M3USource>(server.link());
        const auto result = outcome(source->_load());
        QCOMPARE(std::holds_alternative<QString>(result), fails);
        if (fails) {
            QVERIFY(!std::get<QString>(result).isEmpty());
            // The message must not repeat the server's address, since a link can hold the user
            // name and password.
            QVERIFY(!std::get<QString>(result).contains("127.0.0.1"));
        } else {
            QCOMPARE(std::get<Entries>(result)->size(), entries);
        }
    }

    // The messages say what happened without repeating the address.
    void failureMessages() {
        // Shorter than the silent server's delay of 2,000 ms, so that case runs into the limit.
        ProviderLimits::setRequest(std::chrono::milliseconds(500));
        const QByteArray good = FakeM3UServer::generate(20);
        FakeM3UServer cut;
        FakeM3UServer::Options cutOptions;
        cutOptions.cutAfterBytes = good.size() / 2;
        cut.serve(good, cutOptions);
        FakeM3UServer silent;
        FakeM3UServer::Options silentOptions;
        silentOptions.firstByteDelayMs = 2000;
        silent.serve(good, silentOptions);
        QString refused;
        {
            // The server is destroyed at the end of this block and only its link is kept, which
            // leaves a port where nothing listens any more.
            FakeM3UServer gone;
            refused = gone.link();
        }
        // The ftp row needs no server, because the address is refused for its scheme.
        const QList<std::pair<QString, QString>> cases{
            {cut.link(),
             "The server closed the connection before the answer was complete: try again"},
            {silent.link(),
             "The server did not answer in time: check the address and your connection"},
            {refused, "Connection refused: check the address and port"},
            {"ftp://127.0.0.1/list.m3u",
             "The address is not supported: use an http or https address"},
        };
        for (const auto &[link, message] : cases)
            QCOMPARE(std::get<QString>(outcome(M3USource::test(link))), message);
    }

    void sharesOnePendingLoadAndRetriesAfterFailure() {
        FakeM3UServer server;
        FakeM3UServer::Options slow;
        slow.pieceSize = 100;
        // The pauses keep the download running while the three lists below are asked for, so the
        // later calls find it pending.
        slow.pieceDelayMs = 2;
        server.serve(FakeM3UServer::generate(30), slow);
        auto source = std::make_shared<M3USource>(server.link());
        auto live = source->liveStreams();
        auto movies = source->vodStreams();
        auto series = source->seriesList();
        QCOMPARE(test::awaitOr(std::move(live), 30s, "the live channel list").size(), 6);
        QCOMPARE(test::awaitOr(std::move(movies), 30s, "the movie list").size(), 18);
        QCOMPARE(test::awaitOr(std::move(series), 30s, "the series list").size(), 1);
        QCOMPARE(server.requestCount(), 1);
        // A source that has its entries never downloads again.
        QCOMPARE(test::awaitOr(source->liveStreams(), 30s, "the live channel list").size(), 6);
        QCOMPARE(server.requestCount(), 1);

        FakeM3UServer broken;
        FakeM3UServer::Options cut;
        // Twenty bytes are less than the playlist, so the first download breaks off and fails.
        cut.cutAfterBytes = 20;
        broken.serve(FakeM3UServer::generate(30), cut);
        auto failing = std::make_shared<M3USource>(broken.link());
        auto first = failing->liveStreams();
        auto second = failing->vodStreams();
        // Both callers waited for the same download, so both get its failure, and the server has
        // seen a single request.
        QVERIFY(std::holds_alternative<QString>(outcome(std::move(first))));
        QVERIFY(std::holds_alternative<QString>(outcome(std::move(second))));
        QCOMPARE(broken.requestCount(), 1);
        // The same source must ask again now: a failure is not kept the way entries are, which
        // brings the count to two.
        broken.serve(QByteArray("#EXTINF:-1,Fixed\nhttp://h/1.ts\n"));
        QCOMPARE(test::awaitOr(failing->liveStreams(), 30s, "the live channel list").size(), 1);
        QCOMPARE(broken.requestCount(), 2);
    }

    void unreachableServerFails() {
        auto source = std::make_shared<M3USource>("http://127.0.0.1:1/list.m3u");
        const auto result = outcome(source->_load());
        QVERIFY(std::holds_alternative<QString>(result));
    }

    // Hand-checked files: an iptv-org country list and the generator output of the same project.
    void realPlaylists() {
        const QString dir = QFINDTESTDATA("data/m3u");
        QVERIFY(!dir.isEmpty());
        // One list is parsed whole and the other in pieces of three bytes; both must match their
        // expected files byte for byte.
        const auto ad = parse(fileBytes(dir + "/ad.m3u"), 0);
        QCOMPARE(jsonLines(ad), fileBytes(dir + "/ad.expected.jsonl"));
        const auto radio = parse(fileBytes(dir + "/iptv-org-index.m3u"), 3);
        QCOMPARE(jsonLines(radio), fileBytes(dir + "/iptv-org-index.expected.jsonl"));
    }

    void wholeCorpus() {
        // The folder comes from a macro set when the test is built. On a machine without it the
        // test is skipped, not failed.
        const QString root = QStringLiteral(ZELTO_CORPUS_DIR "/m3u");
        if (!QDir(root).exists())
            QSKIP("the shared corpus is not on this machine");
        int files = 0;
        int entries = 0;
        QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QByteArray text = fileBytes(it.next());
            const auto whole = parse(text, 0);
            // Compares two ways of reading the same file, so no expected output is needed. The odd
            // size makes the cuts fall at changing places within the lines.
            QCOMPARE(jsonLines(parse(text, 4093)), jsonLines(whole));
            for (const ContentItem &item : whole) {
                // An entry exists only because an address followed its #EXTINF line, so an empty
                // one would mean that the two were paired wrongly.
                QVERIFY(!item.text(u"direct_url").isEmpty());
                QVERIFY(item.contains(u"name"));
            }
            entries += static_cast<int>(whole.size());
            ++files;
        }
        // Without these lower bounds an empty or half-copied folder would pass, since the loop
        // would have little or nothing to check.
        QVERIFY(files > 250);
        QVERIFY(entries > 5000);
    }
};

// Starts a QCoreApplication without a window system, which is enough for the event loop that the
// servers and downloads here depend on.
QTEST_GUILESS_MAIN(M3UTest)
#include "m3u_test.moc"
#include "services/load_error.h"
#include "services/provider_limits.h"
