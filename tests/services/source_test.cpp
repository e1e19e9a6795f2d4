/*
 * Checks how M3UAuto decides from a playlist link whether to act as an Xtream panel or as a plain
 * playlist, along with cleanLink and the cancelling of XtreamAccount loads. The store is opened
 * once before the cases, and a case that needs a provider starts its own fake one. It then starts
 * loads as coroutine tasks, waits with awaitOr or outcome, and compares the results as well as the
 * requests the fake server recorded, since shared and skipped logins show up only there.
 */
#include "services/clean_link.h"
#include "services/download_pool.h"
#include "services/m3u.h"
#include "services/m3u_auto.h"
#include "services/store.h"
#include "services/xtream.h"
#include "support/await_or.h"
#include "support/fake_m3u_server.h"
#include "support/fake_xtream_panel.h"
#include "support/load_result.h"
#include "support/scratch.h"

#include <QTest>
#include <QUrlQuery>

#include <vector>

using namespace std::chrono_literals;
using namespace zelto;
using namespace zelto::test;

namespace {

// Each case uses a link of its own: resolutions are kept for the whole run.
int g_case = 0;

// QUrlQuery takes its values already percent-encoded, so the password is encoded first; otherwise
// a percent sign in it could be read as an escape. The counter makes the link differ at each call,
// so code that wants the same link again has to reuse source->link().
QString panelLink(FakeXtreamPanel &panel, const QString &pass) {
    QUrlQuery query;
    query.addQueryItem("username", panel.user);
    query.addQueryItem("password", QUrl::toPercentEncoding(pass));
    query.addQueryItem("type", "m3u_plus");
    query.addQueryItem("case", QString::number(++g_case));
    return panel.address() + "/get.php?" + query.toString(QUrl::FullyEncoded);
}

} // namespace

class SourceTest : public QObject {
    Q_OBJECT
    Scratch m_data;

private Q_SLOTS:
    void initTestCase() {
        test::awaitOr(Store::init(m_data.path(), nullptr), 30s, "the store to open");
    }

    void cleanLink_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The ends are trimmed, the escaped ampersands are decoded, and the line break is removed
        // without leaving a space, so that "pass" and "word" join up to the password parameter.
        QTest::newRow("pasted over two lines")
            << " http://h.tv/get.php?username=a&amp;pass\r\nword=b&amp;type=m3u \n"
            << "http://h.tv/get.php?username=a&password=b&type=m3u";
        QTest::newRow("spaces inside") << "http://h.tv/my list.m3u"
                                       << "http://h.tv/my%20list.m3u";
    }
    void cleanLink() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // The slot hides the free function of the same name, so the call has to be qualified.
        QCOMPARE(zelto::cleanLink(text), expected);
    }

    void linkWithAcceptedLoginIsThePanel() {
        FakeXtreamPanel panel;
        auto source = std::make_shared<M3UAuto>(panelLink(panel, panel.pass));
        const ContentItem channel =
            *ContentItem::fromJson("{\"stream_id\":\"5\",\"direct_url\":\"http://direct/5.ts\"}");
        // Before anything was loaded the link is read as a playlist.
        QCOMPARE(source->liveItemUrl(channel), "http://direct/5.ts");
        QVERIFY(!source->hasEpg());

        // Tasks start running when they are created, so making all three before waiting for one
        // lets their first requests overlap.
        auto categories = source->liveCategories();
        auto streams = source->liveStreams();
        auto account = source->account();
        QCOMPARE(test::awaitOr(std::move(categories), 30s, "the live categories").size(), 4);
        QCOMPARE(test::awaitOr(std::move(streams), 30s, "the live channel list").size(),
                 panel.liveCount);
        const auto resolved = test::awaitOr(std::move(account), 30s, "the account details");
        QVERIFY(resolved);
        QCOMPARE(resolved->server(), panel.address());
        QCOMPARE(resolved->pass(), panel.pass);
        // Three simultaneous first requests shared one login.
        int logins = 0;
        // The login request is told apart from the list requests by having no action parameter.
        for (const Request &r : panel.requests())
            logins += r.query.hasQueryItem("action") ? 0 : 1;
        QCOMPARE(logins, 1);
        QVERIFY(source->hasEpg());
        // With the login accepted, the address is built from stream_id 5 and the login, and
        // direct_url is passed over.
        QCOMPARE(source->liveItemUrl(channel),
                 panel.address() + "/live/" + panel.user + "/" + panel.pass + "/5.m3u8");
        const GuideEntry programme =
            *Record::fromJson("{\"start\":\"2024-05-01 20:00:00\",\"start_timestamp\":1714593600,"
                              "\"stop_timestamp\":1714597200}");
        QVERIFY(source->catchupUrl(channel, programme));

        // Another instance for the same link shares the resolution and makes no request.
        const qsizetype before = panel.requests().size();
        auto twin = std::make_shared<M3UAuto>(source->link());
        QVERIFY(test::awaitOr(twin->account(), 30s, "the account details"));
        QCOMPARE(panel.requests().size(), before);
    }

    void wrongPasswordFallsBackToThePlaylist() {
        FakeXtreamPanel panel;
        panel.server().route("/get.php", [](const Request &) {
            return Response::text("#EXTM3U\n#EXTINF:-1,One\nhttp://h/1.ts\n");
        });
        auto source = std::make_shared<M3UAuto>(panelLink(panel, "wrong"));
        QCOMPARE(test::awaitOr(source->liveStreams(), 30s, "the live channel list").size(), 1);
        QVERIFY(!test::awaitOr(source->account(), 30s, "the account details"));
        QVERIFY(!source->hasEpg());
        // The failed login is not tried again during the run.
        auto again = std::make_shared<M3UAuto>(source->link());
        // The playlist's single entry is a live channel, so the movie list is empty rather than an
        // error.
        QCOMPARE(test::awaitOr(again->vodStreams(), 30s, "the movie list").size(), 0);
        // Logins are counted by path here, because the playlist requests to /get.php carry no
        // action parameter either.
        int logins = 0;
        for (const Request &r : panel.requests())
            logins += r.path == "/player_api.php" ? 1 : 0;
        QCOMPARE(logins, 1);
    }

    void linkWithoutPasswordIsNeverAPanel() {
        FakeXtreamPanel panel;
        panel.server().route("/get.php", [](const Request &) {
            return Response::text("#EXTINF:-1,One\nhttp://h/1.ts\n");
        });
        // A username with an empty password is not enough to try a login.
        auto source =
            std::make_shared<M3UAuto>(panel.address() + "/get.php?username=" + panel.user +
                                      "&password=&n=" + QString::number(++g_case));
        QCOMPARE(test::awaitOr(source->liveStreams(), 30s, "the live channel list").size(), 1);
        for (const Request &r : panel.requests())
            QCOMPARE(r.path, "/get.php");
    }

    // Loads still waiting for a worker when their profile is left never reach the provider;
    // those already out are closed.
    void queuedLoadsOfALeftProfileNeverStart_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("movies") << "get_vod_streams";
        QTest::newRow("series") << "get_series";
    }

    void queuedLoadsOfALeftProfileNeverStart() {
        QFETCH(QString, action);
        // The counters are shared because the panel's handler and the ended callback of each
        // response keep their own hold on them.
        auto asked = std::make_shared<int>(0);
        auto open = std::make_shared<int>(0);
        FakeXtreamPanel panel;
        panel.answer(action, [asked, open](const Request &) {
            Response response = Response::json("[]");
            // The two-minute delay outlasts the waits of this case, so the connections can close
            // in time only through the cancelling.
            response.firstByteDelayMs = 120'000;
            ++*asked;
            ++*open;
            response.ended = [open] { --*open; };
            return response;
        });
        auto source = std::make_shared<XtreamAccount>(panel.address(), panel.user, panel.pass);
        const int lanes = downloadPool(panel.server().url()).maxThreadCount();
        std::vector<QCoro::Task<QList<ContentItem>>> loads;
        // One load for each worker and three that must queue: with 2 workers, 5 loads are created
        // and 3 wait.
        for (int i = 0; i < lanes + 3; ++i)
            loads.push_back(action == "get_series" ? source->seriesList() : source->vodStreams());
        // Cancelling before the workers are all busy would leave it open which loads were running
        // and which were queued.
        QVERIFY2(QTest::qWaitFor([&] { return *open == lanes; }, 10000),
                 "every worker to wait on the provider");
        source->cancelLoads();
        // Running and queued loads end alike, with the same error text, so the loop need not tell
        // them apart.
        for (QCoro::Task<QList<ContentItem>> &load : loads)
            QCOMPARE(std::get<QString>(outcome(std::move(load), 5s)),
                     QStringLiteral("The load was cancelled"));
        QVERIFY2(QTest::qWaitFor([&] { return *open == 0; }, 1000),
                 "the server to see the connections closed");
        // Had a freed worker gone on to a queued load, the count would now be above lanes.
        QCOMPARE(*asked, lanes);
    }

    void failuresPassThrough() {
        auto source =
            std::make_shared<M3UAuto>("http://127.0.0.1:1/x.m3u?n=" + QString::number(++g_case));
        QVERIFY(std::holds_alternative<QString>(outcome(source->liveStreams())));
        auto notALink = std::make_shared<M3UAuto>("not a link at all");
        QVERIFY(std::holds_alternative<QString>(outcome(notALink->liveStreams())));
    }
};

QTEST_GUILESS_MAIN(SourceTest)
#include "services/clean_link.h"
#include "services/m3u_auto.h"
#include "source_test.moc"
