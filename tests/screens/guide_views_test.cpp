/*
 * Checks the programme guide in three places: the dialog for one channel, the wide list with its
 * preview, and the section page that opens the dialog. A test puts guide JSON into m_guides under
 * a stream id, builds a screen over the fixture's panel and compares the state of the screen
 * object. The JSON has to be in place before the screen asks for it. Time comes from the fixture's
 * clock, which starts at 20:30 in Berlin on 1 May 2024 and is moved on by the tests, while answers
 * from the panel arrive in real time and are waited for.
 */
#include "guide_fixture.h"
#include "screens/epg_dialog.h"
#include "screens/home_screen.h"
#include "screens/item_list_model.h"
#include "screens/live_split.h"
#include "screens/player_screen.h"
#include "screens/section_lists.h"
#include "services/guide_queue.h"
#include "services/library.h"
#include "services/store.h"
#include "services/xtream.h"
#include "support/scripted_source.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>

#include <ctime>
#include <memory>

using namespace std::chrono_literals;
using namespace zelto;

namespace {

// The result is in milliseconds, so callers that need the panel's seconds divide by 1000.
qint64 at(int y, int mo, int d, int h, int mi) {
    return test::at("Europe/Berlin", y, mo, d, h, mi);
}

struct Programme {
    QString title;
    qint64 begin;
    qint64 end;
    // Raw JSON, because the flag is sent as the string "1", the number 1 or the string "0".
    QJsonValue archive;
    QString start = {}; // the panel's own date text; made from `begin` when empty
    QString description = {};
};

// Builds the body of a guide answer. Titles and descriptions travel as Base64 of their UTF-8 text,
// and the start timestamp goes out as a string while the stop is a number, so the reader has to
// take both. A start text that is missing is written in the local zone. An empty list still gives
// a valid guide, one without programmes.
QByteArray listing(const QList<Programme> &programmes) {
    QJsonArray out;
    for (const Programme &p : programmes) {
        out.append(QJsonObject{
            {"title", QString::fromLatin1(p.title.toUtf8().toBase64())},
            {"description", QString::fromLatin1(p.description.toUtf8().toBase64())},
            {"start", p.start.isEmpty() ? QDateTime::fromSecsSinceEpoch(p.begin).toString(
                                              QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                        : p.start},
            {"start_timestamp", QString::number(p.begin)},
            {"stop_timestamp", p.end},
            {"has_archive", p.archive}});
    }
    return QJsonDocument(QJsonObject{{"epg_listings", out}}).toJson(QJsonDocument::Compact);
}

// Row r gets stream id 1001 + r, so row 3 is "Ch 4" with id 1004. The tests use this to get from a
// row to its guide.
QList<ContentItem> channels(int count) {
    QList<ContentItem> out;
    for (int i = 1; i <= count; ++i)
        out.append(*ContentItem::fromJson("{\"name\":\"Ch " + QByteArray::number(i) +
                                          "\",\"stream_id\":\"" + QByteArray::number(1000 + i) +
                                          "\",\"stream_icon\":\"http://logo/" +
                                          QByteArray::number(i) + ".png\"}"));
    return out;
}

// Lists the items in the order given, as row i points at item i. Calling it again swaps the list
// under a view already attached to the model.
void show(ItemListModel &model, const QList<ContentItem> &items) {
    std::vector<quint32> rows(size_t(items.size()));
    for (quint32 i = 0; i < rows.size(); ++i)
        rows[i] = i;
    model.setRows(Section::live, std::make_shared<const SectionKeys>(items), std::move(rows));
}

} // namespace

// m_guides maps a stream id to the JSON the panel returns; an id without an entry gets an empty
// guide. init() clears it, so no guide leaks into the next test.
class GuideViewsTest : public QObject, private test::GuideFixture {
    Q_OBJECT
    QHash<QString, QByteArray> m_guides;

    // Opens the dialog through showEpg() and runs the event loop until the guide is answered or 15
    // seconds have passed. The outcome of the wait is dropped, so a test that needs the answer
    // checks loading() itself. Without a source argument the fixture's own source is used.
    EpgDialog *openDialog(const ContentItem &channel, CatchupAction onCatchup, WatchAction onWatch,
                          std::shared_ptr<Source> source = {}) {
        showEpg(m_nav.get(), source ? source : m_source, channel, std::move(onCatchup),
                std::move(onWatch), &m_clock);
        auto *dialog = lastOpened<EpgDialog>();
        if (dialog)
            (void)QTest::qWaitFor([dialog] { return !dialog->loading(); }, 15000);
        return dialog;
    }

private Q_SLOTS:
    // Has to come before listing() formats a start text, and the hours expected from the preview,
    // such as 20:00-21:00, hold for this zone.
    void initTestCase() { test::useZone("Europe/Berlin"); }

    void init() {
        startGuides(at(2024, 5, 1, 20, 30));
        m_guides.clear();
        // The lambda runs when a request arrives, so a test may fill m_guides after init() and
        // still be served.
        m_panel->answer("get_simple_data_table", [this](const test::Request &request) {
            const QString id = request.query.queryItemValue("stream_id");
            if (id == "1666")
                return test::Response::text("Service Unavailable", 503);
            return test::Response::json(m_guides.value(id, "{\"epg_listings\":[]}"));
        });
    }

    void cleanup() { m_nav.reset(); }

    // The dialog is at most 620 by 560 and centred: in 1920 by 1080 its left edge is (1920 - 620)
    // / 2 = 650 and its top (1080 - 560) / 2 = 260. Smaller windows limit it by a margin. At a
    // width of 600 that is 40 on either side, at 500 it is 8, which leaves 500 - 16 = 484. In
    // height the margin changes between 479, where it is 8, and 480, where it is 24.
    void dialogFrame_data() {
        QTest::addColumn<QSizeF>("window");
        QTest::addColumn<QRectF>("frame");
        QTest::newRow("narrow") << QSizeF(500, 800) << QRectF(8, 120, 484, 560);
        QTest::newRow("large") << QSizeF(1920, 1080) << QRectF(650, 260, 620, 560);
        QTest::newRow("just wide enough") << QSizeF(600, 480) << QRectF(40, 24, 520, 432);
        QTest::newRow("short") << QSizeF(1000, 479) << QRectF(190, 8, 620, 463);
        // Margins of 8 would leave 10 - 16 = -6, so the size stops at zero and the frame collapses
        // to the window's centre.
        QTest::newRow("tiny") << QSizeF(10, 10) << QRectF(5, 5, 0, 0);
    }

    void dialogFrame() {
        QFETCH(QSizeF, window);
        QFETCH(QRectF, frame);
        QCOMPARE(EpgDialog::frame(window.width(), window.height()), frame);
    }

    // The date and time columns are cut from the panel's "start" text as it wrote it.
    void startColumns_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        // Counted from 0, characters 5 to 9 give the date and 11 to 15 the time.
        QTest::newRow("full") << "2024-05-01 20:00:00"
                              << "05-01"
                              << "20:00";
        QTest::newRow("no seconds") << "2024-12-17 07:05"
                                    << "12-17"
                                    << "07:05";
        // Ten characters hold a date but no time, so the time column falls back to the whole text.
        QTest::newRow("date only") << "2024-05-01"
                                   << "05-01"
                                   << "2024-05-01";
        QTest::newRow("shorter than a date") << "2024-05"
                                             << ""
                                             << "2024-05";
        QTest::newRow("missing") << ""
                                 << ""
                                 << "";
    }

    void startColumns() {
        QFETCH(QString, start);
        QFETCH(QString, date);
        QFETCH(QString, time);
        QCOMPARE(EpgDialog::dateOf(start), date);
        QCOMPARE(EpgDialog::timeOf(start), time);
    }

    // The dialog marks the programme on now, offers archived past ones for replay and closes
    // before it hands over the choice.
    void dialogHandsOverAfterClosing() {
        const qint64 now = m_clock.nowSecs();
        // The panel writes its "start" texts on UTC, two hours behind the local clock; the
        // timestamps say the same moments. The rows show the texts as the panel wrote them.
        const auto utc = [](qint64 seconds) {
            return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc())
                .toString("yyyy-MM-dd HH:mm:ss");
        };
        // Half past midnight on 2 May in Berlin is 22:30 on 1 May in UTC, so the date column reads
        // 05-01 and not 05-02.
        const qint64 midnight = at(2024, 5, 2, 0, 30) / 1000;
        // The entries are not in order of time, and the dialog keeps them as given: the future one
        // stays in row 0.
        m_guides["1001"] =
            listing({{"Later", midnight, midnight + 3600, "1", utc(midnight)},
                     {"Evening News", now - 1800, now + 1800, "1", utc(now - 1800)},
                     {"Old", now - 7200, now - 3600, 1, utc(now - 7200), "  A film  "},
                     {"Unkept", now - 3600, now - 1800, "0", "2024-05", ""}});
        const ContentItem channel = channels(1)[0];
        // No depth is negative, so -1 tells a callback that never ran from one that ran with the
        // stack empty.
        int depthAtCall = -1;
        QString url;
        QString title;
        EpgDialog *dialog = openDialog(
            channel,
            [&](const QString &u, const QString &t) {
                depthAtCall = m_nav->depth();
                // The dialog has left the stack by now, but its object must still be alive to be
                // read here. A failed check leaves the lambda before title is set, so the wait for
                // title further down fails too.
                QVERIFY(dialog && !dialog->loading());
                url = u;
                title = t;
            },
            [] {});
        QVERIFY(dialog);
        // The first mark sets the line left to right and the pair around the name isolates it, so
        // a name in a right-to-left script cannot reorder the rest.
        QCOMPARE(dialog->title(), QString::fromUtf16(u"\u200E\u2068Ch 1\u2069 - TV guide"));
        QVERIFY(dialog->hasWatch());
        QCOMPARE(dialog->footer(),
                 QString("Tap a past program with the replay icon to watch it (catch-up)."));
        const QList<EpgDialog::Row> rows = dialog->rowList();
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0].title, QString("Later"));
        QVERIFY(!rows[0].airing && !rows[0].url);
        QCOMPARE(rows[0].date, QString("05-01"));
        QCOMPARE(rows[0].time, QString("22:30"));
        // On from 18:00 to 19:00 UTC, with the clock at 18:30. The archive flag is set, but a
        // replay needs the programme to have ended.
        QVERIFY(rows[1].airing && !rows[1].url);
        QCOMPARE(rows[1].time, QString("18:00"));
        QCOMPARE(rows[1].date, QString("05-01"));
        QVERIFY(rows[2].url);
        QCOMPARE(rows[2].time, QString("16:30"));
        QCOMPARE(rows[2].subtitle, QString("  A film  "));
        // This one ended half an hour ago, so it is the "0" flag that withholds the address.
        QVERIFY(!rows[3].url);
        QCOMPARE(rows[3].date, QString());
        QCOMPARE(rows[3].time, QString("2024-05"));

        // The airing row, a future row and a row without archive do nothing.
        for (const int row : {0, 1, 3}) {
            dialog->choose(row);
            QCOMPARE(m_nav->depth(), 1);
        }
        dialog->choose(2);
        QTRY_VERIFY(!title.isEmpty());
        QCOMPARE(depthAtCall, 0);
        QCOMPARE(title, QString("Ch 1 - Old"));
        // "Old" ran for 3600 seconds from 16:30 in the panel's text, so the address ends in 60
        // minutes, that start and the stream id.
        QVERIFY(url.contains("/timeshift/"));
        // The replay address is the one place the panel's own clock counts.
        QVERIFY2(url.endsWith("/60/2024-05-01:16-30/1001.m3u8"), qPrintable(url));
    }

    void dialogWatchAndDismiss() {
        m_guides["1001"] = listing({});
        const ContentItem channel = channels(1)[0];
        int watched = 0;
        int watchDepth = -1;
        EpgDialog *dialog = openDialog(
            channel, [](const QString &, const QString &) { QFAIL("no replay was chosen"); },
            [&] {
                ++watched;
                watchDepth = m_nav->depth();
            });
        QVERIFY(dialog->rowList().isEmpty());
        dialog->watch();
        QTRY_COMPARE(watched, 1);
        QCOMPARE(watchDepth, 0);

        // Without the action there is no live button and closing calls nothing.
        dialog = openDialog(channel, {}, {});
        QVERIFY(dialog && !dialog->loading());
        QVERIFY(!dialog->hasWatch());
        // Without an action watch() must do nothing, not even close, so the depth stays 1.
        dialog->watch();
        QCOMPARE(m_nav->depth(), 1);
        dialog->dismiss();
        QCOMPARE(m_nav->depth(), 0);
        QCOMPARE(watched, 1);
    }

    // A failed request, a channel without a stream id and a source without guides all show an
    // empty guide; each opening asks anew.
    void dialogWithoutGuide() {
        const ContentItem broken = *ContentItem::fromJson("{\"name\":\"Bad\",\"stream_id\":1666}");
        EpgDialog *dialog = openDialog(broken, {}, {});
        QVERIFY(dialog && !dialog->loading());
        QVERIFY(dialog->rowList().isEmpty());
        dialog->dismiss();
        dialog = openDialog(broken, {}, {});
        QVERIFY(dialog && !dialog->loading());
        dialog->dismiss();
        // Counts over the whole test, so 2 means one request per opening: the failure is neither
        // retried nor remembered.
        int asked = 0;
        for (const test::Request &r : m_panel->requests())
            asked += r.query.queryItemValue("stream_id") == "1666";
        QCOMPARE(asked, 2);

        const ContentItem nameless = *ContentItem::fromJson("{\"name\":\"No id\"}");
        dialog = openDialog(nameless, {}, {});
        QVERIFY(dialog && !dialog->loading());
        QVERIFY(dialog->rowList().isEmpty());
        dialog->dismiss();

        // With no guides to replay from, the catch-up hint in the footer is dropped as well.
        auto playlist = std::make_shared<test::ScriptedSource>();
        dialog = openDialog(channels(1)[0], {}, {}, playlist);
        QVERIFY(dialog && !dialog->loading());
        QVERIFY(dialog->rowList().isEmpty());
        QCOMPARE(dialog->footer(), QString());
        dialog->dismiss();
    }

    // Four hundred entries are made into rows at once.
    void dialogWithManyEntries() {
        const qint64 now = m_clock.nowSecs();
        // Quarter-hour programmes back to back, with number 200 starting exactly now. It counts as
        // airing, so the start belongs to a programme. Number 199 ends in the same second and can
        // already be replayed, while 201 is still to come.
        QList<Programme> many;
        for (int i = 0; i < 400; ++i)
            many.append({QStringLiteral("P%1").arg(i), now - 200 * 900 + i * 900,
                         now - 200 * 900 + (i + 1) * 900, "1"});
        m_guides["1001"] = listing(many);
        EpgDialog *dialog = openDialog(channels(1)[0], {}, {});
        QVERIFY(dialog && !dialog->loading());
        QCOMPARE(dialog->rowList().size(), 400);
        QCOMPARE(dialog->rows().size(), 400);
        QVERIFY(dialog->rowList()[200].airing);
        QVERIFY(dialog->rowList()[199].url);
        QVERIFY(!dialog->rowList()[201].url);
        dialog->dismiss();
    }

    // Focus or pointer resting on a row selects it after 220 ms; passing over rows selects none.
    void splitSelectsWhereItRests() {
        ItemListModel model;
        const QList<ContentItem> list = channels(5);
        show(model, list);
        LiveSplit split(&model, m_source, {}, {}, {}, {}, &m_clock);
        QCOMPARE(split.selected(), 0);
        // Each hover restarts the delay. Row 3 is selected when it has had its own 220 ms,
        // although 420 ms have then passed since the first hover.
        split.hover(1);
        m_clock.advance(100ms);
        split.hover(2);
        m_clock.advance(100ms);
        split.hover(3);
        m_clock.advance(219ms);
        QCOMPARE(split.selected(), 0);
        m_clock.advance(1ms);
        QCOMPARE(split.selected(), 3);
        // Only the channels shown were asked for.
        QTRY_VERIFY(split.guides()->isDone("1004"));
        // Ids 1002 and 1003 are rows 1 and 2, which the pointer passed over, so nothing was queued
        // for them.
        QCOMPARE(split.guides()->state("1002"), GuideQueue::State::None);
        QCOMPARE(split.guides()->state("1003"), GuideQueue::State::None);
    }

    // A view closed while the pointer passes over its rows leaves no timer to fire into it.
    void splitGoneLeavesNoTimer() {
        ItemListModel model;
        show(model, channels(5));
        // Held by pointer so that it can be destroyed in the middle of a hover. The empty
        // callbacks are named because make_unique cannot deduce a type from bare braces.
        auto split = std::make_unique<LiveSplit>(&model, m_source, LiveSplit::IsFav{},
                                                 LiveSplit::ToggleFav{}, LiveSplit::Open{},
                                                 LiveSplit::Catchup{}, &m_clock);
        split->hover(1);
        split->hover(2);
        split.reset();
        QCOMPARE(m_clock.pendingTimers(), 0);
        m_clock.advance(1000ms);
    }

    // A first tap selects, and a second on the same row soon after opens the channel. A gap of 300
    // ms still makes a pair and one of 600 ms does not. The list of opened rows must keep its
    // single entry through the later taps on row 2.
    void splitTapsSelectThenPlay() {
        ItemListModel model;
        show(model, channels(5));
        QList<int> opened;
        LiveSplit split(
            &model, m_source, {}, {},
            [&](const ContentItem &channel, int row) {
                QCOMPARE(channel.text(key::stream_id), QString::number(1001 + row));
                opened.append(row);
            },
            {}, &m_clock);
        split.tap(2);
        QCOMPARE(split.selected(), 2);
        m_clock.advance(300ms);
        split.tap(2);
        QCOMPARE(opened, QList<int>{2});
        // A third tap starts a new pair.
        m_clock.advance(100ms);
        split.tap(2);
        QCOMPARE(opened, QList<int>{2});
        m_clock.advance(600ms);
        split.tap(2);
        QCOMPARE(opened, QList<int>{2});
        // Row 2 is tapped twice within 200 ms, but the tap on row 1 in between breaks the pair.
        m_clock.advance(100ms);
        split.tap(1);
        m_clock.advance(100ms);
        split.tap(2);
        QCOMPARE(opened, QList<int>{2});
        QCOMPARE(split.selected(), 2);
        // A tap selects at once and stops a pending delayed select.
        split.hover(4);
        split.tap(0);
        m_clock.advance(500ms);
        QCOMPARE(split.selected(), 0);
    }

    void splitPreviewFollowsTheGuide() {
        const qint64 now = m_clock.nowSecs();
        // Start of today in Berlin. The night film runs across it from 23:00 to 01:00 and so
        // belongs to both days; tomorrow's show starts 25 hours after it, at 01:00 on 2 May.
        const qint64 midnight = at(2024, 5, 1, 0, 0) / 1000;
        m_guides["1001"] =
            listing({{"Night film", midnight - 3600, midnight + 3600, "1"},
                     {"Old news", now - 7200, now - 3600, "1"},
                     {"Evening News", now - 1800, now + 1800, "0"},
                     {"Tomorrow show", midnight + 86400 + 3600, midnight + 86400 + 7200, "1"}});
        ItemListModel model;
        show(model, channels(3));
        QStringList played;
        int opened = 0;
        LiveSplit split(
            &model, m_source, {}, {}, [&](const ContentItem &, int) { ++opened; },
            [&](const QString &url, const QString &title) { played.append(title + "|" + url); },
            &m_clock);
        QVERIFY(split.guideLoading());
        // Empty while the answer is outstanding, which keeps "No guide available" for a guide that
        // was answered and is empty.
        QCOMPARE(split.statusLine(), QString());
        QTRY_VERIFY(!split.guideLoading());
        // The hours are local ones taken from the timestamps. They are forced left to right, and
        // the title is isolated, so mixed scripts cannot swap the ends of the range.
        QCOMPARE(split.statusLine(),
                 QString("Now: \u2068Evening News\u2069  \u206620:00-21:00\u2069"));
        QCOMPARE(split.channelIcon(), QString("http://logo/1.png"));
        // The channel row shows the title, also once another channel is chosen.
        QTRY_COMPARE(split.nowTitleAt(0), QString("Evening News"));
        split.tap(1);
        QTRY_VERIFY(!split.guideLoading());
        QCOMPARE(split.statusLine(), QString("No guide available for this channel"));
        QCOMPARE(split.nowTitleAt(0), QString("Evening News"));
        QCOMPARE(split.nowTitleAt(1), QString());
        // Keeps the taps far apart, so that no two can pass for a pair and raise `opened`.
        m_clock.advance(1000ms);
        split.tap(0);

        auto titles = [&] {
            QStringList out;
            for (const LiveSplit::Programme &p : split.programmeList())
                out.append(p.title);
            return out;
        };
        // Read without a wait, since the guide fetched for channel 1 at the start is still held.
        QCOMPARE(titles(), (QStringList{"Night film", "Old news", "Evening News"}));
        split.setDay(-1);
        QCOMPARE(titles(), QStringList{"Night film"});
        split.setDay(1);
        QCOMPARE(titles(), QStringList{"Tomorrow show"});
        QCOMPARE(split.statusLine(),
                 QString("Now: \u2068Evening News\u2069  \u206620:00-21:00\u2069"));
        // The day stays when another channel is chosen.
        m_clock.advance(1000ms);
        split.tap(2);
        QCOMPARE(split.day(), 1);
        m_clock.advance(1000ms);
        split.tap(0);
        split.setDay(0);

        // Rows count within the day shown. Row 2 of today is the airing programme, which opens the
        // channel instead of a replay.
        split.chooseProgramme(2);
        QCOMPARE(opened, 1);
        split.chooseProgramme(1);
        QCOMPARE(played.size(), 1);
        QVERIFY(played[0].startsWith("Ch 1 - Old news|"));
        QVERIFY(played[0].contains("/timeshift/"));
        // The night film lies in the archive too; a future programme does nothing.
        split.chooseProgramme(0);
        QCOMPARE(played.size(), 2);
        // Tomorrow's show has its archive flag set, so it is its time that stops it here.
        split.setDay(1);
        split.chooseProgramme(0);
        QCOMPARE(played.size(), 2);
        QCOMPARE(opened, 1);
    }

    // The selection is limited to the last row when the list shrinks: row 4 becomes row 1 in a
    // list of two. With no rows, the name and the programmes are empty and taps do nothing.
    void splitFollowsItsList() {
        ItemListModel model;
        show(model, channels(5));
        LiveSplit split(&model, m_source, {}, {}, {}, {}, &m_clock);
        split.tap(4);
        QCOMPARE(split.selected(), 4);
        show(model, channels(2));
        QCOMPARE(split.selected(), 1);
        QCOMPARE(split.channelName(), QString("Ch 2"));
        show(model, {});
        QCOMPARE(split.count(), 0);
        QCOMPARE(split.channelName(), QString());
        QVERIFY(split.programmeList().isEmpty());
        split.tap(0);
        split.openSelected();
        show(model, channels(5));
        // The limit did not overwrite the choice: row 4 is back once the list is long enough, and
        // the tap on the empty list has not changed it.
        QCOMPARE(split.selected(), 4);
        // A hidden view asks for nothing.
        split.setActive(false);
        split.hover(1);
        m_clock.advance(1000ms);
        QCOMPARE(split.selected(), 4);
    }

    // The section browser's ways into the programme dialog.
    void browserOpensTheDialog() {
        m_guides["1001"] = test::FakeXtreamPanel::guide("1001");
        const Profile profile{"p1", "Panel", "xtream", "", "", "", "", false};
        auto library = std::make_shared<Library>(m_source, profile.id, m_dir->path());
        // The second flag turns on guide mode, in which picking a channel opens the dialog and not
        // the player.
        auto *home =
            new HomeScreen(profile, m_source, library, Section::live, false, true, m_nav.get());
        // Outlives the screen: its guard record must survive the dialogs' actions, which hold
        // the screen weakly too (a sanitizer build reports a record released too early).
        QPointer<HomeScreen> watcher(home);
        m_nav->push(home, HomeScreen::view());
        QTRY_VERIFY_WITH_TIMEOUT(!home->loading() && home->count() > 0, 15000);
        QCoro::waitFor(home->settled());

        // "Live with EPG": picking a channel opens its guide with the live button.
        home->openEntry(1);
        auto *dialog = lastOpened<EpgDialog>();
        QVERIFY(dialog);
        QVERIFY(dialog->hasWatch());
        QTRY_VERIFY(!dialog->loading());
        dialog->watch();
        QTRY_VERIFY(lastOpened<PlayerScreen>());
        auto *player = lastOpened<PlayerScreen>();
        QVERIFY(player->inputs().live);
        QCOMPARE(player->inputs().title, QString("UK: Channel 2 FHD"));
        QCOMPARE(player->inputs().channelIndex, 1);
        m_nav->close(player);

        // The item menu's row opens it without.
        home->menu(0);
        auto *menu = lastOpened<ItemMenu>();
        QVERIFY(menu->rows.at(1).toMap().value("enabled").toBool());
        // A menu choice reaches the page as the result the menu is closed with, here the action
        // name of the guide row.
        m_nav->close(menu, QString("guide"));
        QTRY_VERIFY(lastOpened<EpgDialog>() && lastOpened<EpgDialog>() != dialog);
        dialog = lastOpened<EpgDialog>();
        QVERIFY(!dialog->hasWatch());
        // The panel's guide has an archived programme of 2024: it plays from the archive.
        QTRY_VERIFY(!dialog->loading());
        QCOMPARE(dialog->rowList().size(), 2);
        QVERIFY(dialog->rowList()[0].url);
        dialog->choose(0);
        QTRY_VERIFY(lastOpened<PlayerScreen>());
        player = lastOpened<PlayerScreen>();
        QCOMPARE(player->inputs().title, QString("UK: Channel 1 FHD - Evening News"));
        QVERIFY(!player->inputs().live);
        QVERIFY(player->inputs().url.contains("/timeshift/"));
        m_nav->close(player);
        m_nav->close(home);
        QTRY_VERIFY(!watcher);
        // The library writes into the fixture's directory, so pending writes have to end before
        // the test does.
        QCoro::waitFor(library->saved());
    }
};

// Starts a QCoreApplication, so no window system is needed. The moc file has to be included
// because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(GuideViewsTest)
#include "guide_views_test.moc"
