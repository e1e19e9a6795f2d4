/*
 * Runs the profile library against fake providers and a scratch data folder, and checks both the
 * lists in memory and the cache files on disk. A load takes its lists from the cache file when
 * that file reads cleanly and otherwise from the source; a fetched list is then written back by a
 * save that runs on after the load has returned. Tests therefore await saved() before they look at
 * the disk. The Store is opened on the same folder as the cache files, so that removing a profile
 * there can be checked against saves and guide reads still under way.
 */
#include "services/library.h"
#include "services/m3u.h"
#include "services/m3u_guide.h"
#include "services/provider_limits.h"
#include "services/store.h"
#include "services/write_problems.h"
#include "services/xtream.h"
#include "support/await_or.h"
#include "support/fake_m3u_server.h"
#include "support/fake_xtream_panel.h"
#include "support/full_disk.h"
#include "support/http_server.h"
#include "support/load_result.h"
#include "support/manual_clock.h"
#include "support/scratch.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using namespace zelto;
using namespace zelto::test;

namespace {

// Gives an empty array for a file that cannot be opened, so a missing file and an empty one look
// the same to the caller.
QByteArray fileText(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the whole file. A QVERIFY that fails in here marks the test as failed but returns only
// from this helper, so the calling test still runs on. The file is flushed and closed when the
// local QFile goes out of scope.
void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Builds the smallest usable cache file: the time of writing in milliseconds, one category line
// and one item line. The extra second puts the age just past a whole minute: for 3 minutes the
// stamp lies 181,000 ms back, which reads as "3 min ago".
QByteArray cacheText(qint64 ageMinutes, const QByteArray &name = "Cached") {
    const qint64 written = QDateTime::currentMSecsSinceEpoch() - ageMinutes * 60'000 - 1000;
    return QByteArray::number(written) +
           "\nC{\"category_id\":\"1\",\"category_name\":\"C\"}\n"
           "I{\"name\":\"" +
           name + "\",\"stream_id\":1}\n";
}

// The cache and guide files of profile p1 in `dir`, temporaries included.
QStringList filesOfP1(const QString &dir) {
    // The Hidden filter is needed for the second pattern, because on Unix a name that starts with
    // a dot is otherwise left out of the listing.
    return QDir(dir).entryList({"lib_p1_*", ".lib_p1_*"}, QDir::Files | QDir::Hidden);
}

Profile playlist(const QString &id, const QString &link) {
    return Profile{id, "List " + id, "m3u", "", "", "", link, false};
}

// Counts only requests with an "action" parameter, so other calls to the panel do not disturb the
// comparison of two counts.
int listRequests(FakeXtreamPanel &panel) {
    int n = 0;
    for (const Request &r : panel.requests())
        n += r.query.hasQueryItem("action") ? 1 : 0;
    return n;
}

} // namespace

// Qt Test calls the private slots by name. A slot ending in _data fills the table for the slot of
// the same name without the ending, which then runs once per row, with init() before each run.
class LibraryTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Scratch> m_dir;
    std::unique_ptr<FakeXtreamPanel> m_panel;
    std::shared_ptr<XtreamAccount> m_account;

    // The path of the cache file for one section of profile p1, the profile id that the tests here
    // give to their libraries.
    QString file(const QString &section) const { return m_dir->file("lib_p1_" + section + ".txt"); }

private Q_SLOTS:
    // Gives each test and each data row a new folder, Store and panel, so that no cache file or
    // request count carries over. The folder must exist before the Store opens on it, and the
    // Store must be open before a test adds or removes profiles. The request limit is set again
    // because it is shared by the whole process.
    void init() {
        ProviderLimits::setRequest(std::chrono::seconds(90));
        m_dir = std::make_unique<Scratch>();
        test::awaitOr(Store::init(m_dir->path(), nullptr), 30s, "the store to open");
        m_panel = std::make_unique<FakeXtreamPanel>();
        m_account =
            std::make_shared<XtreamAccount>(m_panel->address(), m_panel->user, m_panel->pass);
    }

    void firstStartFetchesAndWritesTheCache() {
        // A file with the older .json ending lies in the folder beforehand; it has to be gone once
        // the new cache file is written.
        writeFile(m_dir->file("lib_p1_live.json"), "[]");
        Library library(m_account, "p1");
        QCOMPARE(library.updatedText(Section::live), QString());
        QVERIFY(!failure(library.load(Section::live)));
        QCOMPARE(library.count(Section::live), m_panel->liveCount);
        QCOMPARE(library.categories.value(Section::live).size(), 4);
        QCOMPARE(library.updatedText(Section::live), "just now");
        test::awaitOr(library.saved(), 30s, "the library saved");
        const QList<QByteArray> lines = fileText(file("live")).split('\n');
        // One line for the time, four categories, the items, and one empty piece that split()
        // gives after the final line feed.
        QCOMPARE(lines.size(), 1 + 4 + m_panel->liveCount + 1);
        QVERIFY(qAbs(lines[0].toLongLong() - QDateTime::currentMSecsSinceEpoch()) < 60'000);
        QCOMPARE(lines[1], QByteArray("C{\"category_id\":\"1\",\"category_name\":\"Live 1\"}"));
        // Index 5 is the first item: index 0 holds the time and 1 to 4 the categories.
        QCOMPARE(lines[5], "I" + library.items.value(Section::live).first().toJson());
        QVERIFY(lines.last().isEmpty());
        QVERIFY(!QFile::exists(m_dir->file("lib_p1_live.json")));
        QVERIFY(QDir(m_dir->path()).entryList({"*.tmp", "*.txt.*"}).isEmpty());

        // The next library of the profile reads the file and asks nothing.
        const int requests = listRequests(*m_panel);
        // Made only after saved() has finished; any earlier it could find no cache file and go to
        // the panel itself.
        Library next(m_account, "p1");
        QVERIFY(!failure(next.load(Section::live)));
        QCOMPARE(next.items.value(Section::live), library.items.value(Section::live));
        QCOMPARE(next.categories.value(Section::live), library.categories.value(Section::live));
        QCOMPARE(listRequests(*m_panel), requests);
        QVERIFY(next.refreshing.isEmpty());
        // Sections other than the three lists load nothing.
        QVERIFY(!failure(next.load(Section::favorites)));
        QCOMPARE(listRequests(*m_panel), requests);
    }

    void oldCacheShowsAtOnceThenRefreshes() {
        // Three minutes is old enough for a refresh in the background, while the single cached
        // item can be told from the panel's own list by its count.
        writeFile(file("movies"), cacheText(3));
        Library library(m_account, "p1");
        QSignalSpy revisions(&library, &Library::revisionChanged);
        QVERIFY(!failure(library.load(Section::movies)));
        QCOMPARE(library.count(Section::movies), 1);
        QCOMPARE(library.updatedText(Section::movies), "3 min ago");
        QVERIFY(library.refreshing.contains(Section::movies));
        // load() has already returned with the cached list, so this wait is what lets the refresh
        // finish. The spy is connected before the load so that it is in place whenever the signal
        // comes.
        QVERIFY(revisions.wait(10'000));
        QCOMPARE(library.revision(), 1);
        QCOMPARE(library.count(Section::movies), m_panel->vodCount);
        QVERIFY(library.refreshing.isEmpty());
        QCOMPARE(library.updatedText(Section::movies), "just now");
    }

    void failedRefreshKeepsTheCachedLists() {
        writeFile(file("series"), cacheText(5));
        // Nothing is expected to listen on port 1 of this machine, so the refresh fails without a
        // provider being involved.
        auto gone = std::make_shared<XtreamAccount>("http://127.0.0.1:1", "u", "p");
        Library library(gone, "p1");
        QVERIFY(!failure(library.load(Section::series)));
        QTRY_VERIFY(library.refreshing.isEmpty());
        // The revision moves only when the lists are replaced: it is 1 after the successful
        // refresh in the test above and stays 0 here, and the age still counts from the old file.
        QCOMPARE(library.revision(), 0);
        QCOMPARE(library.count(Section::series), 1);
        QCOMPARE(library.updatedText(Section::series), "5 min ago");
    }

    void forcedLoadWhileUnreachableKeepsTheLists() {
        writeFile(file("live"), cacheText(0));
        auto gone = std::make_shared<XtreamAccount>("http://127.0.0.1:1", "u", "p");
        Library library(gone, "p1");
        QVERIFY(!failure(library.load(Section::live)));
        const auto before = library.items.value(Section::live);
        const QByteArray onDisk = fileText(file("live"));
        // The forced flag makes the load report the failed fetch, where the plain load above
        // succeeded from the cache file alone.
        QVERIFY(failure(library.load(Section::live, true)));
        QCOMPARE(library.items.value(Section::live), before);
        test::awaitOr(library.saved(), 30s, "the library saved");
        QCOMPARE(fileText(file("live")), onDisk);
    }

    // A provider's error page is never taken for an empty list: the lists in memory and the
    // cache file stay, and the library says why the refresh failed.
    void errorStatusesKeepTheListsAndTheCache_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected");
        const QString refused =
            "The provider refused the user name, password or link (%1): check them";
        const QString fault = "The provider did not answer (%1): it has a fault, try again later";
        // Two kinds of source with six statuses each give twelve rows, and both kinds must produce
        // the same wording for a status.
        for (const char *kind : {"m3u", "xtream"}) {
            QTest::addRow("%s 401", kind) << kind << 401 << refused.arg(401);
            QTest::addRow("%s 404", kind)
                << kind << 404
                << "The address was not found on the server (404): check the address";
            QTest::addRow("%s 429", kind)
                << kind << 429
                << "The provider asks to wait before trying again (429): try again in a minute";
            QTest::addRow("%s 500", kind) << kind << 500 << fault.arg(500);
            QTest::addRow("%s 503", kind) << kind << 503 << fault.arg(503);
            QTest::addRow("%s 405 from a proxy", kind)
                << kind << 405 << "The server answered with error 405: check the address";
        }
    }
    void errorStatusesKeepTheListsAndTheCache() {
        QFETCH(QString, kind);
        QFETCH(int, status);
        QFETCH(QString, expected);
        HttpServer server;
        // Answers any path with a body that is a valid empty JSON list, so the status alone can
        // show that it is an error. Reading the body first would empty the section.
        server.setDefaultHandler([status](const Request &) {
            // Panels send their error pages as JSON or HTML; neither is a list.
            return Response::json("[]", status);
        });
        std::shared_ptr<Source> source;
        if (kind == "m3u")
            source = std::make_shared<M3USource>(server.url("/get.php").toString());
        else
            source =
                std::make_shared<XtreamAccount>(server.url("/").toString().chopped(1), "u", "p");
        writeFile(file("live"), cacheText(0));
        Library library(source, "p1");
        QVERIFY(!failure(library.load(Section::live)));
        const auto before = library.items.value(Section::live);
        const QByteArray onDisk = fileText(file("live"));

        // The cache file has served the first load, so this forced one is the load whose result
        // depends on the server's status.
        QCOMPARE(failure(library.load(Section::live, true)), std::optional(expected));
        QCOMPARE(library.items.value(Section::live), before);
        QCOMPARE(library.count(Section::live), 1);
        QCOMPARE(library.failures.value(Section::live), expected);
        test::awaitOr(library.saved(), 30s, "the library saved");
        QCOMPARE(fileText(file("live")), onDisk);

        // Episodes are asked for from the account directly, past the library, and must fail with
        // the same message instead of giving an empty set of seasons.
        if (kind == "xtream") {
            auto account = std::static_pointer_cast<XtreamAccount>(source);
            const auto seasons = outcome(account->seriesEpisodes("7"));
            QVERIFY(std::holds_alternative<QString>(seasons));
            QCOMPARE(std::get<QString>(seasons), expected);
        }
    }

    void unusableCacheFilesAreFetchedAgain_data() {
        QTest::addColumn<QByteArray>("contents");
        // The lines are well formed, but a file with categories and no items must not be shown as
        // an empty section.
        QTest::newRow("categories without items")
            << QByteArray("1\nC{\"category_id\":\"1\",\"category_name\":\"C\"}\n");
        // The good lines before it must not be kept: a single broken line makes the whole file
        // unusable.
        QTest::newRow("one broken line") << cacheText(0) + "I{\"name\":\"cut\n";
        QTest::newRow("a line that is not an object") << cacheText(0) + "I[1]\n";
        // Joined together the two lines would be valid JSON, but a record has to end on the line
        // where it starts.
        QTest::newRow("an object over two lines")
            << cacheText(0) + "I{\"name\":\n\"x\",\"stream_id\":1}\n";
        QTest::newRow("more after the object") << cacheText(0) + "I{\"name\":\"x\"} 1\n";
        // The byte 0xff never occurs in UTF-8, so the item line is invalid although its JSON
        // structure is whole.
        QTest::newRow("invalid utf-8") << cacheText(0, "\xff");
    }
    void unusableCacheFilesAreFetchedAgain() {
        QFETCH(QByteArray, contents);
        writeFile(file("live"), contents);
        Library library(m_account, "p1");
        QVERIFY(!failure(library.load(Section::live)));
        // The count is what proves the fetch. A file from cacheText(0) that was accepted would
        // also say "just now", but would give one or two items instead of the panel's number.
        QCOMPARE(library.count(Section::live), m_panel->liveCount);
        QCOMPARE(library.updatedText(Section::live), "just now");
    }

    void aDiskThatRefusesKeepsTheOldFile() {
        // A directory where the cache file should be cannot be replaced by a rename.
        QVERIFY(QDir(m_dir->path()).mkpath("lib_p1_live.txt/x"));
        writeFile(m_dir->file("lib_p1_live.json"), "[]");
        Library library(m_account, "p1");
        QVERIFY(!failure(library.load(Section::live)));
        test::awaitOr(library.saved(), 30s, "the library saved");
        QVERIFY(QFileInfo(file("live")).isDir());
        // The older .json file is removed only after its replacement has been written. Here the
        // write fails, so it stays, unlike in the first test.
        QVERIFY(QFile::exists(m_dir->file("lib_p1_live.json")));
        QVERIFY(QDir(m_dir->path()).entryList({"*.tmp", "lib_p1_live.txt.*"}).isEmpty());
        // Without a profile id there are no cache files at all.
        Library anonymous(m_account, "");
        // An empty profile id yields no path, so there is nothing to read from or write to.
        QVERIFY(!anonymous._file(Section::live));
    }

    // A cache write that fails keeps the lists to be written again: the user is told once, and
    // the write is tried again a second later.
    void failedCacheWriteIsTriedAgain_data() {
        QTest::addColumn<bool>("diskFull");
        QTest::addColumn<QString>("message");
        QTest::newRow("folder refuses")
            << false
            << "Your changes could not be saved: check that the data folder can be written";
        QTest::newRow("disk full") << true << "Your changes could not be saved: the disk is full";
    }
    void failedCacheWriteIsTriedAgain() {
        QFETCH(bool, diskFull);
        QFETCH(QString, message);
        QString dir = m_dir->path();
        std::unique_ptr<FullDisk> disk;
        if (diskFull) {
            // The small file system is mounted inside the scratch folder, and the library is
            // pointed at it alone, so the Store keeps working while the cache write runs out of
            // space.
            disk = std::make_unique<FullDisk>(m_dir->file("disk"));
            if (!disk->mounted())
                QSKIP(qPrintable("no small file system to fill here: " + disk->error()));
            dir = m_dir->file("disk");
            disk->fill();
        } else {
            QVERIFY(QDir(dir).mkpath("lib_p1_live.txt/in-the-way"));
        }
        // Connected before the library exists, because the message is sent during the first save.
        QSignalSpy told(&WriteProblems::instance(), &WriteProblems::message);
        // Declared before the library, which holds a pointer to it, so that it is destroyed after
        // the library.
        ManualClock clock;
        Library library(m_account, "p1", dir, nullptr, &clock);
        QVERIFY(!failure(library.load(Section::live)));
        test::awaitOr(library.saved(), 30s, "the failed save");
        // saved() also finishes when the write has failed; the section then stays in unsaved()
        // until a later attempt succeeds.
        QCOMPARE(library.unsaved(), QSet<Section>{Section::live});
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.first().first().toString(), message);

        if (disk)
            disk->makeRoom();
        else
            QDir(QDir(dir).filePath("lib_p1_live.txt")).removeRecursively();
        // The obstacle has to be gone before the clock moves, or the second attempt would fail
        // like the first. The write itself still takes real time, hence the polling below.
        clock.advance(1s);
        QTRY_VERIFY2_WITH_TIMEOUT(library.unsaved().isEmpty(), "the save tried again", 30000);
        const CachedSection cached = Library::readCacheFile(QDir(dir).filePath("lib_p1_live.txt"));
        QVERIFY(cached.ok);
        QCOMPARE(cached.items, library.items.value(Section::live));
        // The count is still one, so neither the second attempt nor its success sent another
        // message.
        QCOMPARE(told.size(), 1);
    }

    // A removed profile keeps no cache file, not even one a save in flight was writing; "Delete
    // my data" waits for such saves.
    void removedProfileKeepsNoCacheFiles_data() {
        QTest::addColumn<bool>("everything");
        QTest::newRow("profile removed") << false;
        QTest::newRow("all data deleted") << true;
    }
    void removedProfileKeepsNoCacheFiles() {
        QFETCH(bool, everything);
        // The profile must be in the Store for removeProfile() to have something to remove.
        test::awaitOr(Store::addProfile(playlist("p1", "http://lists/p1.m3u")), 30s,
                      "the profile saved");
        XtreamListReader reader;
        reader.feed(FakeXtreamPanel::liveStreams(150'000));
        Library library(m_account, "p1");
        // The items are put straight into the library without a load, so the save started below is
        // the only one in flight.
        library.items.insert(Section::live, reader.takeItems());
        // Large enough that the save is still being written while the profile goes.
        library._save(Section::live);
        if (everything) {
            // The folder is checked before saved() is awaited, so clearAll() itself has to wait
            // for the save. For a removed profile the check comes only after saved(), since that
            // save may still be ending.
            QVERIFY(test::awaitOr(Store::clearAll(), 60s, "all data cleared"));
            QCOMPARE(filesOfP1(m_dir->path()), QStringList());
        } else {
            test::awaitOr(Store::removeProfile("p1"), 60s, "the profile removed");
        }
        test::awaitOr(library.saved(), 60s, "the save in flight");
        QCOMPARE(filesOfP1(m_dir->path()), QStringList());
        // Nor does the library of the retired profile write any later.
        library._save(Section::live);
        test::awaitOr(library.saved(), 60s, "the later save");
        QCOMPARE(filesOfP1(m_dir->path()), QStringList());
        // The refused save is dropped, not held for another attempt; otherwise a later retry could
        // bring the file back.
        QVERIFY(library.unsaved().isEmpty());
    }

    // A playlist removed while its guide is still being read: the read ends at once and no
    // guide file is kept.
    void removedPlaylistStopsReadingItsGuide() {
        HttpServer server;
        QVERIFY(server.listen(0));
        bool guideAsked = false;
        server.route("/guide.xml", [&guideAsked](const Request &) {
            guideAsked = true;
            Response slow = Response::text("<tv></tv>");
            // Ten minutes, far beyond the waits in this test, so the guide read can end only
            // because the profile is removed.
            slow.firstByteDelayMs = 600'000;
            return slow;
        });
        // Built after listen(), because the guide address in the header line contains the port
        // that the server was given.
        const QByteArray playlistText = "#EXTM3U x-tvg-url=\"" +
                                        server.url("/guide.xml").toString().toUtf8() +
                                        "\"\n#EXTINF:-1 tvg-id=\"one\",One\nhttp://s/1.m3u8\n";
        server.route("/list.m3u",
                     [playlistText](const Request &) { return Response::text(playlistText); });
        const QString link = server.url("/list.m3u").toString();
        test::awaitOr(Store::addProfile(playlist("p1", link)), 30s, "the profile saved");
        auto source = std::make_shared<M3USource>(link);
        Library library(source, "p1");
        QVERIFY(!failure(library.load(Section::live)));
        // The library and this call share one source, so the guide read belongs to the playlist
        // that is about to be removed. The future is kept without waiting, which leaves the read
        // open.
        auto reading = source->epg("0");
        // Removing the profile before the request has arrived would test a read that never
        // started.
        QTRY_VERIFY2_WITH_TIMEOUT(guideAsked, "the guide requested", 30000);
        test::awaitOr(Store::removeProfile("p1"), 30s, "the profile removed");
        // The request's own time limit is far longer than this wait.
        const QList<GuideEntry> entries =
            test::awaitOr(std::move(reading), 30s, "the guide read to end with its playlist");
        QVERIFY(entries.isEmpty());
        test::awaitOr(library.saved(), 30s, "the library saved");
        QVERIFY(!QFile::exists(guideCacheFile(m_dir->path(), "p1")));
        QCOMPARE(filesOfP1(m_dir->path()), QStringList());
    }

    void overlappingSavesNeverMix() {
        m_panel->liveCount = 3000;
        Library library(m_account, "p1");
        QVERIFY(!failure(library.load(Section::live)));
        // Five saves of the same section are started with no wait between them; saved() covers
        // them all, and the file must then hold one complete list with no temporary left.
        for (int i = 0; i < 5; ++i)
            library._save(Section::live);
        test::awaitOr(library.saved(), 30s, "the library saved");
        const CachedSection cached = Library::readCacheFile(file("live"));
        QVERIFY(cached.ok);
        QCOMPARE(cached.items, library.items.value(Section::live));
        QVERIFY(QDir(m_dir->path()).entryList({"*.tmp", "lib_p1_live.txt.*"}).isEmpty());
    }

    // Large files are read in stretches on several threads; every line must be read once, in
    // order, wherever the stretches begin, and a broken line anywhere rejects the whole file.
    void largeCacheFilesReadExactly_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QByteArray>("appended");
        QTest::addColumn<bool>("ok");
        QTest::newRow("whole") << 30000 << QByteArray() << true;
        // One item fewer moves the places where stretches begin. The appended category has no line
        // feed, so a last line without its end must still be read.
        QTest::newRow("other sizes") << 29999 << QByteArray("C{\"category_id\":\"9\"}") << true;
        QTest::newRow("broken last line") << 30000 << QByteArray("I{\"name\":") << false;
        // The byte 0xc3 opens a two-byte character, but "(" cannot continue it, so this line fails
        // on its encoding and not on its JSON.
        QTest::newRow("invalid utf-8 in the last stretch")
            << 30000 << QByteArray("I{\"name\":\"\xc3(\"}") << false;
    }
    void largeCacheFilesReadExactly() {
        QFETCH(int, count);
        QFETCH(QByteArray, appended);
        QFETCH(bool, ok);
        XtreamListReader reader;
        reader.feed(FakeXtreamPanel::liveStreams(count));
        const QList<ContentItem> items = reader.takeItems();
        const QList<Category> cats{Category("1", "One"), Category("2", "Two")};
        QVERIFY(Library::writeCacheFile(file("live"), 1234, cats, items));
        if (!appended.isEmpty()) {
            QFile f(file("live"));
            QVERIFY(f.open(QIODevice::Append));
            f.write(appended);
        }
        // The shift binds tighter than the comparison, so the file must exceed 4,194,304 bytes.
        // For 30,000 items that is about 140 bytes each; shorter generated items would leave the
        // large-file case untested.
        QVERIFY(QFileInfo(file("live")).size() > 4 << 20);
        const CachedSection cached = Library::readCacheFile(file("live"));
        QCOMPARE(cached.ok, ok);
        if (!ok)
            return;
        QCOMPARE(cached.writtenMs, 1234);
        QCOMPARE(cached.items, items);
        // Two categories were written, and the "other sizes" row appends a third after the items,
        // so category lines are accepted anywhere after the time.
        QCOMPARE(cached.categories.size(), appended.isEmpty() ? 2 : 3);
        QCOMPARE(jsonLines(cached.categories.mid(0, 2)), jsonLines(cats));
    }

    // A cache file that breaks a bound (a record line too long, too many records) is read as
    // no file at all, so that the section is fetched again.
    void cacheFileBounds_data() {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<bool>("ok");
        // The text around the name takes 11 bytes, so 53 letters bring the record to exactly 64,
        // the limit set in the test. The leading "I" or "C" is not part of that size.
        const QByteArray longest = "{\"name\":\"" + QByteArray(64 - 11, 'x') + "\"}";
        // Two items and one category pass with a limit of two entries, so items and categories are
        // counted separately.
        QTest::newRow("records of the largest size")
            << "I" + longest + "\nC" + longest + "\nI" + longest << true;
        QTest::newRow("a record one byte larger")
            << "I{\"name\":\"" + QByteArray(64 - 10, 'x') + "\"}\n"
            << false;
        QTest::newRow("three items") << QByteArray("I{}\nI{}\nI{}\n") << false;
        QTest::newRow("three categories") << QByteArray("I{}\nC{}\nC{}\nC{}\n") << false;
    }
    void cacheFileBounds() {
        QFETCH(QByteArray, lines);
        QFETCH(bool, ok);
        ReadLimits limits;
        limits.objectBytes = 64;
        limits.entries = 2;
        ReadLimits::set(limits);
        writeFile(file("live"), "1234\n" + lines);
        const bool read = Library::readCacheFile(file("live")).ok;
        // The limits hold for the whole process and init() does not reset them. They are restored
        // before the comparison, because a failing QCOMPARE returns at once and would leave the
        // small limits to later tests.
        ReadLimits::set(ReadLimits());
        QCOMPARE(read, ok);
    }

    void updatedText_data() {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0") << 0 << "just now";
        QTest::newRow("59") << 59 << "59 min ago";
        QTest::newRow("60") << 60 << "1 h ago";
        // Hours are rounded down: 150 minutes are two and a half hours and read as "2 h ago".
        QTest::newRow("150") << 150 << "2 h ago";
    }
    void updatedText() {
        QFETCH(int, minutes);
        QFETCH(QString, expected);
        Library library(m_account, "p1");
        // Five seconds beyond the whole minute keep the time the test takes from mattering: 59
        // minutes become 3,545 seconds, still well short of the hour.
        library.updated.insert(Section::live,
                               QDateTime::currentDateTime().addSecs(-minutes * 60 - 5));
        QCOMPARE(library.updatedText(Section::live), expected);
    }

    void m3uForcedLoadGivesTheSameDownload() {
        FakeM3UServer server;
        server.serve(FakeM3UServer::generate(40));
        Library library(std::make_shared<M3USource>(server.link()), "p1");
        QVERIFY(!failure(library.load(Section::movies)));
        // The time is moved back ten minutes, so "just now" at the end can come only from the
        // forced load.
        library.updated.insert(Section::movies, QDateTime::currentDateTime().addSecs(-600));
        QVERIFY(!failure(library.load(Section::movies, true)));
        QCOMPARE(library.count(Section::movies), 24);
        QCOMPARE(library.updatedText(Section::movies), "just now");
        // The source keeps its parsed playlist, so even a forced load is answered from the first
        // download.
        QCOMPARE(server.requestCount(), 1);
    }
};

QTEST_GUILESS_MAIN(LibraryTest)
#include "library_test.moc"
