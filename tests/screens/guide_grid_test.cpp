/*
 * Tests the guide grid in two layers: the plain functions that place programmes on the time axis,
 * tell airing from replayable and label the hours, then a whole GuideGridScreen on a loopback
 * panel with a manual clock. A screen test registers the panel's guide answer first, opens the
 * grid, waits for loading to end, then scrolls, taps or moves the focus and reads boxes, offsets
 * or the navigator's log. Along the axis one hour is 260 units, guide times are in seconds and the
 * clock is set in milliseconds. Clock, time zone and store are set anew by init(), since tests
 * change them.
 */
#include "guide_fixture.h"
#include "screens/guide_grid_screen.h"
#include "screens/guide_time.h"
#include "screens/player_screen.h"
#include "services/guide_queue.h"
#include "services/library.h"
#include "services/provider_limits.h"
#include "services/store.h"
#include "services/xtream.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <ctime>
#include <memory>

using namespace zelto;
using test::at;
using test::useZone;

namespace {

// Takes well-formed JSON only, as the parse result is dereferenced directly. The fields inside may
// be missing or malformed, which is what several placement rows rely on.
GuideEntry entry(const QByteArray &json) {
    return GuideEntry(*Record::fromJson(json));
}

// A panel guide listing: each programme as (title, begin, end, has_archive), times in seconds.
struct Programme {
    QString title;
    qint64 begin;
    qint64 end;
    // A JSON value and not a bool, so that a test can send the flag exactly as text "1" or as a
    // number.
    QJsonValue archive;
};

// Gives the panel's answer in its wire form: titles in Base64 over UTF-8 and both timestamps as
// text. The programmes keep the order they are given in, so a test can refer to them by index.
QByteArray listing(const QList<Programme> &programmes) {
    QJsonArray out;
    for (const Programme &p : programmes) {
        // Converted to the process's local zone for the "start" text, so useZone() must have run
        // before.
        const QDateTime begin = QDateTime::fromSecsSinceEpoch(p.begin);
        out.append(QJsonObject{{"title", QString::fromLatin1(p.title.toUtf8().toBase64())},
                               {"description", ""},
                               {"start", begin.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
                               {"start_timestamp", QString::number(p.begin)},
                               {"stop_timestamp", QString::number(p.end)},
                               {"has_archive", p.archive}});
    }
    return QJsonDocument(QJsonObject{{"epg_listings", out}}).toJson(QJsonDocument::Compact);
}

} // namespace

class GuideGridTest : public QObject, private test::GuideFixture {
    Q_OBJECT
    std::shared_ptr<Library> m_library;
    // The library and the locks in the store are both keyed by this id, so a lock set under it
    // applies to the grid opened here.
    const QString m_pid = QStringLiteral("p1");

    // Callers check `loading()` themselves when it matters.
    GuideGridScreen *openGrid() {
        // The grid keeps using the navigator and the clock through raw pointers, and both belong
        // to the fixture.
        auto *grid = new GuideGridScreen(m_source, m_library, m_pid, m_nav.get(), &m_clock);
        m_nav->push(grid, GuideGridScreen::view());
        (void)QTest::qWaitFor([grid] { return !grid->loading(); }, 15000);
        return grid;
    }

    // Reads the channels in row order after the lock, category and search filters, so a comparison
    // checks the order as well as the selection.
    static QStringList names(GuideGridScreen *grid) {
        QStringList out;
        for (int row = 0; row < grid->channels()->count(); ++row)
            out.append(grid->channels()->channel(row).text(key::name));
        return out;
    }

    PlayerScreen *lastPlayer() const { return lastOpened<PlayerScreen>(); }

private Q_SLOTS:
    // Qt Test calls a test's data function before init(), so the zone is also set once up front.
    void initTestCase() { useZone("Europe/Berlin"); }

    void init() {
        // axisAndLabels() moves the process to other zones, so each test is brought back to
        // Berlin.
        useZone("Europe/Berlin");
        // At 14:35 the axis starts at 13:00 and the current hour lies one hour, or 260 units,
        // along it. Many expected values below build on this.
        startGuides(at("Europe/Berlin", 2024, 5, 1, 14, 35));
        // Eight channels over four categories give two channels in each.
        m_panel->liveCount = 8;
        m_library = std::make_shared<Library>(m_source, m_pid, m_dir->path());
    }

    void cleanup() {
        // The navigator goes before the library, and pending writes are awaited before the library
        // is released, because its files lie in the folder that the next init() replaces.
        m_nav.reset();
        QCoro::waitFor(m_library->saved());
        m_library.reset();
        // A static setting that outlives the test, so it is set for the next one here.
        ProviderLimits::setRequest(std::chrono::seconds(90));
    }

    // Box placement on an axis that starts at a fixed instant.
    void placement_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("drawn");
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("width");
        // 2024-05-01 13:00 in Berlin.
        const qint64 s = 1714561200;
        // Writes both times as JSON strings; the rows that need numbers or missing fields build
        // their own text.
        auto text = [](qint64 begin, qint64 end) {
            return "{\"title\":\"P\",\"start_timestamp\":\"" + QByteArray::number(begin) +
                   "\",\"stop_timestamp\":\"" + QByteArray::number(end) + "\"}";
        };
        // One hour after the start gives left 260, and the half hour from 3600 to 5400 gives width
        // 130.
        QTest::newRow("inside, as text") << text(s + 3600, s + 5400) << true << 260.0 << 130.0;
        QTest::newRow("inside, as numbers")
            << ("{\"start_timestamp\":" + QByteArray::number(s + 1800) +
                ",\"stop_timestamp\":" + QByteArray::number(s + 3600) + "}")
            << true << 130.0 << 130.0;
        // The box is not cut at the axis start: it keeps its full hour of 260 and begins at -130.
        QTest::newRow("began before the axis, ends after its start")
            << text(s - 1800, s + 1800) << true << -130.0 << 260.0;
        QTest::newRow("ended before the axis") << text(s - 3600, s - 60) << false << 0.0 << 0.0;
        // A programme that only touches the axis start still gets a box, at left -260, while the
        // row above ended a minute too early and gets none.
        QTest::newRow("ends at the axis start") << text(s - 3600, s) << true << -260.0 << 260.0;
        // The far end is inclusive too: 24 hours give left 6240, and a minute later, in the next
        // row, there is no box.
        QTest::newRow("begins at the axis end")
            << text(s + 24 * 3600, s + 25 * 3600) << true << 6240.0 << 260.0;
        QTest::newRow("begins after the axis end")
            << text(s + 24 * 3600 + 60, s + 25 * 3600) << false << 0.0 << 0.0;
        // Runs from 23:30 to 00:30. Places come from seconds since the axis start, so the date
        // change has no effect: 10.5 hours give 2730.
        QTest::newRow("across midnight")
            << text(s + 10 * 3600 + 1800, s + 11 * 3600 + 1800) << true << 2730.0 << 260.0;
        // A programme must end after it begins; reversed and empty spans are dropped and never
        // drawn with zero or negative width.
        QTest::newRow("begin after end") << text(s + 7200, s + 3600) << false << 0.0 << 0.0;
        QTest::newRow("begin equals end") << text(s + 3600, s + 3600) << false << 0.0 << 0.0;
        QTest::newRow("stop missing")
            << ("{\"start_timestamp\":\"" + QByteArray::number(s) + "\"}") << false << 0.0 << 0.0;
        QTest::newRow("start missing")
            << ("{\"stop_timestamp\":\"" + QByteArray::number(s + 60) + "\"}") << false << 0.0
            << 0.0;
        QTest::newRow("start not a number")
            << ("{\"start_timestamp\":\"soon\",\"stop_timestamp\":\"" + QByteArray::number(s + 60) +
                "\"}")
            << false << 0.0 << 0.0;
        // A fraction makes the time unusable; it is not cut down to whole seconds, which would
        // have given a box 60 seconds long.
        QTest::newRow("fractional start")
            << ("{\"start_timestamp\":\"" + QByteArray::number(s) +
                ".5\",\"stop_timestamp\":" + QByteArray::number(s + 60) + "}")
            << false << 0.0 << 0.0;
        QTest::newRow("null times")
            << QByteArray("{\"start_timestamp\":null,\"stop_timestamp\":null}") << false << 0.0
            << 0.0;
    }

    void placement() {
        QFETCH(QByteArray, json);
        QFETCH(bool, drawn);
        QFETCH(double, left);
        QFETCH(double, width);
        const QList<GuideBox> boxes = guide::placeBoxes({entry(json)}, 1714561200);
        QCOMPARE(!boxes.isEmpty(), drawn);
        // Rows without a box carry 0.0 only to fill the columns, so their left and width are not
        // compared.
        if (drawn) {
            QCOMPARE(boxes[0].left, left);
            QCOMPARE(boxes[0].width, width);
            QCOMPARE(boxes[0].entry, 0);
        }
    }

    // Overlapping and out-of-order programmes keep their own places and the guide's order.
    void placementKeepsTheGuidesOrder() {
        const qint64 s = 1714561200;
        const QList<GuideEntry> entries{
            entry("{\"title\":\"B\",\"start_timestamp\":" + QByteArray::number(s + 7200) +
                  ",\"stop_timestamp\":" + QByteArray::number(s + 10800) + "}"),
            entry("{\"title\":\"bad\"}"),
            entry("{\"title\":\"A\",\"start_timestamp\":" + QByteArray::number(s) +
                  ",\"stop_timestamp\":" + QByteArray::number(s + 9000) + "}")};
        const QList<GuideBox> boxes = guide::placeBoxes(entries, s);
        // The entry without times gets no box, yet it still counts in the numbering: A is the
        // second box but keeps entry 2, its index in the guide's list. Taps and focus use that
        // index, so it must not shift when entries are skipped.
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[0].title, QString("B"));
        QCOMPARE(boxes[0].entry, 0);
        QCOMPARE(boxes[1].title, QString("A"));
        QCOMPARE(boxes[1].entry, 2);
        // 9000 seconds are 2.5 hours, so 650 units, even though A overlaps B from 7200 on.
        QCOMPARE(boxes[1].width, 650.0);
    }

    void airingAndCatchup_data() {
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<bool>("airing");
        QTest::addColumn<bool>("catchup");
        // The programme runs from 1000 to 2000.
        QTest::newRow("before it") << QByteArray("\"1\"") << qint64(999) << false << false;
        // The start belongs to the programme and the end does not: 1000 and 1999 are airing, 2000
        // is not. Catch-up begins at 2000, so there is no gap and no moment with both.
        QTest::newRow("at its start") << QByteArray("\"1\"") << qint64(1000) << true << false;
        QTest::newRow("just before its end") << QByteArray("1") << qint64(1999) << true << false;
        QTest::newRow("at its end, archive \"1\"")
            << QByteArray("\"1\"") << qint64(2000) << false << true;
        QTest::newRow("after it, archive 1") << QByteArray("1") << qint64(5000) << false << true;
        QTest::newRow("after it, archive \"0\"")
            << QByteArray("\"0\"") << qint64(5000) << false << false;
        QTest::newRow("after it, archive 0") << QByteArray("0") << qint64(5000) << false << false;
        // The archive flag has to be 1, as text or number; true is not taken for it.
        QTest::newRow("after it, archive true")
            << QByteArray("true") << qint64(5000) << false << false;
        QTest::newRow("after it, archive null")
            << QByteArray("null") << qint64(5000) << false << false;
        // An archive flag alone is not enough, the programme must also have ended.
        QTest::newRow("future, archive \"1\"")
            << QByteArray("\"1\"") << qint64(10) << false << false;
    }

    void airingAndCatchup() {
        QFETCH(QByteArray, archive);
        QFETCH(qint64, now);
        QFETCH(bool, airing);
        QFETCH(bool, catchup);
        // The archive column goes into the JSON unchanged, which is why its text values carry
        // their own quotes. Start is text and stop a number, so both forms are read in one entry.
        const GuideTimes times = GuideTimes::of(entry(
            "{\"start_timestamp\":\"1000\",\"stop_timestamp\":2000,\"has_archive\":" + archive +
            "}"));
        QCOMPARE(times.airing(now), airing);
        QCOMPARE(times.catchup(now), catchup);
    }

    // The axis begins an hour before the current local hour; its labels are the local hours of
    // its real hours, so a change of clocks shows in them.
    void axisAndLabels_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<QStringList>("first");
        // The label of the 24th hour, index 23, which shows whether a change of clocks is carried
        // through the whole axis.
        QTest::addColumn<QString>("last");
        QTest::newRow("an ordinary afternoon")
            << QByteArray("Europe/Berlin") << at("Europe/Berlin", 2024, 5, 1, 14, 35)
            << QStringList{"13:00", "14:00", "15:00"} << "12:00";
        // At 00:10 the axis reaches back into the previous day, to 23:00, and its last hour is
        // 22:00.
        QTest::newRow("just after midnight")
            << QByteArray("Europe/Berlin") << at("Europe/Berlin", 2024, 5, 1, 0, 10)
            << QStringList{"23:00", "00:00", "01:00"} << "22:00";
        // 03:30 is half an hour after the jump from 02:00 to 03:00. One real hour before 03:00 is
        // therefore 01:00, the label 02:00 never appears, and 23 real hours on it is 01:00 and not
        // 00:00.
        QTest::newRow("clocks go forward")
            << QByteArray("Europe/Berlin") << at("Europe/Berlin", 2024, 3, 31, 3, 30)
            << QStringList{"01:00", "03:00", "04:00"} << "01:00";
        // 02:30 after the clocks went back: the hour before it is the first 02:00.
        QTest::newRow("clocks go back")
            << QByteArray("Europe/Berlin")
            << QDateTime(QDate(2024, 10, 27), QTime(1, 30), Qt::UTC).toMSecsSinceEpoch()
            << QStringList{"02:00", "02:00", "03:00"} << "00:00";
        // Kolkata is five and a half hours ahead of UTC, so its 13:00 is 07:30 UTC. Rounding the
        // instant down to a whole UTC hour would miss the local hour.
        QTest::newRow("half-hour zone")
            << QByteArray("Asia/Kolkata") << at("Asia/Kolkata", 2024, 5, 1, 14, 35)
            << QStringList{"13:00", "14:00", "15:00"} << "12:00";
    }

    void axisAndLabels() {
        QFETCH(QByteArray, zone);
        QFETCH(qint64, now);
        QFETCH(QStringList, first);
        QFETCH(QString, last);
        useZone(zone);
        const qint64 start = guide::axisStart(now);
        // Only whole minutes are asked for here, as a start in a half-hour zone is not a multiple
        // of 3600; the last check asks for a whole local hour.
        QCOMPARE(start % 60, 0);
        // The start is one full hour plus the part of the current hour that has passed: at 14:35
        // that is 3600 + 2100 = 5700 seconds.
        QVERIFY(now / 1000 - start >= 3600 && now / 1000 - start < 7200);
        for (int i = 0; i < first.size(); ++i)
            QCOMPARE(guide::hourLabel(start, i), first[i]);
        QCOMPARE(guide::hourLabel(start, 23), last);
        QCOMPARE(QDateTime::fromSecsSinceEpoch(start).toLocalTime().time().minute(), 0);
    }

    // The grid's own start, labels and the current hour at the left edge at the first offset.
    void screenStartsAnHourBack() {
        auto *grid = openGrid();
        QVERIFY(!grid->loading());
        QCOMPARE(grid->hourLabels().first(), QString("13:00"));
        QCOMPARE(grid->hourLabels().last(), QString("12:00"));
        // One hour along the axis, which puts 14:00 at the left edge and leaves 13:00 one step
        // back.
        QCOMPARE(grid->offset(), 260.0);
        QCOMPARE(grid->axisStart(), at("Europe/Berlin", 2024, 5, 1, 13, 0) / 1000);
    }

    // The airing mark and the replay icons follow the clock when the user scrolls, and only
    // then: the grid reads the clock on no timer of its own.
    void airingFollowsTheClockOnScroll() {
        // The start is 13:00, so the programmes meet at start + 6000, which is 14:40, five minutes
        // after the clock's 14:35.
        const qint64 start = guide::axisStart(m_clock.nowMs());
        m_panel->answer("get_simple_data_table", [start](const test::Request &) {
            return test::Response::json(listing({{"Until 14:40", start + 3600, start + 6000, "1"},
                                                 {"From 14:40", start + 6000, start + 9000, "1"}}));
        });
        auto *grid = openGrid();
        QVERIFY(!grid->loading());
        GuideRowModel row;
        row.setScreen(grid);
        row.setStreamId("1001");
        // Called by hand, since no QML engine completes the object here; the screen and stream id
        // are set before it.
        row.componentComplete();
        QTRY_COMPARE(row.status(), QString("boxes"));
        const auto role = [&row](int box, int role) {
            return row.data(row.index(box), role).toBool();
        };
        QVERIFY(role(0, GuideRowModel::AiringRole) && !role(1, GuideRowModel::AiringRole));
        QSignalSpy read(grid, &GuideGridScreen::nowChanged);
        // Now exactly 14:40, when the first programme has ended and the second has begun. The
        // marks still show the old state, because nothing has made the grid read the clock again.
        m_clock.advance(std::chrono::minutes(5));
        QCOMPARE(read.count(), 0);
        QVERIFY(role(0, GuideRowModel::AiringRole) && !role(0, GuideRowModel::CatchupRole));
        grid->stepForward();
        // One scroll step reads the clock once, and the row's marks change with that reading.
        QCOMPARE(read.count(), 1);
        QVERIFY(!role(0, GuideRowModel::AiringRole) && role(1, GuideRowModel::AiringRole));
        QVERIFY(role(0, GuideRowModel::CatchupRole));
    }

    void offsetIsClamped() {
        auto *grid = openGrid();
        QVERIFY(!grid->loading());
        grid->setOffset(-50);
        QCOMPARE(grid->offset(), 0.0);
        grid->stepBack();
        QCOMPARE(grid->offset(), 0.0);
        // More steps than the axis has room for, so the offset has to stop at its maximum.
        for (int i = 0; i < 30; ++i)
            grid->stepForward();
        QCOMPARE(grid->offset(), 5940.0);
        // Counts from the clamped 5940 and not from where the extra steps would have led: 5940 -
        // 100.5 = 5839.5.
        grid->scrollBy(-100.5);
        QCOMPARE(grid->offset(), 5839.5);
        grid->scrollBy(1e9);
        QCOMPARE(grid->offset(), 5940.0);
    }

    void filtersByLockCategoryAndSearch() {
        QCoro::waitFor(Store::setPin(QStringLiteral("1234")));
        // Locks are stored as kind and category id. They are in place before the grid opens, so
        // the first list is already filtered.
        QCoro::waitFor(Store::setLocked(m_pid, {QStringLiteral("live:2")}));
        auto *grid = openGrid();
        QVERIFY(!grid->loading());
        // Checks that the model's signals and row counts agree through all the filter changes
        // below.
        QAbstractItemModelTester tester(grid->channels(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Channel i is in category 1 + i % 4; category 2 is locked.
        QCOMPARE(names(grid),
                 (QStringList{"UK: Channel 2 FHD", "UK: Channel 3 FHD", "UK: Channel 4 FHD",
                              "UK: Channel 6 FHD", "UK: Channel 7 FHD", "UK: Channel 8 FHD"}));
        QStringList offered;
        for (const QVariant &c : grid->categories())
            offered.append(c.toMap().value("id").toString());
        // The empty id stands for all channels; the locked category 2 is not offered at all.
        QCOMPARE(offered, (QStringList{"", "1", "3", "4"}));

        grid->setCategory("3");
        QCOMPARE(names(grid), (QStringList{"UK: Channel 2 FHD", "UK: Channel 6 FHD"}));
        // The search narrows the chosen category and ignores case.
        grid->setQuery("CHANNEL 6");
        QCOMPARE(names(grid), QStringList{"UK: Channel 6 FHD"});
        grid->setCategory("");
        // Channel 1 is in category 1 + 1 % 4 = 2, which is locked, so even a direct search must
        // not reveal it.
        grid->setQuery("channel 1");
        QCOMPARE(names(grid), QStringList{});

        // The PIN shows locked categories again.
        Store::setShowLocked(true);
        grid->setQuery("");
        QCOMPARE(grid->channels()->count(), 8);
        // Store state is static, so the locked categories are hidden again for the tests that
        // follow.
        Store::setShowLocked(false);
    }

    // Taps follow the clock: the programme on now plays the channel, a past one with an archive
    // plays from the archive, anything else does nothing.
    void tapsPlayLiveOrFromTheArchive() {
        const qint64 now = m_clock.nowSecs();
        m_panel->answer("get_simple_data_table", [now](const test::Request &) {
            return test::Response::json(listing({{"Old", now - 7200, now - 3600, "1"},
                                                 {"Unkept", now - 3600, now - 1800, "0"},
                                                 {"On now", now - 1800, now + 1800, "1"},
                                                 {"Later", now + 1800, now + 3600, "1"}}));
        });
        auto *grid = openGrid();
        QVERIFY(!grid->loading());
        // A tap needs the channel's programmes, so the guide is requested and awaited first; no
        // row is on screen to ask for it.
        grid->guides()->want("1001");
        QTRY_VERIFY(grid->guides()->isDone("1001"));
        // The log already holds the grid itself, so the taps are measured against this count and
        // not against zero.
        const int opened = int(m_nav->openedLog.size());

        // The second argument is the index in the guide's list: 1 has ended without an archive and
        // 3 has not begun, so neither opens a player.
        grid->tapBox(0, 1);
        grid->tapBox(0, 3);
        QCOMPARE(int(m_nav->openedLog.size()), opened);

        grid->tapBox(0, 2);
        PlayerScreen *live = lastPlayer();
        QVERIFY(live);
        QCOMPARE(live->inputs().title, QString("UK: Channel 1 FHD"));
        QVERIFY(live->inputs().live);
        // The first address is the one to play and the rest become alternatives, in the order the
        // source gives them.
        QCOMPARE(live->inputs().url, m_source->liveItemUrls(grid->channels()->channel(0))[0]);
        QCOMPARE(live->inputs().alts, m_source->liveItemUrls(grid->channels()->channel(0)).mid(1));
        // A player opened from the grid gets no channel list, hence -1 for the position in it.
        QCOMPARE(live->inputs().channelIndex, -1);
        QVERIFY(!live->inputs().channels);
        m_nav->close(live);

        grid->tapBox(0, 0);
        PlayerScreen *archive = lastPlayer();
        QVERIFY(archive && archive != live);
        QCOMPARE(archive->inputs().title, QString("UK: Channel 1 FHD - Old"));
        QVERIFY(!archive->inputs().live);
        QVERIFY(archive->inputs().url.contains("/timeshift/"));
        // The address ends in the length in minutes, the local start time and the stream: one hour
        // from 12:35 gives /60/2024-05-01:12-35/1001.m3u8.
        QVERIFY(archive->inputs().url.endsWith(
            "/60/" + QDateTime::fromSecsSinceEpoch(now - 7200).toString("yyyy-MM-dd:HH-mm") +
            "/1001.m3u8"));
        QVERIFY(archive->inputs().alts.isEmpty());
        QVERIFY(!archive->inputs().source);

        // Two hours on, the programme that was on now has ended and replays instead.
        m_nav->close(archive);
        m_clock.setMs(m_clock.nowMs() + 2 * 3600 * 1000);
        // The grid reads the clock on scrolling, so without this it would still take the programme
        // for the one on now and open it live.
        grid->scrollBy(1);
        grid->tapBox(0, 2);
        QCOMPARE(lastPlayer()->inputs().title, QString("UK: Channel 1 FHD - On now"));
    }

    // A row lists only the boxes near the part of the axis in sight, and follows the offset by
    // inserting and removing boxes, so the ones that stay keep their items.
    void rowListsTheBoxesNearSight() {
        const qint64 start = guide::axisStart(m_clock.nowMs());
        // A programme the whole day long over the hours, each hour a programme of its own.
        QList<Programme> day{{"All day", start, start + 24 * 3600, "0"}};
        // Hour h stands at index h + 1, behind "All day". Only hour 0 has an archive, so it is the
        // only one that can replay.
        for (int h = 0; h < 24; ++h)
            day.append({"Hour " + QString::number(h), start + h * 3600, start + (h + 1) * 3600,
                        h == 0 ? "1" : "0"});
        m_panel->answer("get_simple_data_table", [day](const test::Request &) {
            return test::Response::json(listing(day));
        });
        auto *grid = openGrid();
        QVERIFY(!grid->loading());
        GuideRowModel row;
        // Attached while the row is still empty, so the first filling is checked as well as the
        // later inserts and removals.
        QAbstractItemModelTester tester(&row,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        row.setScreen(grid);
        row.setStreamId("1001");
        row.componentComplete();
        QTRY_COMPARE(row.status(), QString("boxes"));
        const auto titles = [&row] {
            QStringList out;
            for (int i = 0; i < row.rowCount(); ++i)
                out.append(row.data(row.index(i), GuideRowModel::TitleRole).toString());
            return out;
        };
        // Before the view has a width, nothing is known to be out of sight.
        QCOMPARE(row.rowCount(), 25);

        // In sight at offset 260: hours 1 and 2; an hour either side is listed too.
        grid->setViewWidth(520);
        // The stretch listed is 260 - 260 = 0 to 260 + 520 + 260 = 1040. Hour 3 spans 780 to 1040
        // and is in; hour 4 begins at 1040, only touches it and is left out.
        QCOMPARE(titles(), (QStringList{"All day", "Hour 0", "Hour 1", "Hour 2", "Hour 3"}));
        // The entry is the index in the guide's list and stays 4 wherever the box stands in the
        // row, as the checks of a tap need. Its left is 3 x 260 = 780.
        QCOMPARE(row.data(row.index(4), GuideRowModel::EntryRole).toInt(), 4);
        QCOMPARE(row.data(row.index(4), GuideRowModel::LeftRole).toDouble(), 780.0);
        // Qt moves a persistent index along when rows are inserted or removed but drops it on a
        // model reset, so it tells whether the row was changed step by step or rebuilt.
        const QPersistentModelIndex kept = row.index(4);
        grid->stepForward();
        QCOMPARE(titles(), (QStringList{"All day", "Hour 1", "Hour 2", "Hour 3", "Hour 4"}));
        QCOMPARE(kept.data(GuideRowModel::TitleRole).toString(), QString("Hour 3"));
        grid->setOffset(GuideGridScreen::kMaxOffset);
        // From 5940 the listed stretch begins at 5680. Hour 21 ends at 5720 and is in, hour 20
        // ended at 5460 and is not.
        QCOMPARE(titles(), (QStringList{"All day", "Hour 21", "Hour 22", "Hour 23"}));
        // Hour 3 was removed on the way, so its index is gone; a later return to that hour makes a
        // new item.
        QCOMPARE(kept.isValid(), false);

        // Listed boxes follow the clock: at 14:35 hour 0 replays and hour 1 is on.
        grid->setOffset(0);
        QCOMPARE(titles(), (QStringList{"All day", "Hour 0", "Hour 1", "Hour 2"}));
        QVERIFY(row.data(row.index(1), GuideRowModel::CatchupRole).toBool());
        QVERIFY(row.data(row.index(2), GuideRowModel::AiringRole).toBool());
        // An hour on it is 15:35, so the mark passes from hour 1 to hour 2 once the scroll below
        // reads the clock.
        m_clock.setMs(m_clock.nowMs() + 3600 * 1000);
        grid->scrollBy(1);
        QVERIFY(!row.data(row.index(2), GuideRowModel::AiringRole).toBool());
        QVERIFY(row.data(row.index(3), GuideRowModel::AiringRole).toBool());
    }

    // The arrows move by programme through time and by channel through the list.
    void keyboardMovesByProgramme() {
        // The first channel has Before from 12:05 to 13:55, On now to 15:05 and Later to 17:05.
        // The answer lists them as 0 Later, 1 Before, 2 On now, so moving by index and moving by
        // time give different results.
        const qint64 now = m_clock.nowSecs();
        m_panel->answer("get_simple_data_table", [now](const test::Request &request) {
            // The second channel changes programmes 15 minutes later, so a move between rows
            // cannot count on equal times.
            const qint64 shift = request.query.queryItemValue("stream_id") == "1002" ? 900 : 0;
            return test::Response::json(
                listing({{"Later", now + 1800 + shift, now + 9000, "0"},
                         {"Before", now - 9000, now - 2400 + shift, "1"},
                         {"On now", now - 2400 + shift, now + 1800 + shift, "0"}}));
        });
        auto *grid = openGrid();
        QVERIFY(!grid->loading());
        grid->setViewWidth(520);
        // Focus moves over loaded programmes, so both guides must be there before the first key.
        for (const QString id : {"1001", "1002"})
            grid->guides()->want(id);
        QTRY_VERIFY(grid->guides()->isDone("1001") && grid->guides()->isDone("1002"));

        // The first argument moves through time, the second through the channels. The first press
        // down enters the list at row 0 on the channel's name, for which the focused entry is -1.
        QVERIFY(grid->moveFocus(0, 1));
        QCOMPARE(grid->focusRow(), 0);
        QCOMPARE(grid->focusEntry(), -1);
        // Nothing lies to the left of the name, and a move that is not possible returns false.
        QVERIFY(!grid->moveFocus(-1, 0));
        // From the name, the first programme in sight: at offset 260 the current hour.
        QVERIFY(grid->moveFocus(1, 0));
        QCOMPARE(grid->focusEntry(), 2);
        // Later ends 14700 seconds after the axis start. Less the view's 520 units, or 7200
        // seconds, that leaves 7500 seconds, an offset of about 541.7.
        QVERIFY(grid->moveFocus(1, 0));
        QCOMPARE(grid->focusEntry(), 0);
        // Its end lay beyond the right edge: the axis moved just enough.
        QCOMPARE(grid->offset(), 7500.0 / 3600 * 260);
        // Later is entry 0 but the last in time, so there is nothing further to the right.
        QVERIFY(!grid->moveFocus(1, 0));
        // Back through time in time order, whatever order the guide came in.
        QVERIFY(grid->moveFocus(-1, 0));
        // The first press left went to On now, this one goes on to Before.
        QVERIFY(grid->moveFocus(-1, 0));
        QCOMPARE(grid->focusEntry(), 1);
        // The box that began before the axis scrolls the axis back to its start.
        QCOMPARE(grid->offset(), 0.0);
        // Moving down from Before lands on Before in the second row, which runs there until 14:10,
        // and not back on the channel's name.
        QVERIFY(grid->moveFocus(0, 1));
        QCOMPARE(grid->focusRow(), 1);
        QCOMPARE(grid->focusEntry(), 1);
        QVERIFY(grid->moveFocus(0, -1));
        // Refused in the top row, and the focus stays where it was, as the moves right from Before
        // show.
        QVERIFY(!grid->moveFocus(0, -1));
        QVERIFY(grid->moveFocus(1, 0));
        QVERIFY(grid->moveFocus(1, 0));
        QCOMPARE(grid->focusEntry(), 0);
        QVERIFY(grid->moveFocus(-1, 0));
        QCOMPARE(grid->focusEntry(), 2);
        // On now is airing at 14:35, so activating it opens the channel live, just as a tap on its
        // box does.
        grid->activateFocused();
        QVERIFY(lastPlayer() && lastPlayer()->inputs().live);
    }
};

// The QCoreApplication created here provides the event loop that the waits above and the loopback
// panel depend on.
QTEST_GUILESS_MAIN(GuideGridTest)
#include "guide_grid_test.moc"
