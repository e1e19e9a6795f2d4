/*
 * Follows a programme guide from raw XMLTV bytes to the entries and replay addresses a playlist's
 * channels get. The first cases feed bytes to XmltvReader, which keeps in a GuideData what a
 * GuideWanted asks for, and compare a text dump, the error and the counters. Others test time
 * parsing, channel matching, catch-up addresses, playlist attributes and the cache file by
 * themselves. The last ones run an M3USource, or the download alone, against a local HTTP server,
 * so that playlist, download, matching and cache work together. Times are seconds since 1970 in
 * UTC, and the size limits are shared by the process, which is why init() resets them.
 */
#include "services/library.h"
#include "services/m3u.h"
#include "services/m3u_guide.h"
#include "services/xmltv.h"
#include "support/await_or.h"
#include "support/deflate.h"
#include "support/http_server.h"
#include "support/load_result.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QUrl>
#include <QtConcurrent>

using namespace std::chrono_literals;
using namespace zelto;
using namespace zelto::test;

namespace {

// A file that cannot be opened gives no bytes, the same as an empty file, so a wrong path shows up
// later as a failed read or match.
QByteArray fileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sets the four fields the matching tests vary, in the order stream id, tvg-id, tvg-name, name; an
// empty text stands for an attribute the playlist does not have.
GuideChannelKey channelKey(qint64 streamId, const QString &tvgId, const QString &tvgName,
                           const QString &name) {
    GuideChannelKey key;
    key.streamId = streamId;
    key.tvgId = tvgId;
    key.tvgName = tvgName;
    key.name = name;
    return key;
}

// The playlist the reader tests keep channels for: "a" by id, "Bee Two" by tvg-name.
QList<GuideChannelKey> readerKeys() {
    // The tvg-name is in lower case although the guides below write Bee Two, so keeping that
    // channel also depends on names being compared without regard to case.
    return {channelKey(0, "a", "", "Alpha"), channelKey(1, "", "bee two", "B2")};
}

// What one read leaves behind. An empty error means the guide was read to its end; dump may hold
// programmes even when error is set, since what was complete before a failure is kept.
struct ReadOutcome {
    QByteArray dump;
    QString error;
    XmltvStats stats;
};

// Reads `bytes` in pieces of `pieceSize` (0: at once) and writes what was kept, one line per
// programme: channel id, names, start, end, title, description.
ReadOutcome readGuide(const QByteArray &bytes, int pieceSize, qint64 from, qint64 to,
                      XmltvLimits limits = {}) {
    // The reader writes into data, which is dumped below, so both data and wanted are declared
    // before it and outlive it.
    const QList<GuideChannelKey> keys = readerKeys();
    const GuideWanted wanted(keys);
    GuideData data;
    XmltvReader reader(wanted, data, from, to, limits);
    // With 10 bytes and a piece size of 7 the loop feeds 7 and then 3 bytes. The lower bound of 1
    // keeps the step positive for empty input, for which the loop does not run and finish() alone
    // reports the error.
    const qsizetype step = pieceSize > 0 ? pieceSize : qMax<qsizetype>(1, bytes.size());
    for (qsizetype at = 0; at < bytes.size(); at += step) {
        // A false return means the reader takes no more. The loop stops, but finish() still
        // follows, so the outcome holds what was read up to then.
        if (!reader.feed(QByteArrayView(bytes).sliced(at, qMin(step, bytes.size() - at))))
            break;
    }
    // The reader is finished before the data it fills, and both before the dump. Titles and
    // descriptions are then looked up in data.text, since a programme holds references into that
    // shared text and not strings of its own.
    reader.finish();
    data.finish();
    ReadOutcome out;
    // Turns no error into an empty text, so the cases can compare with QString().
    out.error = reader.error().value_or(QString());
    out.stats = reader.stats();
    for (const GuideChannel &channel : data.channels) {
        out.dump += channel.id.toUtf8() + " [" + channel.names.join('|').toUtf8() + "]\n";
        for (const GuideProgramme &p : channel.programmes)
            out.dump += "  " + QByteArray::number(p.start) + "-" + QByteArray::number(p.stop) +
                        " " + data.text.view(p.title).toByteArray() + " / " +
                        data.text.view(p.desc).toByteArray() + "\n";
    }
    return out;
}

// 2024-05-01 00:00 UTC and a window of three days around it.
constexpr qint64 kDay = 86400;
// 19844 days of 86400 seconds, so it falls on midnight UTC. The reads below mostly use kMay1 -
// kDay to kMay1 + 2 * kDay, which is 30 April 00:00 to 3 May 00:00.
constexpr qint64 kMay1 = 1714521600;

} // namespace

// Holds no state of its own: each case builds its guide, server or folder locally. What cases do
// share is the process-wide XmltvLimits.
class XmltvTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // hugeGuideStopsAtTheLimit() lowers the shared limits to 1 MiB; without this reset a case run
    // after it would inherit them.
    void init() { XmltvLimits::set(XmltvLimits()); }

    // Each row gives a guide, the dump readGuide() should make of it and the error, empty for
    // none. The rows are read with the keys of readerKeys() and the three-day window.
    void readsGuides_data() {
        QTest::addColumn<QByteArray>("guide");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QString>("error");

        // No key asks for channel c, neither by id nor by name, so it and its programme are
        // missing from the expected dump. The two blanks in Bee  Two stay in the stored name.
        const QByteArray channels =
            "<channel id=\"a\"><display-name>Alpha</display-name></channel>"
            "<channel id=\"b2\"><display-name lang=\"en\">Bee  Two</display-name>"
            "<display-name>B2</display-name><icon src=\"x\"/></channel>"
            "<channel id=\"c\"><display-name>Unwanted</display-name></channel>";

        // 02:00 +0200 is 00:00 UTC, 1714521600. No end has no zone and counts as UTC, 01:30 or
        // 1714527000, and it ends where Late starts: 02:00 -0130 is 03:30 UTC, 1714534200. The
        // first of several titles is kept. The undeclared nbsp passes here because the document
        // type names an outside definition; a guide without a document type fails on it further
        // down.
        QTest::newRow("ids, names, zones, entities, missing end")
            << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n<tv generator-info-name=\"x\">" +
                          channels +
                          "<programme start=\"20240501020000 +0200\" stop=\"20240501030000 +0200\" "
                          "channel=\"a\"><title lang=\"en\">News &amp; Weather</title>"
                          "<title lang=\"de\">Nachrichten</title><sub-title>x</sub-title>"
                          "<desc>Caf&#233; &lt;live&gt;&nbsp;now</desc></programme>"
                          "<programme start=\"20240501013000\" channel=\"a\"><title>No end"
                          "</title></programme>"
                          "<programme start=\"20240501020000 -0130\" stop=\"202405010500 -01:30\" "
                          "channel=\"a\"><title>Late</title></programme>"
                          "<programme start=\"20240501000000 +0000\" stop=\"20240501010000 +0000\" "
                          "channel=\"b2\"><title><![CDATA[Cee & Dee]]></title></programme>"
                          "<programme start=\"20240501000000 +0000\" stop=\"20240501010000 +0000\" "
                          "channel=\"c\"><title>Dropped</title></programme>"
                          "</tv>\n")
            << QByteArray("a [Alpha]\n"
                          "  1714521600-1714525200 News & Weather / Caf\xc3\xa9 <live> now\n"
                          "  1714527000-1714534200 No end / \n"
                          "  1714534200-1714545000 Late / \n"
                          "b2 [Bee  Two|B2]\n"
                          "  1714521600-1714525200 Cee & Dee / \n")
            << QString();
        // Real guides write the stop of a programme that crosses midnight on its start's date; a
        // stop over a day before the start stays a fault.
        QTest::newRow("across midnight with the stop on the start's date")
            << QByteArray("<tv><channel id=\"a\"><display-name>Alpha</display-name></channel>"
                          "<programme start=\"20240501235500 +0000\" stop=\"20240501000700 +0000\" "
                          "channel=\"a\"><title>Late film</title></programme>"
                          "<programme start=\"20240502120000 +0000\" stop=\"20240501100000 +0000\" "
                          "channel=\"a\"><title>Backwards</title></programme></tv>")
            << QByteArray("a [Alpha]\n  1714607700-1714608420 Late film / \n") << QString();
        // Backwards ends 25 hours before it starts. Moving the stop on by a day would still leave
        // it an hour early, so the programme is dropped and not repaired. An unreadable start
        // drops its programme too, while an unknown zone name such as EST is read as UTC: midnight
        // stays 1714521600. The second declaration of channel a adds its name to the first.
        QTest::newRow("window, backwards, unreadable start, repeated channel, undeclared id")
            << QByteArray("<tv><channel id=\"a\"><display-name>Alpha</display-name></channel>"
                          "<channel id=\"a\"><display-name>Alpha HD</display-name></channel>"
                          "<programme start=\"20240420000000 +0000\" stop=\"20240420010000 +0000\" "
                          "channel=\"a\"><title>Too old</title></programme>"
                          "<programme start=\"20240601000000 +0000\" stop=\"20240601010000 +0000\" "
                          "channel=\"a\"><title>Too far</title></programme>"
                          "<programme start=\"20240502010000 +0000\" stop=\"20240501000000 +0000\" "
                          "channel=\"a\"><title>Backwards</title></programme>"
                          "<programme start=\"tomorrow\" channel=\"a\"><title>?</title></programme>"
                          "<programme start=\"20240501000000 EST\" stop=\"20240501010000 EST\" "
                          "channel=\"a\"><title>Unknown zone</title></programme>"
                          "</tv>")
            << QByteArray("a [Alpha|Alpha HD]\n"
                          "  1714521600-1714525200 Unknown zone / \n")
            << QString();
        // The outermost element decides: a tv element inside the page does not make it a guide.
        // The message names the element found instead.
        QTest::newRow("html answer")
            << QByteArray("<!DOCTYPE html><html><body><tv>no</tv></body></html>") << QByteArray()
            << QString("The guide address answered something that is not a guide (it starts "
                       "with <html>)");
        // Expanded, a gives 10 characters, b 100 and c 1000; further levels would multiply by ten
        // again. The guide is refused for the declarations, before the channel that uses them is
        // kept, so the dump is empty.
        QTest::newRow("entity bomb")
            << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE tv [<!ENTITY a \"aaaaaaaaaa\">"
                          "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                          "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
                          "<tv><channel id=\"a\"><display-name>&c;</display-name></channel></tv>")
            << QByteArray()
            << QString("The guide declares entities of its own, which are not read");
        // An entity that names a file is refused with the same message as one with a text of its
        // own.
        QTest::newRow("external entity")
            << QByteArray("<!DOCTYPE tv [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                          "<tv><channel id=\"a\"><display-name>&x;</display-name></channel></tv>")
            << QByteArray()
            << QString("The guide declares entities of its own, which are not read");
        // Ids are compared after their references are resolved: x&amp;y and x&#38;y both become
        // x&y, so the two programmes land in one channel. No key has that id; the channel is kept
        // through its name Bee Two.
        QTest::newRow("escaped ampersand in ids")
            << QByteArray("<tv><channel id=\"x&amp;y\"><display-name>Bee Two</display-name>"
                          "</channel><programme start=\"20240501000000\" stop=\"20240501010000\" "
                          "channel=\"x&#38;y\"><title>Both &amp; kept</title></programme>"
                          "<programme start=\"20240501010000\" stop=\"20240501020000\" "
                          "channel=\"x&amp;y\"><title>Same channel</title></programme></tv>")
            << QByteArray("x&y [Bee Two]\n"
                          "  1714521600-1714525200 Both & kept / \n"
                          "  1714525200-1714528800 Same channel / \n")
            << QString();
        // Without a document type the undeclared nbsp is an error. The programme completed before
        // it stays, the one being read is dropped. Channel a is not declared in this guide, so its
        // list of names is empty.
        QTest::newRow("broken after a programme keeps it")
            << QByteArray("<tv><programme start=\"20240501000000\" stop=\"20240501010000\" "
                          "channel=\"a\"><title>Kept</title></programme>"
                          "<programme start=\"20240501010000\" channel=\"a\"><title>x &nbsp; y"
                          "</title></programme></tv>")
            << QByteArray("a []\n  1714521600-1714525200 Kept / \n")
            << QString("The guide is not well-formed XML at line 1: Entity 'nbsp' not declared.");
        // Input that stops inside a tag has its own message, apart from malformed XML, and keeps
        // the complete programme.
        QTest::newRow("cut short")
            << QByteArray("<tv><programme start=\"20240501000000\" stop=\"20240501010000\" "
                          "channel=\"a\"><title>Kept</title></programme><programme start=")
            << QByteArray("a []\n  1714521600-1714525200 Kept / \n")
            << QString("The guide ends early, at line 1");
        // No bytes at all count as a failure and not as a guide without channels.
        QTest::newRow("empty answer")
            << QByteArray() << QByteArray() << QString("The guide address gave an empty answer");
    }

    void readsGuides() {
        QFETCH(QByteArray, guide);
        QFETCH(QByteArray, expected);
        QFETCH(QString, error);
        // The outcome depends neither on compression nor on where the pieces end.
        for (const bool compressed : {false, true}) {
            // 0 feeds everything at once and 1 puts a break at each byte, inside tags, references
            // and two-byte letters; 7 breaks at uneven places. With both forms of the bytes a row
            // is read eight times.
            for (const int piece : {0, 1, 7, 4096}) {
                // Compressing nothing would still give a gzip header and trailer, so the empty
                // guide stays empty in both rounds.
                const QByteArray bytes = compressed && !guide.isEmpty() ? gzipped(guide) : guide;
                const ReadOutcome out = readGuide(bytes, piece, kMay1 - kDay, kMay1 + 2 * kDay);
                // Names the round in the failure message, since a row runs through all of them.
                const QByteArray context = QByteArray(compressed ? "gzip" : "plain") + " piece " +
                                           QByteArray::number(piece);
                QVERIFY2(out.dump == expected, context + ":\n" + out.dump);
                QVERIFY2(out.error == error, context + ": " + out.error.toUtf8());
            }
        }
    }

    // A document type or parameter entity naming another document never has it read: the
    // entity it declares stays unknown, or the guide is refused for declaring one.
    void neverReadsExternalDocuments() {
        // The definition file really exists and can be opened, so if it were read, LOADED would
        // appear in the channel name and the title.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString dtd = dir.filePath("guide.dtd");
        QFile file(dtd);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<!ENTITY x \"LOADED\">");
        file.close();
        const QByteArray url = QUrl::fromLocalFile(dtd).toEncoded();
        const QByteArray body = "<tv><channel id=\"a\"><display-name>A &x; B</display-name>"
                                "</channel><programme start=\"20240501000000\" stop=\""
                                "20240501010000\" channel=\"a\"><title>T &x;</title></programme>"
                                "</tv>";
        const ReadOutcome external = readGuide("<!DOCTYPE tv SYSTEM \"" + url + "\">" + body, 0,
                                               kMay1 - kDay, kMay1 + 2 * kDay);
        QCOMPARE(external.error, QString());
        // The reference leaves nothing behind: the blanks on both sides of it stay in the name as
        // A  B, while the title loses the blank at its end.
        QCOMPARE(external.dump, QByteArray("a [A  B]\n  1714521600-1714525200 T / \n"));
        // Here the outside file is pulled in through a parameter entity. Declaring one is enough
        // for the refusal, so nothing of the body is kept.
        const ReadOutcome parameter =
            readGuide("<!DOCTYPE tv [<!ENTITY % ext SYSTEM \"" + url + "\"> %ext;]>" + body, 0,
                      kMay1 - kDay, kMay1 + 2 * kDay);
        QCOMPARE(parameter.error,
                 QString("The guide declares entities of its own, which are not read"));
        QVERIFY(parameter.dump.isEmpty());
    }

    // Each element is made to raise one counter. The first programme starts and stops at 01:00 and
    // counts as backwards, so a length of zero is not allowed.
    void countsWhatItLeftOut() {
        const ReadOutcome out = readGuide(
            "<tv><channel id=\"a\"/><channel id=\"a\"/>"
            "<programme start=\"20240501010000\" stop=\"20240501010000\" channel=\"a\"/>"
            "<programme start=\"later\" channel=\"a\"/>"
            "<programme start=\"20240501000000 Mars\" stop=\"20240501010000\" channel=\"a\"/>"
            "<programme start=\"20240101000000\" stop=\"20240101010000\" channel=\"a\"/></tv>",
            0, kMay1 - kDay, kMay1 + 2 * kDay);
        QCOMPARE(out.error, QString());
        // Counts the programmes read, including those left out afterwards: of these four the one
        // with the zone Mars passes the checks on its times and is read as UTC.
        QCOMPARE(out.stats.programmes, 4);
        QCOMPARE(out.stats.backwards, 1);
        QCOMPARE(out.stats.badTime, 1);
        QCOMPARE(out.stats.unknownZone, 1);
        QCOMPARE(out.stats.outsideWindow, 1);
        QCOMPARE(out.stats.repeatedChannels, 1);
        // 1 May 01:00, the latest stop among the four programmes; the one from January does not
        // lower it.
        QCOMPARE(out.stats.newestStop, kMay1 + 3600);
    }

    void stopsAtItsBounds() {
        XmltvLimits limits;
        // 1 << 20 bytes is 1 MiB, the size the error message names. big is then built to at least
        // 1000 bytes beyond it.
        limits.maxBytes = 1 << 20;
        QByteArray big = "<tv>";
        while (big.size() < (1 << 20) + 1000)
            big += "<programme start=\"20240501000000\" stop=\"20240501010000\" channel=\"a\">"
                   "<title>T</title></programme>";
        big += "</tv>";
        // Compressed, the repeated programme shrinks to far less than 1 MiB, so getting the same
        // error shows that the limit counts unpacked bytes.
        for (const QByteArray &bytes : {big, gzipped(big)}) {
            const ReadOutcome out = readGuide(bytes, 4096, kMay1 - kDay, kMay1 + 2 * kDay, limits);
            QCOMPARE(out.error, QString("The guide is larger than 1 MiB"));
        }
        // Starts again from the defaults, so that the byte limit set above does not stop big
        // before the programme limit does.
        limits = XmltvLimits();
        limits.maxProgrammes = 3;
        QCOMPARE(readGuide(big, 0, kMay1 - kDay, kMay1 + 2 * kDay, limits).error,
                 QString("The guides have more than 3 programmes"));
        limits = XmltvLimits();
        limits.maxTitleBytes = 5;
        // The title is 6 bytes: a, b and two letters of 2 bytes. Cutting at 5 would split the
        // second one, so the cut goes back to a whole letter and leaves 4 bytes.
        const ReadOutcome cut = readGuide("<tv><programme start=\"20240501000000\" stop=\""
                                          "20240501010000\" channel=\"a\"><title>ab\xc3\xa9\xc3\xa9"
                                          "</title></programme></tv>",
                                          0, kMay1 - kDay, kMay1 + 2 * kDay, limits);
        QCOMPARE(cut.dump, QByteArray("a []\n  1714521600-1714525200 ab\xc3\xa9 / \n"));

        // A tag that never ends is not held in memory up to the size limit.
        QByteArray endless = "<tv><programme title=\"";
        // 16 MiB inside one attribute value that has no closing quote, fed in pieces of 64 KiB
        // under the default limits.
        endless += QByteArray(16 << 20, 'x');
        const ReadOutcome unended = readGuide(endless, 1 << 16, kMay1 - kDay, kMay1 + 2 * kDay);
        // Just the start of the message is compared; the detail after the line number is left
        // open.
        QVERIFY2(unended.error.startsWith("The guide is not well-formed XML at line 1"),
                 qPrintable(unended.error));

        const QByteArray whole = gzipped(big);
        // Half of the compressed bytes under the default limits: the error tells that the data
        // ends early, and the programmes unpacked until then are still in the dump.
        const ReadOutcome truncated =
            readGuide(whole.first(whole.size() / 2), 100, kMay1 - kDay, kMay1 + 2 * kDay);
        QCOMPARE(truncated.error, QString("The guide's compressed data ends early"));
        QVERIFY(!truncated.dump.isEmpty());
        QByteArray damaged = whole;
        // Changes two bytes behind the fixed ten-byte gzip header, so the damage is in what
        // follows it and the file is still recognized as gzip. Which error results is left open,
        // as long as there is one.
        damaged[20] = char(damaged[20] ^ 0x55);
        damaged[21] = char(damaged[21] ^ 0x55);
        QVERIFY(!readGuide(damaged, 0, kMay1 - kDay, kMay1 + 2 * kDay).error.isEmpty());
    }

    // Most rows write the same moment, kMay1, in different ways. An unusable zone still gives a
    // time, read as UTC, and sets the flag; an unusable date gives none and leaves the flag alone.
    void times_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("expected"); // -1: no time
        QTest::addColumn<bool>("unknownZone");
        QTest::newRow("utc offset") << "20240501000000 +0000" << kMay1 << false;
        QTest::newRow("no zone is utc") << "20240501000000" << kMay1 << false;
        QTest::newRow("east") << "20240501020000 +0200" << kMay1 << false;
        // 22:00 on 30 April, two hours west of UTC, is midnight UTC on 1 May.
        QTest::newRow("west with colon") << "20240430220000 -02:00" << kMay1 << false;
        QTest::newRow("no seconds") << "202405010030 +0030" << kMay1 << false;
        QTest::newRow("date only") << "20240501" << kMay1 << false;
        QTest::newRow("Z") << "20240501000000Z" << kMay1 << false;
        QTest::newRow("named zone") << "20240501000000 CET" << kMay1 << true;
        // 25 hours is no valid offset, so it is ignored like an unknown name instead of moving the
        // time.
        QTest::newRow("offset out of range") << "20240501000000 +2500" << kMay1 << true;
        // From 29 February to 1 May are 1 + 31 + 30 = 62 days, and 43200 seconds make it noon.
        QTest::newRow("leap day") << "20240229120000" << kMay1 - 62 * kDay + 43200 << false;
        QTest::newRow("bad month") << "20241301000000" << qint64(-1) << false;
        // Nine digits fit none of the accepted lengths of 8, 12 and 14, so the text is refused
        // instead of read in part.
        QTest::newRow("odd digits") << "202405010" << qint64(-1) << false;
        QTest::newRow("words") << "now" << qint64(-1) << false;
    }

    void times() {
        QFETCH(QString, text);
        QFETCH(qint64, expected);
        QFETCH(bool, unknownZone);
        // Starts as false, so a row expecting true shows that the parser set the flag.
        bool unknown = false;
        const std::optional<qint64> got = parseXmltvTime(text, &unknown);
        QCOMPARE(got.value_or(-1), expected);
        QCOMPARE(unknown, unknownZone);
    }

    void matchesById_thenTvgName_thenName() {
        GuideData guide;
        // channelOf() gives the channel's index in guide.channels, and the match maps a stream id
        // to such an index. The names are filled in by hand here, as no reader runs.
        const int news = guide.channelOf("news.uk");
        guide.channels[size_t(news)].names = {"Sky News"};
        const int sport = guide.channelOf("sport1");
        guide.channels[size_t(sport)].names = {"Sport One", "BBC News"};
        const int arabic = guide.channelOf("ar");
        guide.channels[size_t(arabic)].names = {QString::fromUtf8("الجزيرة")};
        const QList<GuideChannelKey> keys = {
            channelKey(0, "news.uk", "Sport One", "Sport One"), // the id wins over the names
            channelKey(1, "NEWS.UK", "", ""),                   // ids ignore case
            channelKey(2, "missing", "sport ONE", "x"),         // then the tvg-name
            channelKey(3, "", "", "sky  news"),                 // then the name
            channelKey(4, "", QString::fromUtf8("الجزيرة "), ""),
            channelKey(5, "", "", "Sport1"), // names find ids too
            channelKey(6, "x", "y", "z"),
        };
        const QHash<qint64, int> match = matchChannels(keys, guide);
        // Stream 0 goes to news although both its names say Sport One. Stream 3 matches despite
        // case and a double blank, stream 4 despite a blank at its end. Stream 6 matches nothing
        // and has no entry at all, so a caller has to look for the key and cannot rely on a
        // special index.
        const QHash<qint64, int> expected = {{0, news}, {1, news},   {2, sport},
                                             {3, news}, {4, arabic}, {5, sport}};
        QCOMPARE(match, expected);
    }

    // The rows share the start 1714593600, the end 1714597200 and the current time 1714599000, so
    // the duration is 3600 and the offset back from now 5400.
    void catchupUrls_data() {
        QTest::addColumn<QByteArray>("channel");
        QTest::addColumn<QString>("expected"); // empty: none

        // The programme runs 20:00 to 21:00 UTC on 1 May 2024; "now" is 21:30 that day.
        auto entry = [](const QByteArray &url, const QByteArray &extra) {
            // extra is placed right behind the archive member, so it has to begin with its own
            // comma.
            return "{\"direct_url\":\"" + url + "\",\"tv_archive\":\"1\"" + extra + "}";
        };
        QTest::newRow("default with utc and end")
            << entry("http://h/live/1.m3u8", ",\"catchup\":\"default\",\"catchup_source\":"
                                             "\"http://h/arc/1.m3u8?s={utc}&e={utcend}\"")
            << "http://h/arc/1.m3u8?s=1714593600&e=1714597200";
        // A number after the colon divides the value: 3600 seconds by 60 gives 60.
        QTest::newRow("default with start, end, duration, offset")
            << entry("http://h/1.ts",
                     ",\"catchup\":\"default\",\"catchup_source\":"
                     "\"http://a/{start}/{end}/{duration}/{offset}/{duration:60}\"")
            << "http://a/1714593600/1714597200/3600/5400/60";
        // The dollar form takes the same names, and timestamp is the current time and not the
        // start of the programme.
        QTest::newRow("default with dollar forms")
            << entry("http://h/1.ts", ",\"catchup\":\"default\",\"catchup_source\":"
                                      "\"http://a/x?from=${start}&to=${end}&now=${timestamp}\"")
            << "http://a/x?from=1714593600&to=1714597200&now=1714599000";
        // The date parts come from the start in UTC, here 20:00. An unknown placeholder stays in
        // the address as written.
        QTest::newRow("default with date parts")
            << entry("http://h/1.ts",
                     ",\"catchup\":\"default\",\"catchup_source\":"
                     "\"http://a/{Y}/{m}/{d}/{H}-{M}-{S}.ts?t={utc:YmdHMS}&x={unknown}\"")
            << "http://a/2024/05/01/20-00-00.ts?t=20240501200000&x={unknown}";
        // A source without a host of its own is added to the channel's address instead of
        // replacing it. lutc is the current time.
        QTest::newRow("default with a relative source appends")
            << entry("http://h/1.m3u8", ",\"catchup\":\"default\",\"catchup_source\":"
                                        "\"?utc={utc}&lutc={lutc}\"")
            << "http://h/1.m3u8?utc=1714593600&lutc=1714599000";
        // The address already has a query, so the question mark that opens the source turns into
        // an ampersand. The minus sign belongs to the source; offset itself is a positive 5400.
        QTest::newRow("append with a query already there")
            << entry("http://h/1.m3u8?token=t", ",\"catchup\":\"append\",\"catchup_source\":"
                                                "\"?offset=-${offset}&utcstart=${timestamp}\"")
            << "http://h/1.m3u8?token=t&offset=-5400&utcstart=1714599000";
        // A source that starts with a slash is put straight behind the address.
        QTest::newRow("append a path")
            << entry("http://h/ch", ",\"catchup\":\"append\",\"catchup_source\":"
                                    "\"/arc-{utc}-{duration}.ts\"")
            << "http://h/ch/arc-1714593600-3600.ts";
        // This mode needs no source: start and current time are added as utc and lutc.
        QTest::newRow("shift") << entry("http://h/1.m3u8", ",\"catchup\":\"shift\"")
                               << "http://h/1.m3u8?utc=1714593600&lutc=1714599000";
        QTest::newRow("timeshift with a query")
            << entry("http://h/1.m3u8?a=b", ",\"catchup\":\"timeshift\"")
            << "http://h/1.m3u8?a=b&utc=1714593600&lutc=1714599000";
        // With an archive but no mode named, the shift form is used.
        QTest::newRow("days alone mean shift")
            << entry("http://h/1.ts", ",\"tv_archive_duration\":\"3\"")
            << "http://h/1.ts?utc=1714593600&lutc=1714599000";
        // The last part of the path changes from index.m3u8 to index-start-duration.m3u8, and the
        // query with the token stays behind it.
        QTest::newRow("flussonic hls")
            << entry("http://f:8080/ch1/index.m3u8?token=x", ",\"catchup\":\"flussonic\"")
            << "http://f:8080/ch1/index-1714593600-3600.m3u8?token=x";
        QTest::newRow("flussonic mono") << entry("http://f/ch1/mono.m3u8", ",\"catchup\":\"fs\"")
                                        << "http://f/ch1/mono-1714593600-3600.m3u8";
        // For a transport stream the last part of the path is replaced by timeshift_abs and the
        // start; the duration is not part of the address.
        QTest::newRow("flussonic mpegts")
            << entry("http://f/ch1/mpegts?token=x", ",\"catchup\":\"flussonic\"")
            << "http://f/ch1/timeshift_abs-1714593600.ts?token=x";
        QTest::newRow("flussonic ts file")
            << entry("http://f/ch1/live.ts", ",\"catchup\":\"flussonic-ts\"")
            << "http://f/ch1/timeshift_abs-1714593600.ts";
        // The address has no path, so there is no last part to rewrite and no replay address
        // results.
        QTest::newRow("flussonic without a file")
            << entry("http://f", ",\"catchup\":\"fs\"") << QString();
        QTest::newRow("unknown mode")
            << entry("http://h/1.ts", ",\"catchup\":\"vod\"") << QString();
        // The mode alone is not enough: without tv_archive the channel has no replay.
        QTest::newRow("no archive")
            << QByteArray("{\"direct_url\":\"http://h/1.ts\",\"catchup\":\"shift\"}") << QString();
    }

    void catchupUrls() {
        QFETCH(QByteArray, channel);
        QFETCH(QString, expected);
        const qint64 start = kMay1 + 20 * 3600;
        // The last three arguments are start, end and current time. The row's JSON is dereferenced
        // without a check, so a new row has to hold a valid channel object.
        const std::optional<QString> url =
            m3uCatchupUrl(*ContentItem::fromJson(channel), start, start + 3600, start + 5400);
        QCOMPARE(url.value_or(QString()), expected);
    }

    void catchupKeepsToItsDays() {
        const ContentItem channel = *ContentItem::fromJson(
            "{\"direct_url\":\"http://h/1.ts\",\"tv_archive\":\"1\",\"catchup\":\"shift\","
            "\"tv_archive_duration\":\"2\"}");
        const qint64 now = kMay1;
        // Exactly two days back is still allowed, one second more in the next line is not. It is
        // the start that counts, as both programmes end at the same moment.
        QVERIFY(m3uCatchupUrl(channel, now - 2 * kDay, now - 2 * kDay + 60, now));
        QVERIFY(!m3uCatchupUrl(channel, now - 2 * kDay - 1, now - 2 * kDay + 60, now));
        QVERIFY(!m3uCatchupUrl(channel, now + 60, now + 120, now)); // not begun
        QVERIFY(!m3uCatchupUrl(channel, now - 60, now - 120, now)); // ends before it starts
        QVERIFY(m3uCatchupUrl(channel, now - 60, now + 60, now));   // on air: from its start
    }

    void playlistKeepsGuideAttributes() {
        M3UParser parser;
        // The two address attributes are joined and split at commas. The blank before b.xml goes,
        // its second mention is dropped, and so is the ftp address.
        parser.feed("#EXTM3U url-tvg=\"http://g/a.xml.gz, http://g/b.xml\" x-tvg-url=\"http://g/"
                    "b.xml,ftp://x/c.xml\" tvg-shift=\"+3\" catchup=\"append\" "
                    "catchup-source=\"?utc={utc}\"\n"
                    "#EXTINF:-1 tvg-id=\"pervy\" tvg-name=\"Pervy HD\" tvg-shift=\"-1.5\" "
                    "catchup=\"Flussonic\" catchup-days=\"5\",First\nhttp://h/1/index.m3u8\n"
                    "#EXTINF:-1 timeshift=\"2\",Second\nhttp://h/2.ts\n"
                    "#EXTINF:-1 catchup=\"disabled\",Third\nhttp://h/3.ts\n");
        parser.finish();
        QCOMPARE(parser.header().guideUrls, QStringList({"http://g/a.xml.gz", "http://g/b.xml"}));
        QCOMPARE(parser.header().shiftSeconds, 3 * 3600);
        // First keeps its own mode, in lower case, but takes the source from the header. Second
        // names no mode and inherits append, with timeshift as its number of days. Third switches
        // catch-up off and loses the archive members altogether. The header's shift of 3 hours is
        // not written into the entries, while First's own -1.5 is kept as text.
        QCOMPARE(jsonLines(parser.takeEntries()),
                 QByteArray("{\"name\":\"First\",\"stream_icon\":\"\",\"category_id\":\"Other\","
                            "\"epg_channel_id\":\"pervy\",\"tvg_name\":\"Pervy HD\",\"tvg_shift\":"
                            "\"-1.5\",\"tv_archive\":\"1\",\"catchup\":\"flussonic\","
                            "\"catchup_source\":\"?utc={utc}\",\"tv_archive_duration\":\"5\","
                            "\"direct_url\":\"http://h/1/index.m3u8\",\"stream_id\":0}\n"
                            "{\"name\":\"Second\",\"stream_icon\":\"\",\"category_id\":\"Other\","
                            "\"tv_archive\":\"1\",\"catchup\":\"append\",\"catchup_source\":"
                            "\"?utc={utc}\",\"tv_archive_duration\":\"2\",\"direct_url\":"
                            "\"http://h/2.ts\",\"stream_id\":1}\n"
                            "{\"name\":\"Third\",\"stream_icon\":\"\",\"category_id\":\"Other\","
                            "\"direct_url\":\"http://h/3.ts\",\"stream_id\":2}\n"));
        // The text is in hours: -1.5 * 3600 is -5400. 99 hours is out of range and counts as no
        // shift.
        QCOMPARE(shiftSecondsOf("-1.5"), -5400);
        QCOMPARE(shiftSecondsOf("99"), 0);
    }

    // Every real guide in the corpus reads to its end, except the one made broken on purpose
    // (an unclosed element), which stops with a message; guides and playlists that belong
    // together match.
    void corpusGuides() {
        // The folder is fixed when the test is built; without the guides in it the case is skipped
        // and does not fail.
        const QString root = QStringLiteral(ZELTO_CORPUS_DIR);
        if (!QDir(root + "/xmltv").exists())
            QSKIP("no corpus");
        const QSet<QString> broken = {"broken.xml"};
        QDirIterator files(root + "/xmltv", {"*.xml", "*.xml.gz"}, QDir::Files,
                           QDirIterator::Subdirectories);
        int read = 0;
        while (files.hasNext()) {
            const QString path = files.next();
            const QByteArray bytes = fileBytes(path);
            // Every channel the guide declares is wanted, over all time.
            QList<GuideChannelKey> keys;
            // Static, so the pattern is compiled once for all files. The number of keys so far
            // serves as stream id, which keeps the ids distinct.
            static const QRegularExpression ids("<channel id=\"([^\"]*)\"");
            for (auto it = ids.globalMatch(QString::fromUtf8(bytes)); it.hasNext();)
                keys.append(channelKey(keys.size(), it.next().captured(1), "", ""));
            const GuideWanted wanted(keys);
            GuideData data;
            XmltvReader reader(wanted, data, 0, std::numeric_limits<qint64>::max());
            reader.feed(bytes);
            const bool ok = reader.finish();
            const QString name = QFileInfo(path).fileName();
            // Checks both directions: a file on the list has to fail and a file not on it has to
            // succeed, so a broken guide that suddenly reads to its end is noticed too.
            QVERIFY2(ok != broken.contains(name),
                     qPrintable(path + ": " + reader.error().value_or(QString())));
            ++read;
        }
        // Guards against a corpus folder that exists but holds few or no guides, for which the
        // loop would pass without testing anything.
        QVERIFY(read >= 15);

        // A playlist and a guide below the corpus folder, and the channel id that both have to
        // contain.
        struct Pair {
            const char *playlist;
            const char *guide;
            const char *tvgId;
        };
        for (const Pair &pair :
             {Pair{"m3u/iptv-org_streams_2023-01/uk_samsung.m3u",
                   "xmltv/iptv-org-epg/magticom.ge.epg.xml", "CNNInternationalEurope.us"},
              Pair{"m3u/iptv-org_streams_2023-01/de.m3u", "xmltv/XMLTV-xmltv-tdata/test.xml",
                   "3sat.de"}}) {
            M3UParser parser;
            parser.feed(fileBytes(root + "/" + pair.playlist));
            parser.finish();
            // Goes the way of the source: the keys come from the parsed live channels, the reader
            // keeps what they ask for, and rematch() then links the two.
            const QList<GuideChannelKey> keys = guideKeysOf(parser.takeSections().live, 0);
            const GuideWanted wanted(keys);
            auto data = std::make_shared<GuideData>();
            XmltvReader reader(wanted, *data, 0, std::numeric_limits<qint64>::max());
            reader.feed(fileBytes(root + "/" + pair.guide));
            QVERIFY(reader.finish());
            // Done before rematch() and before the entries are made, as in readGuide().
            data->finish();
            M3UGuide guide;
            guide.data = data;
            guide.keys = keys;
            guide.rematch();
            // Starts at -1 to tell a missing channel from stream 0. If several entries share the
            // id, the last one is taken.
            qint64 matched = -1;
            for (const GuideChannelKey &key : keys)
                if (key.tvgId == QLatin1String(pair.tvgId))
                    matched = key.streamId;
            QVERIFY2(matched >= 0, pair.tvgId);
            QVERIFY2(guide.match.contains(matched), pair.tvgId);
            QCOMPARE(data->channels[size_t(guide.match.value(matched))].id,
                     QString::fromLatin1(pair.tvgId));
            // The first guide lists a day of programmes; the second one programme without an
            // end, which has nothing to end it and is left out.
            const QList<GuideEntry> entries = guideEntriesOf(guide, matched, 0);
            // True for 3sat.de and false for the other pair, so this one line checks that the
            // first has no entries and that the second has some.
            QCOMPARE(entries.isEmpty(), pair.tvgId == QByteArrayView("3sat.de"));
            if (!entries.isEmpty())
                QCOMPARE(entries.first().text(u"channel_id"), QString::fromLatin1(pair.tvgId));
        }
    }

    // Writes a small guide, reads it back and compares, then damages the file in several ways. A
    // file that is too short or too long is refused as a whole, so a half-written cache is not
    // taken for a guide.
    void cacheFileRoundTripsAndRejectsDamage() {
        QTemporaryDir dir;
        M3UGuide guide;
        auto data = std::make_shared<GuideData>();
        const int c = data->channelOf("a");
        data->channels[size_t(c)].names = {"Alpha"};
        // Times are stored as 32-bit seconds, and add() puts the text into the pool of this same
        // data, so the programme is meaningful just together with it.
        data->channels[size_t(c)].programmes.push_back(GuideProgramme{
            quint32(kMay1), quint32(kMay1 + 60), data->text.add("T"), data->text.add("D\xc3\xa9")});
        guide.data = data;
        guide.addresses = {"http://g/a.xml"};
        // Stream 4 has no ids and finds the channel by its name, written in another case. The
        // number differs from the channel's index 0, so mixing up the two would show.
        guide.keys = {channelKey(4, "", "", "alpha")};
        guide.fetchedMs = 123;
        guide.rematch();
        const QString path = guideCacheFile(dir.path(), "p1");
        QVERIFY(writeGuideCache(path, guide));
        // In Qt's permission flags the mask 0x0077 covers the group and all other users, so the
        // file must give neither of them a right.
        QCOMPARE(QFileInfo(path).permissions() & 0x0077, QFileDevice::Permissions());
        const std::optional<M3UGuide> back = readGuideCache(path);
        QVERIFY(back);
        QCOMPARE(back->addresses, guide.addresses);
        QCOMPARE(back->keys, guide.keys);
        QCOMPARE(back->fetchedMs, 123);
        // The entries are made from the copy as read, without another rematch(), so the match must
        // be usable straight after reading. Both sides get the same time, as the entries can
        // depend on it.
        QCOMPARE(guideEntriesOf(*back, 4, kMay1).first().toJson(),
                 guideEntriesOf(guide, 4, kMay1).first().toJson());
        const QByteArray whole = fileBytes(path);
        // Cuts to nothing, to 7 bytes, to half and to one byte less than the whole. whole stays in
        // memory, so each round starts from the undamaged bytes.
        for (const qsizetype cut :
             {qsizetype(0), qsizetype(7), whole.size() / 2, whole.size() - 1}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(whole.first(cut));
            // Closed before the file is read again, so that the buffered bytes have reached it.
            file.close();
            QVERIFY(!readGuideCache(path));
        }
        // One byte too many is refused as well: the content has to end exactly where the file
        // does.
        QByteArray longer = whole + "x";
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(longer);
        file.close();
        QVERIFY(!readGuideCache(path));
    }

    // A playlist whose header names two guides, one of them gzip-compressed: its channels get
    // their programmes as guide entries, kept on disk for the next start.
    void playlistGetsItsGuide() {
        QTemporaryDir dir;
        HttpServer server;
        QVERIFY(server.listen(0));
        // Rounded down to the full hour, so a one-hour programme that starts there is on air now.
        const qint64 hour = QDateTime::currentSecsSinceEpoch() / 3600 * 3600;
        auto at = [](qint64 secs) {
            return QDateTime::fromSecsSinceEpoch(secs, QTimeZone::utc())
                       .toString("yyyyMMddHHmmss")
                       .toUtf8() +
                   " +0000";
        };
        auto programme = [&](const QByteArray &channel, qint64 start, const QByteArray &title) {
            // Each programme lasts an hour, and its description is made from its title.
            return "<programme start=\"" + at(start) + "\" stop=\"" + at(start + 3600) +
                   "\" channel=\"" + channel + "\"><title>" + title + "</title><desc>About " +
                   title + "</desc></programme>";
        };
        const QByteArray guideA = "<tv><channel id=\"one.tv\"><display-name>One</display-name>"
                                  "</channel>" +
                                  programme("one.tv", hour - 7200, "Earlier") +
                                  programme("one.tv", hour, "Now") + "</tv>";
        // Byte 0xe9 is é in the declared ISO-8859-1 but not valid UTF-8 in this place, so the text
        // comes out right just when the declaration is followed.
        const QByteArray guideB = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><tv>"
                                  "<channel id=\"x2\"><display-name>Two \xe9t\xe9</display-name>"
                                  "</channel>" +
                                  programme("x2", hour, "Deux \xe9t\xe9") + "</tv>";
        server.route("/a.xml.gz", [&](const Request &) {
            return Response::text(gzipped(guideA)).setHeader("Content-Type", "application/gzip");
        });
        server.route("/b", [&](const Request &) { return Response::text(guideB); });
        const QByteArray base = server.url("/").toString().toUtf8();
        // The header moves all programmes by one hour unless a channel has a shift of its own, as
        // the second one has with 0. That channel has no tvg-id and is written in UTF-8, so it
        // must match by name across two encodings. The third fits no guide channel.
        const QByteArray playlist =
            "#EXTM3U x-tvg-url=\"" + base + "a.xml.gz," + base +
            "b\" tvg-shift=\"1\"\n"
            "#EXTINF:-1 tvg-id=\"one.tv\" catchup=\"shift\" catchup-days=\"1\",One\n"
            "http://s/1.m3u8\n"
            "#EXTINF:-1 tvg-shift=\"0\",two \xc3\xa9t\xc3\xa9\nhttp://s/2.m3u8\n"
            "#EXTINF:-1,Nobody\nhttp://s/3.m3u8\n";
        server.route("/list.m3u", [&](const Request &) { return Response::text(playlist); });

        auto source = std::make_shared<M3USource>(server.url("/list.m3u").toString());
        // The folder and the profile name decide which cache file is used, so they are set before
        // anything is asked of the source.
        source->setCacheScope(dir.path(), "p1");
        // Nothing is stored yet and the playlist has not been read, so no guide address is known;
        // liveStreams() below reads the header that changes this.
        QVERIFY(!source->hasEpg());
        const QList<ContentItem> live =
            test::awaitOr(source->liveStreams(), 30s, "the live channel list");
        QVERIFY(source->hasEpg());
        const QList<GuideEntry> one = test::awaitOr(source->epg("0"), 30s, "the guide");
        QCOMPARE(one.size(), 2);
        // The playlist's shift of one hour moves every programme of the channel.
        const qint64 start = hour - 7200 + 3600;
        // The readable times are local, while the timestamps stay in UTC seconds, so the expected
        // text is built without a zone.
        const QString local = QDateTime::fromSecsSinceEpoch(start).toString("yyyy-MM-dd HH:mm:ss");
        const QString end =
            QDateTime::fromSecsSinceEpoch(start + 3600).toString("yyyy-MM-dd HH:mm:ss");
        const QByteArray expected = "{\"id\":\"" + QByteArray::number(start) +
                                    "\",\"epg_id\":\"0\",\"title\":\"Earlier\","
                                    "\"start\":\"" +
                                    local.toUtf8() + "\",\"end\":\"" + end.toUtf8() +
                                    "\",\"description\":\"About "
                                    "Earlier\",\"channel_id\":\"one.tv\",\"start_timestamp\":\"" +
                                    QByteArray::number(start) + "\",\"stop_timestamp\":\"" +
                                    QByteArray::number(start + 3600) +
                                    "\",\"now_playing\":0,\"has_archive\":1}";
        // The start serves as the entry's id. has_archive is 1 because the programme is over and
        // lies within the channel's one day of catch-up.
        QCOMPARE(one.first().toJson(), expected);
        QCOMPARE(one.last().text(u"title"), "Now");
        QCOMPARE(one.last().text(u"now_playing"), "0"); // shifted an hour into the future
        // Just the part before the first ampersand is compared, since lutc behind it holds the
        // current time. The start sent to the server is the shifted one.
        const std::optional<QString> replay = source->catchupUrl(live[0], one.first());
        QCOMPARE(replay.value_or(QString()).section('&', 0, 0),
                 "http://s/1.m3u8?utc=" + QString::number(start));
        // The second channel names no catch-up mode, so it has no replay address even for an entry
        // that has an archive.
        QVERIFY(!source->catchupUrl(live[1], one.first()));

        // Matched by name, the guide's own encoding read, its own shift of zero kept.
        const QList<GuideEntry> two = test::awaitOr(source->epg("1"), 30s, "the guide");
        QCOMPARE(two.size(), 1);
        QCOMPARE(two.first().text(u"title"), QString::fromUtf8("Deux \xc3\xa9t\xc3\xa9"));
        QCOMPARE(two.first().text(u"start_timestamp"), QString::number(hour));
        QCOMPARE(two.first().text(u"now_playing"), "1");
        QCOMPARE(two.first().text(u"has_archive"), "0");
        QVERIFY(test::awaitOr(source->epg("2"), 30s, "the guide").isEmpty());
        // Text that is not a stream number gives an empty list, the same as a channel without a
        // match.
        QVERIFY(test::awaitOr(source->epg("junk"), 30s, "the guide").isEmpty());

        // Kept on disk, closed to others, and read at the next start without a download.
        const QString file = guideCacheFile(dir.path(), "p1");
        QCOMPARE(QFileInfo(file).permissions() & 0x0077, QFileDevice::Permissions());
        // The count is taken before the second source exists and must not grow, so neither the
        // playlist nor a guide is downloaded for it.
        const auto requests = server.requests().size();
        auto next = std::make_shared<M3USource>(server.url("/list.m3u").toString());
        next->setCacheScope(dir.path(), "p1");
        // True at once, before any channel list is asked for: the stored guide is enough.
        QVERIFY(next->hasEpg());
        QCOMPARE(test::awaitOr(next->epg("0"), 30s, "the guide").first().toJson(), expected);
        QCOMPARE(server.requests().size(), requests);

        // Removing the profile removes its guide; another profile's stays.
        QFile::copy(file, guideCacheFile(dir.path(), "p2"));
        Library::removeCacheFiles(dir.path(), "p1");
        QVERIFY(!QFile::exists(file));
        QVERIFY(QFile::exists(guideCacheFile(dir.path(), "p2")));
    }

    // A stored guide 13 hours old serves at once and is fetched again behind it.
    void oldGuideIsRefreshedInTheBackground() {
        QTemporaryDir dir;
        HttpServer server;
        QVERIFY(server.listen(0));
        const qint64 hour = QDateTime::currentSecsSinceEpoch() / 3600 * 3600;
        // The programme lasts two hours from the current full hour in both the stored and the
        // served guide, so the title is what tells them apart.
        const QByteArray start = QDateTime::fromSecsSinceEpoch(hour, QTimeZone::utc())
                                     .toString("yyyyMMddHHmmss")
                                     .toUtf8();
        const QByteArray stop = QDateTime::fromSecsSinceEpoch(hour + 7200, QTimeZone::utc())
                                    .toString("yyyyMMddHHmmss")
                                    .toUtf8();
        server.route("/g.xml", [&](const Request &) {
            return Response::text("<tv><programme start=\"" + start + "\" stop=\"" + stop +
                                  "\" channel=\"a\"><title>Fresh</title></programme></tv>");
        });
        // Built by hand to stand for the file an earlier run left behind. It holds the address and
        // the keys as well, which is all a refresh needs.
        M3UGuide old;
        auto data = std::make_shared<GuideData>();
        data->channels.push_back(GuideChannel{"a", {}, {}});
        // index maps the guide's id to the position in channels, so it has to agree with the entry
        // appended in the line before.
        data->index.insert("a", 0);
        data->channels[0].programmes.push_back(
            GuideProgramme{quint32(hour), quint32(hour + 7200), data->text.add("Stale"), 0});
        old.data = data;
        old.addresses = {server.url("/g.xml").toString()};
        old.keys = {channelKey(0, "a", "", "A")};
        // 13 hours in milliseconds, the unit of fetchedMs, unlike the seconds used for programme
        // times.
        old.fetchedMs = QDateTime::currentMSecsSinceEpoch() - 13 * 3600 * 1000;
        QVERIFY(writeGuideCache(guideCacheFile(dir.path(), "p"), old));

        // This address has no route on the server, and the case works without the playlist because
        // the stored guide supplies the keys.
        auto source = std::make_shared<M3USource>(server.url("/unused.m3u").toString());
        source->setCacheScope(dir.path(), "p");
        // The first answer has to be the old programme, which shows that the caller does not wait
        // for the download.
        QCOMPARE(test::awaitOr(source->epg("0"), 30s, "the guide").first().text(u"title"), "Stale");
        // Asks again until the new guide is in place, for at most ten seconds. The repeated calls
        // must not start more downloads, as the single request counted next shows.
        QTRY_COMPARE_WITH_TIMEOUT(
            test::awaitOr(source->epg("0"), 30s, "the guide").first().text(u"title"),
            QString("Fresh"), 10000);
        QCOMPARE(server.requests().size(), 1);
        const std::optional<M3UGuide> stored = readGuideCache(guideCacheFile(dir.path(), "p"));
        // The cache file was written again with a later time, so the next start finds the guide
        // fresh.
        QVERIFY(stored && stored->fetchedMs > old.fetchedMs);
    }

    // Guides that cannot be read leave a message and a playlist that works without them.
    void badGuidesLeaveThePlaylistWorking_data() {
        // The status is separate from the body because a body that reads well can come with an
        // error status, as in the 404 row.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("html") << QByteArray("<!doctype html><html><p>login</p></html>") << 200
                              << "Guide: The guide address answered something that is not a "
                                 "guide (it starts with <html>)";
        // The compressed form is cut to 40 bytes, so the gzip start is intact and the end is
        // missing.
        QTest::newRow("truncated gzip") << gzipped(QByteArray(5000, ' ') + "<tv>").first(40) << 200
                                        << "Guide: The guide's compressed data ends early";
        QTest::newRow("bomb")
            << QByteArray("<!DOCTYPE tv [<!ENTITY a \"aa\"><!ENTITY b \"&a;&a;\">]><tv>&b;</tv>")
            << 200 << "Guide: The guide declares entities of its own, which are not read";
        QTest::newRow("error status")
            << QByteArray("<tv/>") << 404
            << "Guide: The address was not found on the server (404): check the address";
        // This guide is well formed, but its latest stop is long past. The message gives that
        // stop, so a user can see how old the guide is.
        QTest::newRow("days old")
            << QByteArray("<tv><programme start=\"20200101000000\" stop=\"20200101010000\" "
                          "channel=\"a\"/></tv>")
            << 200 << "Guide: The guide ends on 2020-01-01 01:00 UTC: it is out of date";
    }

    void badGuidesLeaveThePlaylistWorking() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, message);
        HttpServer server;
        QVERIFY(server.listen(0));
        server.route("/g", [&](const Request &) { return Response::text(body, status); });
        // The playlist is sound in each row and names the bad guide in its header, so what goes
        // wrong comes from the guide alone.
        const QByteArray playlist = "#EXTM3U url-tvg=\"" + server.url("/g").toString().toUtf8() +
                                    "\"\n#EXTINF:-1 tvg-id=\"a\",A\nhttp://s/1.ts\n";
        server.route("/list.m3u", [&](const Request &) { return Response::text(playlist); });
        auto source = std::make_shared<M3USource>(server.url("/list.m3u").toString());
        // The channel list arrives with its one channel although the guide is bad.
        QCOMPARE(test::awaitOr(source->liveStreams(), 30s, "the live channel list").size(), 1);
        QVERIFY(test::awaitOr(source->epg("0"), 30s, "the guide").isEmpty());
        // Read after epg() has been awaited, since the messages come from the attempt to load the
        // guide.
        QVERIFY2(source->guideMessages().contains(message),
                 qPrintable(source->guideMessages().join('\n')));
        // A guide that failed is not fetched again for every channel.
        const auto requests = server.requests().size();
        QVERIFY(test::awaitOr(source->epg("0"), 30s, "the guide").isEmpty());
        QCOMPARE(server.requests().size(), requests);
        QCOMPARE(test::awaitOr(source->liveCategories(), 30s, "the live categories").size(), 1);
    }

    void hugeGuideStopsAtTheLimit() {
        XmltvLimits limits;
        limits.maxBytes = 1 << 20;
        // fetchGuides() takes no limits as an argument, so the lower one is set for the whole
        // process.
        XmltvLimits::set(limits);
        HttpServer server;
        QVERIFY(server.listen(0));
        QByteArray huge = "<tv>";
        // The shift binds tighter than the comparison, so this runs until 3 MiB, three times the
        // limit. The number in the id makes each channel different.
        for (int i = 0; huge.size() < 3 << 20; ++i)
            huge += "<channel id=\"z" + QByteArray::number(i) +
                    "\"><display-name>Zzzzzzzzzzzzzzzzzzzzzzz</display-name></channel>";
        huge += "</tv>";
        // Sent compressed, so the limit has to act while the guide is being unpacked.
        server.route("/g.gz", [&](const Request &) { return Response::text(gzipped(huge)); });
        // Fetched on a worker, as the source does, while this thread's server answers.
        const QString address = server.url("/g.gz").toString();
        // The lambda copies the address, since it runs on another thread.
        QFuture<GuideFetch> running = QtConcurrent::run([address] {
            return fetchGuides({address}, {channelKey(0, "a", "", "")},
                               QDateTime::currentSecsSinceEpoch(), {});
        });
        // The future is passed as a parameter, which the coroutine keeps in its own frame; a
        // captured one would live in the lambda object, which is a temporary.
        const GuideFetch fetched = test::awaitOr(
            [](QFuture<GuideFetch> f) -> QCoro::Task<GuideFetch> { co_return co_await f; }(running),
            30s, "the guide download");
        // A guide stopped by the limit gives no data at all, just the message.
        QVERIFY(!fetched.data);
        QCOMPARE(fetched.messages, QStringList{"Guide: The guide is larger than 1 MiB"});
    }
};

// Starts the cases with an event loop but without a display. The moc output is included below
// because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(XmltvTest)
#include "xmltv_test.moc"
