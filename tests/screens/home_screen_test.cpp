/*
 * Runs the section browser against a fake Xtream panel, with a real library and store in a scratch
 * directory, and checks what it lists and what it opens. init() builds a new set of these for each
 * test, and open() makes a page, pushes it and waits until it has loaded. Search, sort and
 * category changes finish later, so tests wait for settled() before they read visible(). What the
 * page opens or says lands in the recording navigator, where lastOpened() and messages find it.
 * Closing a page there, with or without a result, plays the user's part.
 */
#include "core/app_state.h"
#include "screens/detail_screen.h"
#include "screens/epg_dialog.h"
#include "screens/home_screen.h"
#include "screens/player_screen.h"
#include "services/library.h"
#include "services/m3u.h"
#include "services/store.h"
#include "services/xtream.h"
#include "support/await_or.h"
#include "support/fake_vendor_service.h"
#include "support/fake_xtream_panel.h"
#include "support/recording_navigator.h"
#include "support/scratch.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using namespace zelto;

namespace {

// Keeps the order of the page, so one comparison covers both the filter and the sorting.
QStringList names(const QList<ContentItem> &items) {
    QStringList out;
    for (const ContentItem &item : items)
        out.append(item.text(key::name));
    return out;
}

// Makes the list for a cache file. The ids are those of the panel's channels, from 1001 on, but
// the names differ, so a test can tell by name which list is on screen.
QList<ContentItem> cachedChannels(int count) {
    QList<ContentItem> out;
    for (int i = 1; i <= count; ++i)
        out.append(*ContentItem::fromJson("{\"name\":\"Cached " + QByteArray::number(i) +
                                          "\",\"stream_id\":\"" + QByteArray::number(1000 + i) +
                                          "\",\"category_id\":\"2\"}"));
    return out;
}

} // namespace

class HomeScreenTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::Scratch> m_dir;
    std::unique_ptr<test::FakeXtreamPanel> m_panel;
    // The details page looks titles up; it must not reach out of the machine.
    test::FakeVendorService m_vendor;
    std::unique_ptr<test::RecordingNavigator> m_nav;
    std::shared_ptr<Source> m_source;
    std::shared_ptr<Library> m_library;
    Profile m_profile{"p1", "Panel", "xtream", "", "", "", "", false};
    // Read by the panel's handler at each request, so a test can break or mend the movie list
    // between two loads.
    bool m_vodBroken = false;

    HomeScreen *open(Section section, bool archiveOnly = false, bool guideMode = false) {
        auto *home = new HomeScreen(m_profile, m_source, m_library, section, archiveOnly, guideMode,
                                    m_nav.get());
        // The navigator owns pages; the screen is pushed as the dashboard does.
        m_nav->push(home, HomeScreen::view());
        settle(home);
        return home;
    }

    // Waits in two stages, first for the lists to arrive and then for the pass that filters and
    // sorts them; after the first alone visible() could still be old. If the first wait fails, the
    // macro returns from this function and not from the test, which goes on with the failure
    // recorded.
    static void settle(HomeScreen *home) {
        QTRY_VERIFY_WITH_TIMEOUT(!home->loading(), 15000);
        test::awaitOr(home->settled(), 30s, "the home page to settle");
    }

    // Looks at the newest entry of the log alone. Gives null when nothing was opened or the newest
    // page is of another type, so a page beneath it is not found.
    template <typename T> T *lastOpened() {
        return m_nav->openedLog.isEmpty()
                   ? nullptr
                   : qobject_cast<T *>(m_nav->openedLog.constLast().screen.data());
    }

private Q_SLOTS:
    // The address travels through the environment, so it has to be set before a details page looks
    // a title up.
    void initTestCase() { qputenv("ZELTO_VENDOR_SITE", m_vendor.site().toUtf8()); }

    void init() {
        m_dir = std::make_unique<test::Scratch>();
        // The store is shared by the whole process, so it is pointed at the new directory before a
        // library or page reads from it.
        test::awaitOr(Store::init(m_dir->path(), nullptr), 30s, "the store to open");
        // A new panel also brings back the default counts and delays that an earlier test may have
        // changed.
        m_panel = std::make_unique<test::FakeXtreamPanel>();
        m_vodBroken = false;
        m_panel->answer("get_vod_streams", [this](const test::Request &) {
            // Text that is not UTF-8 fails the whole list.
            return m_vodBroken
                       ? test::Response::json(QByteArray("[{\"name\":\"caf\xe9\"}]"))
                       : test::Response::json(test::FakeXtreamPanel::vodStreams(m_panel->vodCount));
        });
        m_nav = std::make_unique<test::RecordingNavigator>();
        m_source =
            std::make_shared<XtreamAccount>(m_panel->address(), m_panel->user, m_panel->pass);
        m_library = std::make_shared<Library>(m_source, m_profile.id, m_dir->path());
        // The asker is static and outlives a test. The one set in lockedCategoriesNeedThePin()
        // refers to that test's local variables, so it must be dropped before another page could
        // call it.
        HomeScreen::setPinAsker({});
    }

    // The order matters. The pages go first, with their navigator, as they share the library. Then
    // the writes under way have to end, because the next init() replaces the scratch directory.
    // After that the library can go.
    void cleanup() {
        m_nav.reset();
        test::awaitOr(m_library->saved(), 30s, "the library saved");
        m_library.reset();
    }

    void loadsThenSearchesSortsAndSwitchesSections() {
        auto *home = new HomeScreen(m_profile, m_source, m_library, Section::live, false, false,
                                    m_nav.get());
        // Checks the model's signals and indexes at each change below and reports a broken rule as
        // a failure of this test.
        QAbstractItemModelTester tester(home->items(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The constructor already starts the load, so this holds before the event loop has run.
        QCOMPARE(home->body(), QString("loading"));
        settle(home);
        QCOMPARE(home->body(), QString("grid"));
        QCOMPARE(names(home->visible()),
                 (QStringList{"UK: Channel 1 FHD", "UK: Channel 2 FHD", "UK: Channel 3 FHD"}));

        home->setSearch("channel 2");
        test::awaitOr(home->settled(), 30s, "the home page to settle");
        QCOMPARE(names(home->visible()), QStringList{"UK: Channel 2 FHD"});

        home->setSortMode("za");
        home->setSearch("");
        test::awaitOr(home->settled(), 30s, "the home page to settle");
        QCOMPARE(names(home->visible()).first(), QString("UK: Channel 3 FHD"));

        home->setSearch("movie");
        // The search text belongs to the section it was typed in, and the switch clears it.
        home->setSection(int(Section::movies));
        QCOMPARE(home->searchText(), QString());
        settle(home);
        QCOMPARE(home->count(), m_panel->vodCount);
        // The sort order outlives the switch.
        QCOMPARE(home->sortModeKey(), QString("za"));
        QCOMPARE(names(home->visible()).first(), QString("Movie 4 (2021)"));

        // Best first: Movie 4 leads again, now through its rating of 4.5.
        home->setSortMode("rating");
        test::awaitOr(home->settled(), 30s, "the home page to settle");
        QCOMPARE(names(home->visible()).first(), QString("Movie 4 (2021)"));
        QCOMPARE(home->items()->data(home->items()->index(0), ItemListModel::RatingRole),
                 QVariant("4.5"));

        home->pickCategory("2");
        test::awaitOr(home->settled(), 30s, "the home page to settle");
        QCOMPARE(names(home->visible()), QStringList{"Movie 1 (2021)"});
        QVERIFY(home->categories().at(2).toMap().value("selected").toBool());
        home->pickAll();
        test::awaitOr(home->settled(), 30s, "the home page to settle");
        QCOMPARE(home->count(), m_panel->vodCount);
        // Never pushed, so the navigator does not own this page and the test deletes it.
        delete home;
    }

    // The looked-up "All" with the listed count right after it, digits as they are.
    void countLabelFollowsAll_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("label");
        // QString() is null, which the test takes as "pick no category"; an empty text that is not
        // null would be picked.
        QTest::newRow("all") << "en" << QString() << "All(1234)";
        QTest::newRow("one category") << "en"
                                      << "2"
                                      << "All(309)";
        QTest::newRow("french") << "fr" << QString() << "Tout(1234)";
        QTest::newRow("arabic category") << "ar"
                                         << "3" << QString("\u0627\u0644\u0643\u0644(309)");
    }
    void countLabelFollowsAll() {
        QFETCH(QString, lang);
        QFETCH(QString, category);
        QFETCH(QString, label);
        // Set before the page loads. A number above a thousand would show a grouping mark, as in
        // 1,234, if the label had one.
        m_panel->liveCount = 1234;
        HomeScreen *home = open(Section::live);
        AppState::instance()->setLang(lang);
        // The language is shared by the process and a failed comparison returns early, so a guard
        // puts it back for the tests that follow.
        const auto english = qScopeGuard([] { AppState::instance()->setLang("en"); });
        if (!category.isNull())
            home->pickCategory(category);
        test::awaitOr(home->settled(), 30s, "the home page to settle");
        QCOMPARE(home->countLabel(), label);
    }

    // Sections with a tab give an empty title. The flags change that for live: guideMode alone
    // gives "Live with EPG", and together with archiveOnly it is "Catch up".
    void pagesWithoutATabHaveATitle_data() {
        QTest::addColumn<int>("section");
        QTest::addColumn<bool>("archiveOnly");
        QTest::addColumn<bool>("guideMode");
        QTest::addColumn<QString>("title");
        QTest::newRow("live") << int(Section::live) << false << false << QString();
        QTest::newRow("movies") << int(Section::movies) << false << false << QString();
        QTest::newRow("favorites") << int(Section::favorites) << false << false << "Favorites";
        QTest::newRow("continue watching")
            << int(Section::recent) << false << false << "Continue watching";
        QTest::newRow("live with guide") << int(Section::live) << false << true << "Live with EPG";
        QTest::newRow("catch up") << int(Section::live) << true << true << "Catch up";
    }
    void pagesWithoutATabHaveATitle() {
        QFETCH(int, section);
        QFETCH(bool, archiveOnly);
        QFETCH(bool, guideMode);
        QFETCH(QString, title);
        HomeScreen *home = open(Section(section), archiveOnly, guideMode);
        QCOMPARE(home->pageTitle(), title);
    }

    void failedLoadShowsErrorAndRetries() {
        m_vodBroken = true;
        HomeScreen *home = open(Section::movies);
        QCOMPARE(home->body(), QString("error"));
        QVERIFY2(home->errorText().startsWith("Could not load: "), qPrintable(home->errorText()));
        // A failed load leaves no entry behind, not even an empty list, so the section does not
        // pass for loaded and the next visit asks the panel again.
        QVERIFY(!m_library->items.contains(Section::movies));

        // Coming back to the failed section loads it again.
        home->setSection(int(Section::live));
        settle(home);
        QCOMPARE(home->body(), QString("grid"));
        home->setSection(int(Section::movies));
        QCOMPARE(home->body(), QString("loading"));
        settle(home);
        QCOMPARE(home->body(), QString("error"));

        m_vodBroken = false;
        home->retry();
        // The error gives way to the loading state at once, before the panel has answered.
        QCOMPARE(home->body(), QString("loading"));
        settle(home);
        QCOMPARE(home->body(), QString("grid"));
        QCOMPARE(home->errorText(), QString());
        QCOMPARE(home->count(), m_panel->vodCount);
    }

    // An answer with no entries is not an error, and the sections word it differently. Continue
    // watching and Favorites come from the store, so their texts are read without waiting for a
    // load.
    void emptySectionSaysNothingHere() {
        m_panel->vodCount = 0;
        HomeScreen *home = open(Section::movies);
        QCOMPARE(home->body(), QString("empty"));
        QCOMPARE(home->emptyText(), QString("Nothing here"));
        QCOMPARE(home->count(), 0);
        home->setSection(int(Section::recent));
        QCOMPARE(home->emptyText(), QString("Nothing to continue yet"));
        home->setSection(int(Section::favorites));
        QCOMPARE(home->emptyText(),
                 QString("No favorites yet. Long-press a channel or movie to add one."));
    }

    void backgroundRefreshReplacesTheListInPlace() {
        // A cache file three minutes old shows at once and is refreshed behind the user.
        const qint64 old = QDateTime::currentMSecsSinceEpoch() - 3 * 60'000;
        // Ids and count equal the panel's, so neither can reveal the swap later on; the names do.
        QVERIFY(
            Library::writeCacheFile(*m_library->_file(Section::live), old, {}, cachedChannels(3)));
        // The panel answers late, so that the cached list is surely looked at first.
        m_panel->firstByteDelayMs = 1500;
        auto *home = new HomeScreen(m_profile, m_source, m_library, Section::live, false, false,
                                    m_nav.get());
        QSignalSpy replaced(home, &HomeScreen::listReplaced);
        settle(home);
        // settle() is satisfied by the cached list, well before the panel's 1500 ms are over.
        QCOMPARE(names(home->visible()).first(), QString("Cached 1"));
        QTRY_COMPARE_WITH_TIMEOUT(m_library->revision(), 1, 15000);
        test::awaitOr(home->settled(), 30s, "the home page to settle");
        // Same count, new records: the list is filtered again.
        QCOMPARE(names(home->visible()).first(), QString("UK: Channel 1 FHD"));
        // One signal for the swap, and none for showing the cached list since the spy was
        // attached.
        QCOMPARE(replaced.size(), 1);
        delete home;
    }

    // Back while the lists have not begun to arrive closes their connections at once, and
    // the screen that is gone says nothing.
    void backDuringASilentLoadClosesItsConnections_data() {
        QTest::addColumn<bool>("playlist");
        QTest::newRow("panel") << false;
        QTest::newRow("playlist") << true;
    }

    // The server takes the requests and stays silent for 120 seconds, far beyond both waits. When
    // the open counter falls to 0 within one second, it is the closing of the page that ended the
    // connections and not an answer. The asked counter must not rise after that, as a closed page
    // may not try again.
    void backDuringASilentLoadClosesItsConnections() {
        QFETCH(bool, playlist);
        // Shared pointers, because the panel keeps the handler until the next init(), when the
        // locals of this function are long gone.
        auto asked = std::make_shared<int>(0);
        auto open = std::make_shared<int>(0);
        auto silent = [asked, open](const test::Request &) {
            test::Response response = test::Response::json("[]");
            response.firstByteDelayMs = 120'000;
            ++*asked;
            ++*open;
            response.ended = [open] { --*open; };
            return response;
        };
        test::HttpServer playlistServer;
        std::shared_ptr<Source> source = m_source;
        std::shared_ptr<Library> library = m_library;
        if (playlist) {
            playlistServer.route("/get.php", silent);
            source = std::make_shared<M3USource>(playlistServer.url("/get.php").toString());
            library = std::make_shared<Library>(source, "p2", m_dir->path());
        } else {
            // Takes over from the answer set in init(), so both requests of the movies section
            // stay open.
            m_panel->answer("get_vod_categories", silent);
            m_panel->answer("get_vod_streams", silent);
        }
        auto *home =
            new HomeScreen(m_profile, source, library, Section::movies, false, false, m_nav.get());
        m_nav->push(home, HomeScreen::view());
        // A playlist is one download for both lists; a panel has one request for each.
        const int requests = playlist ? 1 : 2;
        QVERIFY2(QTest::qWaitFor([&] { return *open == requests; }, 10000),
                 "the lists were never asked for");
        m_nav->close(home);
        QVERIFY2(QTest::qWaitFor([&] { return *open == 0; }, 1000),
                 "the server to see the connections closed");
        QCOMPARE(*asked, requests);
        QVERIFY(m_nav->messages.isEmpty());
    }

    // A playlist download that the dashboard waits for too goes on when a section page that
    // also waited for it closes, and serves the dashboard from the same connection.
    void aSharedPlaylistLoadGoesOnForTheOthers() {
        auto asked = std::make_shared<int>(0);
        test::HttpServer server;
        server.route("/get.php", [asked](const test::Request &) {
            ++*asked;
            test::Response response =
                test::Response::text("#EXTM3U\n#EXTINF:-1 group-title=\"Films\",Film\n"
                                     "http://s/movie/1.mp4\n");
            response.firstByteDelayMs = 1000;
            return response;
        });
        auto source = std::make_shared<M3USource>(server.url("/get.php").toString());
        auto library = std::make_shared<Library>(source, "p2", m_dir->path());
        // The dashboard's own load: it stops only when the profile is left.
        auto dashboard = library->load(Section::movies);
        auto *home =
            new HomeScreen(m_profile, source, library, Section::movies, false, false, m_nav.get());
        m_nav->push(home, HomeScreen::view());
        QVERIFY2(QTest::qWaitFor([&] { return *asked == 1; }, 10000),
                 "the playlist was never asked for");
        // The answer is a second away, so the page gives up its share while the dashboard's load
        // is still waiting.
        m_nav->close(home);
        test::awaitOr(std::move(dashboard), 30s, "the dashboard's load");
        QCOMPARE(library->count(Section::movies), 1);
        // One request for both: the page joined the download under way, and closing it did not
        // force a new one.
        QCOMPARE(*asked, 1);
        QVERIFY(m_nav->messages.isEmpty());
        // cleanup() waits for the fixture's library. This one belongs to the test and needs its
        // own wait.
        test::awaitOr(library->saved(), 30s, "the library saved");
    }

    void favouritesFromTheGridAndTheirOwnList() {
        HomeScreen *home = open(Section::live);
        test::awaitOr(home->_toggleFavorite(Section::live, home->visible().at(0)), 30s,
                      "the favourite toggled");
        QCOMPARE(m_nav->messages.last(), QString("Added to Favorites"));
        // Favourites are stored under the section and the item's id, joined by a colon.
        QVERIFY(Store::isFavorite(m_profile.id, "live:1001"));
        QVERIFY(home->items()->data(home->items()->index(0), ItemListModel::FavoriteRole).toBool());

        home->setSection(int(Section::favorites));
        QCOMPARE(home->count(), 1);
        // Channels alone are shown without poster tiles. One movie among them switches the page to
        // posters, and removing it switches back.
        QVERIFY(!home->posterTiles());

        home->setSection(int(Section::movies));
        settle(home);
        test::awaitOr(home->_toggleFavorite(Section::movies, home->visible().at(0)), 30s,
                      "the favourite toggled");
        home->setSection(int(Section::favorites));
        QCOMPARE(home->count(), 2);
        QVERIFY(home->posterTiles());
        // The newest favourite comes first, so entry 0 is the movie and not the channel added
        // before it.
        const QJsonObject stored = Store::favorites(m_profile.id).at(0).toObject();
        QCOMPARE(stored.value("key").toString(), QString("movies:5001"));
        QCOMPARE(stored.value("section").toString(), QString("movies"));
        QCOMPARE(stored.value("category_id").toString(), QString("2"));
        QCOMPARE(stored.value("item").toObject().value("name").toString(),
                 QString("Movie 1 (2021)"));

        // Row 0 is the movie, by the same order. The last message still reads "Added to Favorites"
        // when the wait starts, so it polls until the text changes.
        home->toggleFavoriteAt(0);
        QTRY_COMPARE(m_nav->messages.last(), QString("Removed from Favorites"));
        QCOMPARE(home->count(), 1);
        QVERIFY(!home->posterTiles());
    }

    // Follows one locked category through hiding, a refused PIN, an accepted one, hiding again and
    // the removal of the PIN. A lock is written as section and category id, here live:2.
    void lockedCategoriesNeedThePin() {
        test::awaitOr(Store::setPin("1234"), 30s, "the PIN saved");
        // Channel 1 is in category 2.
        test::awaitOr(Store::setLocked(m_profile.id, {"live:2"}), 30s,
                      "the locked categories saved");
        HomeScreen *home = open(Section::live);
        QCOMPARE(names(home->visible()), (QStringList{"UK: Channel 2 FHD", "UK: Channel 3 FHD"}));
        // Tells what the extra row after the categories would do: "show" while locked ones are
        // hidden, "hide" while they are listed, and empty when there is no PIN.
        QCOMPARE(home->lockRow(), QString("show"));
        QCOMPARE(home->categories().constLast().toMap().value("name").toString(),
                 QString("Show locked categories"));
        for (const QVariant &row : home->categories())
            QVERIFY(row.toMap().value("id") != QVariant("2"));

        // Goes straight to the store, as the hidden channel is not in the grid. The entry carries
        // its category_id, and the locked category hides it from Favorites as well, so the count
        // there is 0.
        test::awaitOr(
            Store::toggleFavorite(
                m_profile.id,
                HomeScreen::favoriteEntry(
                    Section::live,
                    *ContentItem::fromJson(
                        "{\"name\":\"Hid\",\"stream_id\":\"1001\", \"category_id\":\"2\"}"))),
            30s, "the favourite toggled");
        home->setSearch("");
        home->setSection(int(Section::favorites));
        QCOMPARE(home->count(), 0);
        home->setSection(int(Section::live));
        settle(home);

        bool answer = false;
        int asked = 0;
        // Takes the place of the PIN question. It reads `answer` when it is called, so the test
        // can change the reply between two toggles.
        HomeScreen::setPinAsker([&](Navigator *) -> QCoro::Task<bool> {
            ++asked;
            co_return answer;
        });
        test::awaitOr(home->_toggleLocked(), 30s, "the category lock toggled");
        test::awaitOr(home->settled(), 30s, "the home page to settle");
        QCOMPARE(asked, 1);
        // The refusal changes nothing: the two open channels stay and the row still offers to show
        // the rest.
        QCOMPARE(home->count(), 2);
        QCOMPARE(home->lockRow(), QString("show"));

        answer = true;
        test::awaitOr(home->_toggleLocked(), 30s, "the category lock toggled");
        test::awaitOr(home->settled(), 30s, "the home page to settle");
        QCOMPARE(home->count(), 3);
        QCOMPARE(home->lockRow(), QString("hide"));
        home->pickCategory("2");
        test::awaitOr(home->settled(), 30s, "the home page to settle");
        QCOMPARE(home->count(), 1);

        // Hiding again also drops the locked category that was selected.
        test::awaitOr(home->_toggleLocked(), 30s, "the category lock toggled");
        test::awaitOr(home->settled(), 30s, "the home page to settle");
        QVERIFY(!home->categorySelected());
        QCOMPARE(home->count(), 2);

        test::awaitOr(Store::setPin(QString()), 30s, "the PIN saved");
        home->setSortMode("az");
        test::awaitOr(home->settled(), 30s, "the home page to settle");
        // Without a PIN the lock has no effect: the row is gone and channel 1 is listed, though
        // the test never unlocked live:2.
        QCOMPARE(home->lockRow(), QString());
        QCOMPARE(home->count(), 3);
    }

    void channelsPlayWithTheirListAndPlace() {
        HomeScreen *home = open(Section::live);
        home->openEntry(1);
        auto *page = lastOpened<PlayerScreen>();
        QVERIFY(page);
        // The first address is the one played, and the rest are handed to the player as
        // alternatives in the same order.
        const QStringList urls = m_source->liveItemUrls(home->visible().at(1));
        QCOMPARE(page->inputs().url, urls.first());
        QCOMPARE(page->inputs().alts, urls.mid(1));
        QVERIFY(page->inputs().live);
        QCOMPARE(page->inputs().title, QString("UK: Channel 2 FHD"));
        QCOMPARE(page->inputs().channelIndex, 1);
        QCOMPARE(page->inputs().channels->size(), qsizetype(3));
        // A channel has an empty key, unlike films and episodes, whose key leads to their saved
        // position.
        QCOMPARE(page->inputs().key, QString());
        m_nav->close(page);

        // Zapping follows the order on screen, not the order of the provider's list.
        home->setSortMode("za");
        test::awaitOr(home->settled(), 30s, "the home page to settle");
        home->openEntry(0);
        page = lastOpened<PlayerScreen>();
        QVERIFY(page);
        // Refers into the page's inputs, so the names are copied out before the page is closed.
        const ChannelList &list = *page->inputs().channels;
        QStringList zapOrder;
        for (qsizetype i = 0; i < list.size(); ++i)
            zapOrder.append(list.at(i).text(key::name));
        QCOMPARE(zapOrder, names(home->visible()));
        QCOMPARE(zapOrder.first(), QString("UK: Channel 3 FHD"));
        m_nav->close(page);

        // A channel opened from Favorites has no place in a list.
        test::awaitOr(home->_toggleFavorite(Section::live, home->visible().at(1)), 30s,
                      "the favourite toggled");
        home->setSection(int(Section::favorites));
        home->openEntry(0);
        page = lastOpened<PlayerScreen>();
        QVERIFY(page);
        QCOMPARE(page->inputs().channelIndex, -1);
        // In "za" order the middle one of three is still Channel 2, so the addresses taken at the
        // start apply here too.
        QCOMPARE(page->inputs().url, urls.first());
    }

    // The list has 3 channels. Two steps on from row 0 give row 2, and one step back from row 0
    // wraps round to the last, which is row 2 as well.
    void leavingThePlayerReturnsToTheChannelLastWatched_data() {
        QTest::addColumn<int>("opened");
        QTest::addColumn<int>("zap");
        QTest::addColumn<int>("returned");
        QTest::newRow("not zapped") << 1 << 0 << 1;
        QTest::newRow("zapped on") << 0 << 2 << 2;
        QTest::newRow("zapped back past the first") << 0 << -1 << 2;
    }
    void leavingThePlayerReturnsToTheChannelLastWatched() {
        QFETCH(int, opened);
        QFETCH(int, zap);
        QFETCH(int, returned);
        HomeScreen *home = open(Section::live);
        QSignalSpy back(home, &HomeScreen::channelReturned);
        home->openEntry(opened);
        auto *page = lastOpened<PlayerScreen>();
        QVERIFY(page);
        // With a zap of 0 no step is made, and the signal is expected all the same.
        for (int i = 0; i < std::abs(zap); ++i)
            page->zapBy(zap > 0 ? 1 : -1);
        m_nav->close(page);
        QTRY_COMPARE(back.count(), 1);
        QCOMPARE(back.at(0).at(0).toInt(), returned);
        // The wide list beside the guide follows as well.
        QCOMPARE(home->split()->selected(), returned);
    }

    // With archiveOnly the page leaves Channel 2 out, so row numbers count the channels that
    // remain.
    void catchUpModeListsArchivedChannels() {
        HomeScreen *home = open(Section::live, true, true);
        QCOMPARE(names(home->visible()), (QStringList{"UK: Channel 1 FHD", "UK: Channel 3 FHD"}));
        // A tap in guide mode opens the channel's programmes with the live button.
        home->openEntry(0);
        auto *dialog = lastOpened<EpgDialog>();
        QVERIFY(dialog);
        QVERIFY(dialog->hasWatch());
    }

    void moviesOpenDetailsAndResume() {
        HomeScreen *home = open(Section::movies);
        const ContentItem movie = home->visible().at(2);
        // The stored address differs from the one the source makes for this movie, which shows
        // where each is used. The details page plays the source's address and takes just the
        // position from the record, 61000 of 90000 ms. The continue-watching entry plays the
        // stored address.
        test::awaitOr(Store::saveProgress(m_profile.id, QJsonObject{{"key", "movies:5003"},
                                                                    {"name", "Movie 3"},
                                                                    {"url", "http://x/m3"},
                                                                    {"pos", 61000},
                                                                    {"dur", 90000}}),
                      30s, "the progress saved");
        home->openEntry(2);
        auto *detail = lastOpened<DetailScreen>();
        QVERIFY(detail);
        QVERIFY(!detail->isSeries());
        QCOMPARE(detail->name(), QString("Movie 3 (2021)"));
        detail->watchNow();
        auto *page = lastOpened<PlayerScreen>();
        QVERIFY(page);
        QCOMPARE(page->inputs().url, m_source->vodItemUrl(movie));
        QCOMPARE(page->inputs().key, QString("movies:5003"));
        QCOMPARE(page->inputs().startMs, qint64(61000));
        QVERIFY(!page->inputs().live);
        // The player also gets the record it needs to store the movie as a favourite, under the
        // same key as the progress.
        QVERIFY(page->inputs().favEntry.has_value());
        QCOMPARE(page->inputs().favEntry->value("key").toString(), QString("movies:5003"));
        m_nav->close(page);

        // The star of the details page stores the favourite; the browser's hearts follow.
        QVERIFY(!detail->favourite());
        test::awaitOr(detail->_toggleFav(), 30s, "the favourite toggled");
        QVERIFY(detail->favourite());
        QVERIFY(Store::isFavorite(m_profile.id, "movies:5003"));
        home->setSection(int(Section::favorites));
        QCOMPARE(names(home->visible()), QStringList{"Movie 3 (2021)"});

        // The continue-watching entry plays on its own, from where it stopped.
        m_nav->close(detail);
        home->setSection(int(Section::recent));
        QCOMPARE(home->count(), 1);
        home->openEntry(0);
        page = lastOpened<PlayerScreen>();
        QCOMPARE(page->inputs().url, QString("http://x/m3"));
        QCOMPARE(page->inputs().startMs, qint64(61000));
        QCOMPARE(page->inputs().key, QString("movies:5003"));
    }

    // Episodes are loaded after the details page opens, so the test waits for them before
    // watchNow(). Progress is kept per episode, under "ep:" and the episode's id, and the first
    // one has none and starts at 0.
    void seriesPlayTheirFirstEpisode() {
        HomeScreen *home = open(Section::series);
        const ContentItem series = home->visible().at(0);
        home->openEntry(0);
        auto *detail = lastOpened<DetailScreen>();
        QVERIFY(detail && detail->isSeries());
        QTRY_VERIFY_WITH_TIMEOUT(!detail->episodesLoading(), 15000);
        detail->watchNow();
        auto *page = lastOpened<PlayerScreen>();
        QVERIFY(page);
        QVERIFY(page->inputs().key.startsWith("ep:"));
        QVERIFY(page->inputs().title.startsWith(series.text(key::name) + " - "));
        QCOMPARE(page->inputs().seriesId, std::optional(series.text(key::series_id)));
        QCOMPARE(page->inputs().startMs, qint64(0));
        m_nav->close(page);

        // Another episode of the season resumes where it stopped, with its season beside it.
        const QList<ContentItem> episodes = detail->selectedEpisodes();
        QVERIFY(episodes.size() >= 2);
        const QString epKey = "ep:" + episodes.at(1).text(key::id);
        // Saved while the details page is already open, so the position has to be looked up when
        // playback starts and not when the page was made.
        test::awaitOr(
            Store::saveProgress(
                m_profile.id,
                QJsonObject{{"key", epKey}, {"name", "Ep"}, {"pos", 42000}, {"dur", 90000}}),
            30s, "the progress saved");
        detail->playEpisode(1);
        page = lastOpened<PlayerScreen>();
        QVERIFY(page);
        QCOMPARE(page->inputs().key, epKey);
        QCOMPARE(page->inputs().startMs, qint64(42000));
        QCOMPARE(page->inputs().seriesName, series.text(key::name));
        QCOMPARE(page->inputs().url,
                 m_source->episodeUrl(episodes.at(1).text(key::id),
                                      episodes.at(1).text(key::container_extension)));
    }

    // The rows depend on what was picked: a movie has the favourite row, a channel the guide as
    // well, and a continue-watching entry offers its removal first. The page acts on the action
    // name the menu is closed with.
    void itemMenuOffersWhatFits() {
        HomeScreen *home = open(Section::movies);
        home->menu(0);
        auto *menu = lastOpened<ItemMenu>();
        QVERIFY(menu);
        QCOMPARE(menu->name, QString("Movie 1 (2021)"));
        QCOMPARE(menu->rows.size(), 1);
        QCOMPARE(menu->rows.at(0).toMap().value("label").toString(), QString("Add to Favorites"));
        // The heart's row and message read the same in every language.
        QVERIFY(!menu->rows.at(0).toMap().value("translated").toBool());
        AppState::instance()->setLang("fr");
        const auto english = qScopeGuard([] { AppState::instance()->setLang("en"); });
        m_nav->close(menu, QString("favorite"));
        // While no message has come, value(0) gives an empty text where at(0) would be out of
        // range. The wait may poll it before the first one arrives.
        QTRY_COMPARE(m_nav->messages.value(0), QString("Added to Favorites"));
        // The rest of the test goes on in English; the guard above covers an early return.
        AppState::instance()->setLang("en");

        home->setSection(int(Section::live));
        settle(home);
        home->menu(0);
        menu = lastOpened<ItemMenu>();
        QCOMPARE(menu->rows.size(), 2);
        QCOMPARE(menu->rows.at(1).toMap().value("action").toString(), QString("guide"));
        m_nav->close(menu);

        test::awaitOr(
            Store::saveProgress(
                m_profile.id, QJsonObject{{"key", "ep:7"}, {"name", "Ep"}, {"pos", 1}, {"dur", 2}}),
            30s, "the progress saved");
        home->setSection(int(Section::recent));
        home->menu(0);
        menu = lastOpened<ItemMenu>();
        QCOMPARE(menu->rows.at(0).toMap().value("action").toString(), QString("removeProgress"));
        m_nav->close(menu, QString("removeProgress"));
        // The open page follows the removal by itself, without a switch of section.
        QTRY_COMPARE(home->count(), 0);
        QVERIFY(Store::recents(m_profile.id).isEmpty());
    }

    // pickCategory() closes the sheet as well as filtering the list; the test never closes the
    // sheet itself.
    void categorySheetClosesOnPick() {
        HomeScreen *home = open(Section::movies);
        home->openCategories();
        QVERIFY(home->categorySheetOpen());
        QVERIFY(lastOpened<CategorySheet>());
        home->pickCategory("3");
        QTRY_VERIFY(!home->categorySheetOpen());
        test::awaitOr(home->settled(), 30s, "the home page to settle");
        QCOMPARE(names(home->visible()), QStringList{"Movie 2 (2021)"});
    }
};

// The macro defines main(), so this test is a program of its own and cannot be linked together
// with another that has one.
QTEST_GUILESS_MAIN(HomeScreenTest)
#include "home_screen_test.moc"
